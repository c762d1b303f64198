/*
 * Launches tambrel with its console on a pipe and stays in one loop until it ends: poll the pipe,
 * hand the bytes to ConsoleReader, optionally sample VmHWM, then ask collect without blocking
 * whether tambrel has ended. ConsoleReader turns complete watched lines into timestamped marks in
 * the TambrelRun and may call onMark. collect reaps the process and, when it is traced for its
 * exit peak, resumes it from each ptrace stop. A run past its limit is killed and reaped before
 * the call throws.
 */
#include "bench/tambrel/tambrel_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "bench/karvo/process_info.h"
#include "platform/automation/tests/sandbox.h"

extern char** environ;

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kReadChunk = 65536;
// How long the loop sleeps when it has nothing to sample.
constexpr int kIdlePollMs = 50;
// A run ended by a signal is reported shell-style: SIGKILL, signal 9, gives 128 + 9 = 137.
constexpr int kSignalStatusBase = 128;
constexpr std::string_view kTempVariable = "TMPDIR=";

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

int statusOf(int waitStatus) {
  return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : kSignalStatusBase + WTERMSIG(waitStatus);
}

// Splits what arrives on tambrel's console into lines and marks the watched ones.
class ConsoleReader {
 public:
  ConsoleReader(const WatchOptions& options, TambrelRun& run, Clock::time_point start, pid_t pid)
      : options_(options), run_(run), start_(start), pid_(pid) {}

  void add(const char* data, std::size_t size) {
    buffer_.append(data, size);
    // Only complete lines are handed on, and the tail after the last newline waits for the next
    // chunk: "ab\ncd" emits "ab" and keeps "cd". A last line with no newline never becomes a mark.
    std::size_t begin = 0;
    for (std::size_t end; (end = buffer_.find('\n', begin)) != std::string::npos; begin = end + 1)
      line(buffer_.substr(begin, end - begin));
    buffer_.erase(0, begin);
  }

 private:
  void line(std::string text) {
    const bool watched = std::any_of(options_.prefixes.begin(), options_.prefixes.end(),
                                     [&](const std::string& prefix) { return text.starts_with(prefix); });
    if (!watched) return;
    run_.marks.push_back({secondsSince(start_), text});
    // The callback runs inside the read loop, so the time it takes delays the reading of later
    // lines and their marks.
    if (options_.onMark) options_.onMark(text, pid_);
  }

  const WatchOptions& options_;
  TambrelRun& run_;
  Clock::time_point start_;
  pid_t pid_;
  std::string buffer_;
};

// Collects what happened to tambrel: true once it has ended (waitStatus then holds its
// end). A traced tambrel stopped on its way out has its peak read and goes on; one
// stopped for a signal gets the signal.
bool collect(pid_t pid, bool block, int& waitStatus, TambrelRun& run) {
  for (int status = 0;;) {
    // __WALL also reports the stops of a traced child. WNOHANG makes waitpid return 0 when nothing
    // changed, which the pid test below turns into false.
    const pid_t changed = waitpid(pid, &status, (block ? 0 : WNOHANG) | __WALL);
    if (changed < 0 && errno == EINTR) continue;
    if (changed < 0) throw std::runtime_error("lost track of tambrel");
    if (changed != pid) return false;
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      waitStatus = status;
      return true;
    }
    if (!WIFSTOPPED(status)) continue;
    const int event = status >> 16;
    if (event == PTRACE_EVENT_EXIT) {
      // At the exit event the process has not yet released its memory, so VmHWM still holds its
      // peak.
      run.exitHwmKb = statusKb(pid, "VmHWM");
      ptrace(PTRACE_CONT, pid, nullptr, nullptr);
    } else {
      // A plain signal stop (event 0) passes its signal on when resuming; any other event stop
      // resumes with no signal.
      const long signal = event == 0 ? WSTOPSIG(status) : 0;
      ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(signal));
    }
  }
}

// With last false the loop stops at the first match; with last true it runs on and keeps the
// latest one.
const ConsoleMark* findMark(const std::vector<ConsoleMark>& marks, std::string_view prefix, bool last) {
  const ConsoleMark* found = nullptr;
  for (const ConsoleMark& mark : marks) {
    if (!mark.line.starts_with(prefix)) continue;
    found = &mark;
    if (!last) break;
  }
  if (!found) throw std::runtime_error("tambrel printed no line starting with \"" + std::string(prefix) + "\"");
  return found;
}

}  // namespace

double TambrelRun::first(std::string_view prefix) const { return findMark(marks, prefix, false)->seconds; }
double TambrelRun::last(std::string_view prefix) const { return findMark(marks, prefix, true)->seconds; }
bool TambrelRun::has(std::string_view line) const {
  return std::any_of(marks.begin(), marks.end(), [&](const ConsoleMark& mark) { return mark.line == line; });
}

std::vector<std::string> environmentWithTempDir(const std::string& tempDir) {
  std::vector<std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry)
    if (!std::string_view(*entry).starts_with(kTempVariable)) variables.emplace_back(*entry);
  variables.push_back(std::string(kTempVariable) + tempDir);
  return variables;
}

TambrelRun runTambrel(const TambrelInstallation& installation, const WatchOptions& options) {
  int console[2];
  // O_CLOEXEC keeps both ends out of tambrel. The dup2 onto standard output gives tambrel the one
  // copy it needs, and that copy does not carry the close-on-exec flag.
  if (pipe2(console, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, console[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, installation.errorsFile().c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addchdir_np(&actions, installation.installDir().c_str());
  std::string program = automation::testing::binary("tambrel");
  std::vector<std::string> variables = environmentWithTempDir(installation.tempDir().string());
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  char* argv[] = {program.data(), nullptr};

  TambrelRun run;
  const Clock::time_point start = Clock::now();
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end must be closed, or the read end would never see end of file.
  close(console[1]);
  if (rc != 0) {
    close(console[0]);
    throw std::runtime_error("cannot start " + program);
  }
  // Without permission to trace, the peak at the exit stays unknown.
  if (options.peakAtExit) ptrace(PTRACE_SEIZE, pid, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACEEXIT));

  ConsoleReader reader(options, run, start, pid);
  std::vector<char> chunk(kReadChunk);
  // The poll timeout is also the sampling period. With hwmInterval at 200 ms each quiet wait lasts
  // up to 200 ms, and otherwise 50 ms. Output arriving ends a wait sooner, so samples can come
  // more often.
  const int pollMs = options.hwmInterval.count() > 0 ? static_cast<int>(options.hwmInterval.count()) : kIdlePollMs;
  int waitStatus = 0;
  bool reaped = false;
  for (;;) {
    pollfd watch{console[0], POLLIN, 0};
    if (poll(&watch, 1, pollMs) > 0) {
      const ssize_t n = read(console[0], chunk.data(), chunk.size());
      if (n > 0) {
        reader.add(chunk.data(), static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        break;  // tambrel has ended, and nothing else holds its console
      }
    }
    if (options.hwmInterval.count() > 0)
      if (const long hwm = statusKb(pid, "VmHWM"); hwm > 0) run.sampledHwmKb = hwm;
    if (collect(pid, false, waitStatus, run)) {
      // What it wrote last is still in the pipe; something it started may hold the
      // pipe open, so the end of it is not waited for.
      reaped = true;
      for (pollfd rest{console[0], POLLIN, 0}; poll(&rest, 1, 0) > 0;) {
        const ssize_t n = read(console[0], chunk.data(), chunk.size());
        if (n <= 0) break;
        reader.add(chunk.data(), static_cast<std::size_t>(n));
      }
      break;
    }
    if (secondsSince(start) > options.limit.count()) {
      kill(pid, SIGKILL);
      while (!collect(pid, true, waitStatus, run)) {
      }
      close(console[0]);
      throw std::runtime_error("tambrel did not end within " + std::to_string(options.limit.count()) + " s");
    }
  }
  while (!reaped) reaped = collect(pid, true, waitStatus, run);
  // seconds is taken after the reap, so with peakAtExit it includes the exit stop and up to one
  // poll of delay.
  run.seconds = secondsSince(start);
  close(console[0]);
  run.status = statusOf(waitStatus);
  return run;
}

}  // namespace bench
