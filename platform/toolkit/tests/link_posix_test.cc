// The CAD process's end of the link on POSIX: the variable must name an open
// stream socket above standard error; it is removed whatever it holds.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/system/environment.h"
#include "platform/toolkit/cad_link.h"
#include "platform/toolkit/launch_contract.h"

namespace toolkit::testing {
namespace {

using ::testing::HasSubstr;

TEST(CadLinkPosixTest, TakesOnlyAnOpenStreamSocketAndRemovesTheVariable) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  int closed = ::dup(pipeEnds[0]);
  ::close(closed);
  struct Case {
    std::string value;
    const char* why;  // empty: taken
  };
  const Case cases[] = {
      {"abc", "does not name"},
      {"3x", "does not name"},
      {"-1", "does not name"},
      {"2", "does not name"},
      {std::to_string(pipeEnds[0]), "not a stream socket"},
      {std::to_string(closed), "not a stream socket"},
      {std::to_string(pair[1]), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    ASSERT_TRUE(ktsys::setEnvironmentVariable(kKitDescriptorVariable, c.value));
    std::string error;
    std::unique_ptr<Connection> connection = connectToKit(error);
    EXPECT_EQ(std::getenv(kKitDescriptorVariable), nullptr);
    if (*c.why != '\0') {
      EXPECT_EQ(connection, nullptr);
      EXPECT_THAT(error, HasSubstr(c.why));
      continue;
    }
    ASSERT_NE(connection, nullptr) << error;
    // Kept from programs this one starts, and connected to the other end.
    EXPECT_EQ(::fcntl(pair[1], F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    ASSERT_TRUE(connection->sendAll("x"));
    char byte = 0;
    EXPECT_EQ(::recv(pair[0], &byte, 1, 0), 1);
    EXPECT_EQ(byte, 'x');
    connection.reset();  // closes its descriptor
    EXPECT_EQ(::recv(pair[0], &byte, 1, 0), 0);
  }
  std::string error = "unchanged";
  EXPECT_EQ(connectToKit(error), nullptr);  // not started by the kit
  EXPECT_EQ(error, "");
  ::close(pair[0]);
  ::close(pipeEnds[0]);
  ::close(pipeEnds[1]);
}

}  // namespace
}  // namespace toolkit::testing
