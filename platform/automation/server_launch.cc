#include "platform/automation/server_launch.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/automation/runtime_settings.h"
#include "platform/system/process.h"

namespace automation {

namespace {

constexpr const char* kEmbeddingSwitch = "-Embedding";
constexpr const char* kLogSuffix = ".log";
// Where a started server finds the socket through which it says it published a class.
constexpr int kServerReadyFd = STDERR_FILENO + 1;

// A value in double quotes names the program and may go on with arguments; otherwise the
// whole value is the program's path, blanks and all.
std::vector<std::string> splitCommand(const std::string& value) {
  if (!value.empty() && value.front() == '"') return ktsys::splitCommandLine(value);
  return {value};
}

std::string baseName(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Opens a new log for a server about to start. Its final name needs the server's process
// id, so it is created under a unique name and renamed once the server runs.
int openStartingLog(const std::string& program, std::string& path) {
  std::string dir;
  if (FAILED(logDirectory(dir))) return -1;
  path = dir + "/" + baseName(program) + ".starting-XXXXXX";
  const int fd = mkostemp(path.data(), O_CLOEXEC | O_APPEND);
  if (fd < 0) path.clear();
  return fd;
}

// Ends an empty log once its server has ended: a quiet server leaves nothing behind.
void removeIfEmpty(const std::string& path) {
  struct stat st{};
  if (!path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0)
    unlink(path.c_str());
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
  const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);  // a server reads nothing from its starter
  std::string logPath;
  int log = openStartingLog(request.program, logPath);
  const int output = log >= 0 ? log : devNull;
  request.inheritedDescriptors = {{devNull, STDIN_FILENO},
                                  {output, STDOUT_FILENO},
                                  {output, STDERR_FILENO},
                                  {ready[1], kServerReadyFd}};
  // Nothing else the client holds, such as a pipe it inherited itself, reaches the server.
  request.closeOtherDescriptors = true;
  std::string readyVariable = kReadyFdVariable;
  readyVariable += '=';
  readyVariable += std::to_string(kServerReadyFd);
  request.environment = {std::move(readyVariable)};
  ktsys::ProcessId server = -1;
  const ktsys::SystemError error = ktsys::ProcessControl::platform().launch(request, server);
  close(ready[1]);
  if (devNull >= 0) close(devNull);
  if (log >= 0) close(log);
  if (error || devNull < 0) {
    close(ready[0]);
    if (!logPath.empty()) unlink(logPath.c_str());
    return CO_E_SERVER_EXEC_FAILURE;
  }
  if (!logPath.empty()) {
    std::string named = logPath.substr(0, logPath.rfind('/') + 1) + baseName(request.program) + "." +
                        std::to_string(server) + kLogSuffix;
    if (std::rename(logPath.c_str(), named.c_str()) == 0) logPath = std::move(named);
  }
  // The server outlives this call and perhaps this client; whoever outlives the other
  // reaps it, so that it never lingers as a zombie.
  std::thread([server, logPath] {
    ktsys::ProcessControl::platform().reap(server, true);
    removeIfEmpty(logPath);
  }).detach();
  launched.pid = server;
  launched.readyFd = ready[0];
  launched.logFile = logPath;
  return S_OK;
}

}  // namespace automation
