/*
 * Checks the start-command functions on native paths: candidates through one, two or no
 * separators, empty input, both size refusals, and the quoting of start files that hold a blank.
 */
#include "karvo/session/start_command.h"

#include <gtest/gtest.h>

#include "common/testing/native_path.h"

namespace karvo {
namespace {

using common::testing::nativePath;

TEST(StartCommandTest, MessageExecutableLiesBesideTheInstallation) {
  // The 240-character case passes the first size check, since its start file has 1 + 240 + 13 =
  // 254 characters. Its candidate, 242 + 28 = 270 characters, then fails the second check. The
  // 256-'y' case fails the first check.
  const struct {
    std::string startFile;
    std::optional<std::string> candidate;
  } cases[] = {
      {nativePath("/cad/bin/start.sh"), nativePath("/cad/i486_nt/obj/pro_comm_msg.exe")},
      {nativePath("/opt/my cad/bin/start.sh"), nativePath("/opt/my cad/i486_nt/obj/pro_comm_msg.exe")},
      {nativePath("/start.sh"), nativePath("i486_nt/obj/pro_comm_msg.exe")},
      {nativePath("C:/start.sh"), nativePath("C:i486_nt/obj/pro_comm_msg.exe")},  // one separator: cut once
      {"start.sh", nativePath("start.shi486_nt/obj/pro_comm_msg.exe")},
      {"", nativePath("i486_nt/obj/pro_comm_msg.exe")},
      {nativePath("/" + std::string(240, 'x') + "/bin/start.sh"), std::nullopt},  // the candidate does not fit
      {std::string(kDerivationBufferSize, 'y'), std::nullopt},
  };
  // The start file is streamed on failure so that the failing case names its input.
  for (const auto& c : cases) EXPECT_EQ(messageExecutableCandidate(c.startFile), c.candidate) << c.startFile;
}

TEST(StartCommandTest, PathWithBlanksIsQuoted) {
  EXPECT_EQ(startCommand("/cad/bin/start.sh"), "/cad/bin/start.sh -g:no_graphics -i:rpc_input");
  // Only the path is quoted; the options follow outside the quotes, after the closing quote.
  EXPECT_EQ(startCommand("/opt/my cad/start.sh"), "\"/opt/my cad/start.sh\" -g:no_graphics -i:rpc_input");
}

}  // namespace
}  // namespace karvo
