#include "platform/automation/server_launch.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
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

  // The server's end stays open across exec; ours is closed in every program we start.
  int ready[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, ready) != 0) return hresultFromErrno(errno);
  fcntl(ready[0], F_SETFD, FD_CLOEXEC);

  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::string readyVariable = std::string(kReadyFdVariable) + "=" + std::to_string(ready[1]);
  std::vector<char*> envp;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, kReadyFdVariable, std::strlen(kReadyFdVariable)) != 0) envp.push_back(*e);
  envp.push_back(readyVariable.data());
  envp.push_back(nullptr);

  // Its own session, so that signals meant for the client's terminal do not reach it.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, "/");
  pid_t server = -1;
  const int rc = posix_spawn(&server, argv[0], &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(ready[1]);
  if (rc != 0) {
    close(ready[0]);
    return CO_E_SERVER_EXEC_FAILURE;
  }
  // The server outlives this call and perhaps this client; whoever outlives the other
  // reaps it, so that it never lingers as a zombie.
  std::thread([server] {
    while (waitpid(server, nullptr, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  launched.pid = server;
  launched.readyFd = ready[0];
  return S_OK;
}

}  // namespace automation
