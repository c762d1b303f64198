// ProcessControl on POSIX: posix_spawn, waitpid, kill and /proc.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <thread>

#include "platform/system/process.h"

extern char** environ;

namespace ktsys {
namespace {

// How often waitForEnd looks where the system has no process descriptors.
constexpr std::chrono::milliseconds kEndPollStep{1};

// The one place where errno values become errors.
SystemError errorFrom(int code, std::string_view call) {
  return SystemError{code, std::string(call) + ": " + std::strerror(code)};
}

// Owns the posix_spawn attribute and file-action objects for one launch.
class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawnattr_init(&attributes_);
    posix_spawn_file_actions_init(&actions_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
    for (int fd : temporaries_) ::close(fd);
  }

  // Keeps a descriptor open until the launch is over.
  void keep(int fd) { temporaries_.push_back(fd); }

  posix_spawnattr_t attributes_;
  posix_spawn_file_actions_t actions_;

 private:
  std::vector<int> temporaries_;
};

std::string nameOf(const std::string& entry) { return entry.substr(0, entry.find('=')); }

// The caller's environment with the request's entries added or replacing.
std::vector<std::string> environmentFor(const LaunchRequest& request) {
  std::set<std::string> replaced;
  for (const auto& entry : request.environment) replaced.insert(nameOf(entry));
  std::vector<std::string> result;
  for (char** p = environ; p != nullptr && *p != nullptr; ++p) {
    std::string entry(*p);
    if (replaced.count(nameOf(entry)) == 0) result.push_back(std::move(entry));
  }
  result.insert(result.end(), request.environment.begin(), request.environment.end());
  return result;
}

// What a symbolic link points to; empty when it cannot be read.
std::string linkTarget(const std::string& link) {
  for (std::size_t size = 256;; size *= 2) {
    std::string target(size, '\0');
    ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < size) {
      target.resize(static_cast<std::size_t>(n));
      return target;
    }
  }
}

std::vector<char*> pointersTo(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (auto& text : texts) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

class PosixProcessControl final : public ProcessControl {
 public:
  SystemError launch(const LaunchRequest& request, ProcessId& pid) override {
    if (request.program.empty()) return errorFrom(ENOENT, "launch");
    SpawnSetup setup;
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (request.ownProcessGroup) {
      flags |= POSIX_SPAWN_SETPGROUP;
      posix_spawnattr_setpgroup(&setup.attributes_, 0);
    }
    posix_spawnattr_setflags(&setup.attributes_, flags);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&setup.attributes_, &none);
    // Dispositions the caller changed must not leak into the new program.
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGUSR1, SIGUSR2, SIGALRM})
      sigaddset(&defaults, sig);
    posix_spawnattr_setsigdefault(&setup.attributes_, &defaults);

    // Each source goes through a copy above every target first, so that handing one
    // descriptor over can never overwrite another that is still to be handed over.
    int firstFree = STDERR_FILENO + 1;
    for (auto [from, to] : request.inheritedDescriptors) firstFree = std::max(firstFree, to + 1);
    for (auto [from, to] : request.inheritedDescriptors) {
      int copy = ::fcntl(from, F_DUPFD_CLOEXEC, firstFree);
      if (copy < 0) return errorFrom(errno, "fcntl");
      setup.keep(copy);
      posix_spawn_file_actions_adddup2(&setup.actions_, copy, to);
    }
    if (request.closeOtherDescriptors) posix_spawn_file_actions_addclosefrom_np(&setup.actions_, firstFree);
    if (!request.workingDirectory.empty())
      posix_spawn_file_actions_addchdir_np(&setup.actions_, request.workingDirectory.c_str());

    std::vector<std::string> argTexts;
    argTexts.push_back(request.program);
    argTexts.insert(argTexts.end(), request.arguments.begin(), request.arguments.end());
    std::vector<std::string> envTexts = environmentFor(request);
    std::vector<char*> argv = pointersTo(argTexts);
    std::vector<char*> envp = pointersTo(envTexts);

    pid_t child = 0;
    bool searchPath = request.program.find('/') == std::string::npos;
    int rc = searchPath ? ::posix_spawnp(&child, request.program.c_str(), &setup.actions_, &setup.attributes_,
                                         argv.data(), envp.data())
                        : ::posix_spawn(&child, request.program.c_str(), &setup.actions_, &setup.attributes_,
                                        argv.data(), envp.data());
    if (rc != 0) return errorFrom(rc, "posix_spawn " + request.program);
    pid = child;
    return {};
  }

  bool isRunning(ProcessId pid) override {
    if (pid <= 0) return false;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    // The state follows the command name, which is in parentheses and may
    // itself hold ')'.
    auto close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size()) return false;
    char state = line[close + 2];
    return state != 'Z' && state != 'X';
  }

  void kill(ProcessId pid) override {
    if (pid > 0) ::kill(pid, SIGKILL);
  }

  void killGroup(ProcessId leader) override {
    if (leader > 0) ::kill(-leader, SIGKILL);
  }

  // Whether a child has ended, its status left to be collected; true for no child of ours.
  static bool hasEnded(ProcessId child) {
    siginfo_t info{};
    int rc;
    do {
      rc = ::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT);
    } while (rc < 0 && errno == EINTR);
    return rc < 0 || info.si_pid == child;
  }

  // Without a process descriptor (an older kernel): looks every millisecond.
  static bool endedWithin(ProcessId child, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!hasEnded(child)) {
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::sleep_for(kEndPollStep);
    }
    return true;
  }

  std::optional<int> reap(ProcessId child, bool wait) override {
    if (child <= 0) return std::nullopt;
    int status = 0;
    pid_t rc;
    do {
      rc = ::waitpid(child, &status, wait ? 0 : WNOHANG);
    } while (rc < 0 && errno == EINTR);
    if (rc <= 0) return std::nullopt;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return -WTERMSIG(status);
    return std::nullopt;
  }

  bool waitForEnd(ProcessId child, std::chrono::milliseconds limit) override {
    if (child <= 0) return true;
    // A descriptor that becomes readable when the child ends: woken by the end itself.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    if (pidfd < 0) return endedWithin(child, limit);
    const auto until = std::chrono::steady_clock::now() + limit;
    bool ended = false;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      pollfd watched{pidfd, POLLIN, 0};
      const int rc = ::poll(&watched, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
      if (rc > 0) ended = true;
      if (rc >= 0 || errno != EINTR) break;
    }
    ::close(pidfd);
    return ended || hasEnded(child);
  }

  std::vector<ProcessId> findByName(std::string_view name) override {
    std::vector<ProcessId> found;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return found;
    while (dirent* entry = ::readdir(proc)) {
      char* end = nullptr;
      long pid = std::strtol(entry->d_name, &end, 10);
      if (pid <= 0 || *end != '\0') continue;
      std::string target = linkTarget("/proc/" + std::string(entry->d_name) + "/exe");
      if (!target.empty() && executableBaseName(target) == name && isRunning(static_cast<ProcessId>(pid)))
        found.push_back(static_cast<ProcessId>(pid));
    }
    ::closedir(proc);
    return found;
  }
};

}  // namespace

std::string executablePath() { return linkTarget("/proc/self/exe"); }

ProcessId currentProcessId() { return ::getpid(); }

ProcessControl& ProcessControl::platform() {
  static PosixProcessControl instance;
  return instance;
}

}  // namespace ktsys
