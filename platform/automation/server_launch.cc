#include "platform/automation/server_launch.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/automation/runtime_settings.h"
#include "platform/system/process.h"

namespace automation {

namespace {

constexpr const char* kEmbeddingSwitch = "-Embedding";

// A value in double quotes names the program and may go on with arguments; otherwise the
// whole value is the program's path, blanks and all.
std::vector<std::string> splitCommand(const std::string& value) {
  if (!value.empty() && value.front() == '"') return ktsys::splitCommandLine(value);
  return {value};
}

}  // namespace

HRESULT launchServer(const std::string& localServer, LaunchedServer& launched) {
  std::vector<std::string> words = splitCommand(localServer);
  if (words.empty() || words[0].empty()) return CO_E_SERVER_EXEC_FAILURE;
  ktsys::LaunchRequest request;
  request.program = words[0];
  request.arguments.assign(words.begin() + 1, words.end());
  request.arguments.push_back(kEmbeddingSwitch);
  request.workingDirectory = "/";
  // A group of its own, so that signals meant for the client's terminal do not reach it.
  request.ownProcessGroup = true;

  int ready[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ready) != 0) return hresultFromErrno(errno);
  const int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);  // a server reads nothing from its starter
  request.inheritedDescriptors = {{ready[1], ready[1]}, {devNull, STDIN_FILENO}};
  request.environment = {std::string(kReadyFdVariable) + "=" + std::to_string(ready[1])};
  // Standard output and error stay the starter's, so that a server's messages are seen.
  ktsys::ProcessId server = -1;
  const ktsys::SystemError error = ktsys::ProcessControl::platform().launch(request, server);
  close(ready[1]);
  if (devNull >= 0) close(devNull);
  if (error || devNull < 0) {
    close(ready[0]);
    return CO_E_SERVER_EXEC_FAILURE;
  }
  // The server outlives this call and perhaps this client; whoever outlives the other
  // reaps it, so that it never lingers as a zombie.
  std::thread([server] { ktsys::ProcessControl::platform().reap(server, true); }).detach();
  launched.pid = server;
  launched.readyFd = ready[0];
  return S_OK;
}

}  // namespace automation
