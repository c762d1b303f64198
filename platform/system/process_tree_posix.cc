// ProcessTree on Linux: /proc for the facts, process file descriptors for the pins.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <sstream>

#include "platform/system/process_tree.h"

namespace ktsys {
namespace {

// Called through syscall: the C library's declarations of these two lack C linkage in
// some releases, which C++ code cannot link against.
int pidfdOpen(ProcessId pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }
int pidfdSendSignal(int fd, int sig) { return static_cast<int>(::syscall(SYS_pidfd_send_signal, fd, sig, nullptr, 0)); }

// Fields of /proc/<pid>/stat counted from the state, which follows the command name.
constexpr int kStatParentField = 1;
constexpr int kStatStartTimeField = 19;

std::string procPath(ProcessId pid, const char* entry) { return "/proc/" + std::to_string(pid) + "/" + entry; }

// The one place where a failed call becomes a lookup error: without a descriptor to spare
// nothing can be learnt of a process, which says nothing about whether it still runs.
LookupError lookupError(int error) {
  return error == EMFILE || error == ENFILE ? LookupError::kNoDescriptor : LookupError::kNoProcess;
}

// The whole of a /proc file; false, with error set, when it cannot be read.
bool readProcFile(ProcessId pid, const char* entry, std::string& text, LookupError& error) {
  const int fd = ::open(procPath(pid, entry).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = lookupError(errno);
    return false;
  }
  text.clear();
  constexpr std::size_t kChunk = 4096;
  std::string chunk(kChunk, '\0');
  ssize_t n;
  while ((n = ::read(fd, chunk.data(), chunk.size())) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    text.append(chunk.data(), static_cast<std::size_t>(n));
  }
  const int readError = n < 0 ? errno : 0;
  ::close(fd);
  if (readError != 0) error = lookupError(readError);
  return readError == 0;
}

std::string linkTarget(const std::string& link) {
  for (std::size_t size = 256;; size *= 2) {
    std::string target(size, '\0');
    const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < size) {
      target.resize(static_cast<std::size_t>(n));
      return target;
    }
  }
}

// Parent and start time from the stat line. The command name is in parentheses and may
// itself hold blanks and ')', so the fields are counted from the last ')'.
bool parseStat(const std::string& line, ProcessFacts& facts) {
  const auto close = line.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream fields(line.substr(close + 1));
  std::string field;
  for (int i = 0; fields >> field; ++i) {
    if (i == 0 && (field == "Z" || field == "X")) return false;  // ended, not yet reaped
    if (i == kStatParentField) facts.parent = static_cast<ProcessId>(std::stol(field));
    if (i == kStatStartTimeField) {
      facts.startTime = std::stoull(field);
      return true;
    }
  }
  return false;
}

// Real and effective user from the "Uid:" line of the status file.
bool parseUsers(const std::string& status, ProcessFacts& facts) {
  std::istringstream lines(status);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("Uid:", 0) != 0) continue;
    std::istringstream ids(line.substr(4));
    return static_cast<bool>(ids >> facts.realUser >> facts.effectiveUser);
  }
  return false;
}

class PidfdProcess final : public PinnedProcess {
 public:
  PidfdProcess(ProcessId pid, int fd) : pid_(pid), fd_(fd) {}
  ~PidfdProcess() override { ::close(fd_); }

  ProcessId pid() const override { return pid_; }

  // The descriptor becomes readable when the process ends.
  bool hasEnded() override {
    pollfd p{fd_, POLLIN, 0};
    int rc;
    do {
      rc = ::poll(&p, 1, 0);
    } while (rc < 0 && errno == EINTR);
    return rc != 0;
  }
  bool stop() override { return signal(SIGSTOP); }
  bool kill() override { return signal(SIGKILL); }

 private:
  // A zombie still takes signals; it has ended all the same.
  bool signal(int sig) { return !hasEnded() && pidfdSendSignal(fd_, sig) == 0; }

  ProcessId pid_;
  int fd_;
};

class LinuxProcessTree final : public ProcessTree {
 public:
  std::optional<ProcessFacts> describe(ProcessId pid, LookupError& error) override {
    error = LookupError::kNoProcess;
    if (pid <= 0) return std::nullopt;
    ProcessFacts facts;
    std::string text;
    if (!readProcFile(pid, "stat", text, error)) return std::nullopt;
    try {
      if (!parseStat(text, facts)) return std::nullopt;
    } catch (const std::exception&) {  // a number that does not parse: not a stat line we know
      return std::nullopt;
    }
    if (!readProcFile(pid, "status", text, error) || !parseUsers(text, facts)) return std::nullopt;
    const std::string exe = linkTarget(procPath(pid, "exe"));
    if (!exe.empty()) facts.executable = executableBaseName(exe);
    error = LookupError::kNone;
    return facts;
  }

  std::vector<ProcessId> findByName(std::string_view name) override {
    return ProcessControl::platform().findByName(name);
  }

  std::unique_ptr<PinnedProcess> pin(ProcessId pid, LookupError& error) override {
    error = LookupError::kNoProcess;
    if (pid <= 0) return nullptr;
    const int fd = pidfdOpen(pid);  // always close-on-exec
    if (fd < 0) {
      error = lookupError(errno);
      return nullptr;
    }
    error = LookupError::kNone;
    return std::make_unique<PidfdProcess>(pid, fd);
  }

  UserId currentUser() override { return ::geteuid(); }
  ProcessId self() override { return ::getpid(); }
};

}  // namespace

ProcessTree& ProcessTree::platform() {
  static LinuxProcessTree instance;
  return instance;
}

}  // namespace ktsys
