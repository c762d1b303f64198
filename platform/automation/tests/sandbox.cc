/*
 * Test scaffolding that gives each test its own registry and runtime directory and runs helper
 * programs. Sandbox creates a temporary directory and points the registry, runtime and
 * activation-timeout variables at it, so stores and servers started while it lives use that
 * directory. Its destructor kills servers found through endpoint files there, clears the variables
 * and deletes the directory. Child spawns a program with its output on a pipe and reads it by
 * line; run uses Child to wait for a program to finish. ScopedEnv sets or clears one variable for
 * a scope.
 */
#include "platform/automation/tests/sandbox.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <utility>
#include <thread>
#include <unistd.h>

#include "platform/automation/registry.h"
#include "platform/automation/runtime_settings.h"

extern char** environ;

namespace automation::testing {

std::string binary(const std::string& name) {
  // Without KT_BIN_DIR, names resolve against the working directory.
  const char* dir = std::getenv("KT_BIN_DIR");
  return std::string(dir ? dir : ".") + "/" + name;
}

Sandbox::Sandbox(int activationTimeoutMs) {
  std::string pattern = std::filesystem::temp_directory_path().string() + "/automation-test-XXXXXX";
  // mkdtemp replaces the trailing XXXXXX in place, which is why pattern holds the directory name
  // after the call.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  dir_ = pattern;
  registry_ = dir_ + "/registry";
  runtime_ = dir_ + "/run";
  // Overwriting lets child processes spawned later inherit this sandbox's paths.
  setenv("AUTOMATION_REGISTRY", registry_.c_str(), 1);
  setenv("AUTOMATION_RUNTIME_DIR", runtime_.c_str(), 1);
  setenv("AUTOMATION_ACTIVATION_TIMEOUT_MS", std::to_string(activationTimeoutMs).c_str(), 1);
}

Sandbox::~Sandbox() {
  // Servers are killed before the directory is removed, while their endpoint files are still there
  // to find them.
  killServers();
  unsetenv("AUTOMATION_REGISTRY");
  unsetenv("AUTOMATION_RUNTIME_DIR");
  unsetenv("AUTOMATION_ACTIVATION_TIMEOUT_MS");
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

void Sandbox::registerServer(const std::string& clsid, const std::string& command) {
  RegistryStore store(registry_);
  store.update([&](RegistryTree& tree) {
    tree.create("CLSID\\" + clsid + "\\LocalServer32").values[""] = command;
    return S_OK;
  });
}

void Sandbox::registerCadObjects(int lingerMs) {
  if (run({binary("cadobjects"), "-RegServer"}) != 0) throw std::runtime_error("cadobjects -RegServer failed");
  // Registered with the path alone; a shorter linger keeps tests quick.
  RegistryStore store(registry_);
  store.update([&](RegistryTree& tree) {
    // Relies on -RegServer having created the CLSID key. For lingerMs 500, each LocalServer32
    // becomes the quoted cadobjects path followed by -linger-ms 500.
    for (auto& [name, key] : tree.find("CLSID")->subkeys)
      if (auto it = key.subkeys.find("LocalServer32"); it != key.subkeys.end())
        it->second.values[""] = "\"" + binary("cadobjects") + "\" -linger-ms " + std::to_string(lingerMs);
    return S_OK;
  });
}

// Killed servers are not our children; until whoever adopted them reaps them they stay
// zombies, which count as gone.
bool isRunning(pid_t pid) {
  // Signal 0 only checks that the process exists and may be signalled.
  if (::kill(pid, 0) != 0) return false;
  FILE* stat = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (!stat) return false;
  char state = '?';
  // %*d skips the pid, %*[^)] skips the command name up to its closing parenthesis, and %c reads
  // the state letter, where Z marks a zombie.
  const int fields = std::fscanf(stat, "%*d (%*[^)]) %c", &state);
  std::fclose(stat);
  return fields == 1 && state != 'Z';
}

std::vector<pid_t> Sandbox::serverPids() const {
  std::vector<pid_t> pids;
  DIR* d = opendir(runtime_.c_str());
  if (!d) return pids;
  while (dirent* e = readdir(d)) {
    const pid_t pid = endpointOwner(e->d_name);
    // Only names that endpointOwner maps to a positive pid count, and only when that process is
    // not this one and is still running.
    if (pid > 0 && pid != getpid() && isRunning(pid)) pids.push_back(pid);
  }
  closedir(d);
  return pids;
}

void Sandbox::killServers() {
  for (pid_t pid : serverPids()) ::kill(pid, SIGKILL);
  // They are not our children: wait until they are gone.
  for (int i = 0; i < 200 && !serverPids().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

Child::Child(const std::vector<std::string>& argv, bool withErrors) {
  int pipeFds[2];
  // O_CLOEXEC keeps both ends out of the child except the copies dup2 installs as stdout and
  // stderr, which do not carry the flag.
  if (pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  if (withErrors) posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // args[0] is used as a path with no PATH search, so argv[0] must be a path such as binary
  // returns.
  const int rc = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its write end, so reads see end of file once the child and everything it
  // started have closed theirs.
  close(pipeFds[1]);
  out_ = pipeFds[0];
  if (rc != 0) throw std::runtime_error("posix_spawn failed");
}

Child::~Child() {
  kill();
  if (out_ >= 0) close(out_);
}

// A negative timeoutMs blocks in read without polling. The line comes back without its newline. A
// timeout returns an empty string, and end of output returns any partial text left, so an empty
// result does not tell a blank line from the end.
std::string Child::readLine(int timeoutMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (const auto nl = buffered_.find('\n'); nl != std::string::npos) {
      std::string line = buffered_.substr(0, nl);
      buffered_.erase(0, nl + 1);
      return line;
    }
    if (timeoutMs >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      pollfd p{out_, POLLIN, 0};
      if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return {};
    }
    char chunk[256];
    const ssize_t n = read(out_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::exchange(buffered_, {});
    buffered_.append(chunk, static_cast<std::size_t>(n));
  }
}

// Drains the output into buffered_ for later readLine calls, and returns true only if end of file
// arrives before the deadline.
bool Child::outputEndsWithin(int timeoutMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    pollfd p{out_, POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char chunk[256];
    const ssize_t n = read(out_, chunk, sizeof chunk);
    if (n == 0) return true;
    if (n > 0) buffered_.append(chunk, static_cast<std::size_t>(n));
  }
}

int Child::wait() {
  if (pid_ < 0) return -1;
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  // Clearing pid_ makes later calls to wait and kill do nothing.
  pid_ = -1;
  // The exit code for a normal exit, otherwise the negated signal number, so a SIGKILL gives -9.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

void Child::kill() {
  if (pid_ < 0) return;
  ::kill(pid_, SIGKILL);
  wait();
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  const char* old = std::getenv(name);
  had_ = old != nullptr;
  // The old value is copied now because the pointer getenv returned may not survive the setenv
  // below.
  if (had_) old_ = old;
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
  if (had_)
    setenv(name_.c_str(), old_.c_str(), 1);
  else
    unsetenv(name_.c_str());
}

int run(const std::vector<std::string>& argv) {
  Child child(argv);
  // Keeps reading so the child never blocks on a full pipe, stopping at the first empty result: a
  // blank line, end of output or a timeout.
  while (!child.readLine().empty()) {
  }
  return child.wait();
}

}  // namespace automation::testing
