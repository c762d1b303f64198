#include "karvo/session/start_command.h"

#include <gtest/gtest.h>

namespace karvo {
namespace {

TEST(StartCommandTest, MessageExecutableLiesBesideTheInstallation) {
  const struct {
    std::string startFile;
    std::optional<std::string> candidate;
  } cases[] = {
      {"/cad/bin/start.sh", "/cad/i486_nt/obj/pro_comm_msg.exe"},
      {"/opt/my cad/bin/start.sh", "/opt/my cad/i486_nt/obj/pro_comm_msg.exe"},
      {"/start.sh", "i486_nt/obj/pro_comm_msg.exe"},
      {"start.sh", "start.shi486_nt/obj/pro_comm_msg.exe"},
      {"", "i486_nt/obj/pro_comm_msg.exe"},
      {"/" + std::string(240, 'x') + "/bin/start.sh", std::nullopt},  // the candidate does not fit
      {std::string(kDerivationBufferSize, 'y'), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(messageExecutableCandidate(c.startFile), c.candidate) << c.startFile;
}

TEST(StartCommandTest, PathWithBlanksIsQuoted) {
  EXPECT_EQ(startCommand("/cad/bin/start.sh"), "/cad/bin/start.sh -g:no_graphics -i:rpc_input");
  EXPECT_EQ(startCommand("/opt/my cad/start.sh"), "\"/opt/my cad/start.sh\" -g:no_graphics -i:rpc_input");
}

}  // namespace
}  // namespace karvo
