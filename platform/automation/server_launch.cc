#include "platform/automation/server_launch.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace automation {

namespace {

constexpr const char* kEmbeddingSwitch = "-Embedding";
constexpr const char* kReadyFdVariable = "AUTOMATION_READY_FD";

std::vector<std::string> splitCommand(const std::string& value) {
  std::vector<std::string> words;
  if (!value.empty() && value.front() == '"') {
    const auto close = value.find('"', 1);
    words.push_back(value.substr(1, close == std::string::npos ? std::string::npos : close - 1));
    std::string rest = close == std::string::npos ? "" : value.substr(close + 1);
    std::size_t at = 0;
    while (at < rest.size()) {
      while (at < rest.size() && rest[at] == ' ') ++at;
      const std::size_t start = at;
      while (at < rest.size() && rest[at] != ' ') ++at;
      if (at > start) words.push_back(rest.substr(start, at - start));
    }
  } else {
    words.push_back(value);
  }
  return words;
}

}  // namespace

HRESULT launchServer(const std::string& localServer, LaunchedServer& launched) {
  std::vector<std::string> words = splitCommand(localServer);
  if (words.empty() || words[0].empty()) return CO_E_SERVER_EXEC_FAILURE;
  words.push_back(kEmbeddingSwitch);

  int ready[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ready) != 0) return hresultFromErrno(errno);
  int pidPipe[2];
  if (pipe2(pidPipe, O_CLOEXEC) != 0) {
    close(ready[0]);
    close(ready[1]);
    return hresultFromErrno(errno);
  }

  // Everything the children need is prepared here: after fork only async-signal-safe
  // calls are allowed.
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  // Standard output and error stay the starter's, so that a server's messages are seen.
  std::string readyVariable = std::string(kReadyFdVariable) + "=" + std::to_string(ready[1]);
  std::vector<char*> envp;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, kReadyFdVariable, std::strlen(kReadyFdVariable)) != 0) envp.push_back(*e);
  envp.push_back(readyVariable.data());
  envp.push_back(nullptr);

  const pid_t middle = fork();
  if (middle < 0) {
    close(ready[0]);
    close(ready[1]);
    close(pidPipe[0]);
    close(pidPipe[1]);
    return hresultFromErrno(errno);
  }
  if (middle == 0) {
    setsid();
    const pid_t server = fork();
    if (server == 0) {
      fcntl(ready[1], F_SETFD, 0);  // the server keeps its end across exec
      const int devNull = open("/dev/null", O_RDONLY);  // a server reads nothing from its starter
      if (devNull < 0 || dup2(devNull, STDIN_FILENO) < 0 || chdir("/") != 0) _exit(127);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    const ssize_t written = write(pidPipe[1], &server, sizeof server);
    _exit(written == sizeof server ? 0 : 1);
  }
  close(ready[1]);
  close(pidPipe[1]);
  int status = 0;
  while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  pid_t server = -1;
  const ssize_t n = read(pidPipe[0], &server, sizeof server);
  close(pidPipe[0]);
  if (n != sizeof server || server <= 0) {
    close(ready[0]);
    return CO_E_SERVER_EXEC_FAILURE;
  }
  launched.pid = server;
  launched.readyFd = ready[0];
  return S_OK;
}

}  // namespace automation
