/*
 * Times the bare cost of one replay. The constructor writes a trail whose only command ends the
 * session. Each micros call clears old trail records, spawns the program on that trail in the
 * directory with every standard stream on /dev/null, and waits for it. The clock runs from
 * posix_spawn through the reap, and a start that fails or exits nonzero throws.
 */
#include "bench/tambrel/xtop_start.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <stdexcept>

extern char** environ;

namespace bench {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTrailName = "exit_trail.txt";
constexpr const char* kTrail = "~ Command `exit_session`\n";
// Each replay records its trail as the next trail.txt.N of its directory.
constexpr std::string_view kRecordPrefix = "trail.txt.";

}  // namespace

XtopStart::XtopStart(fs::path dir, std::string program) : dir_(std::move(dir)), program_(std::move(program)) {
  fs::create_directories(dir_);
  // The trail is written once here, and every micros call reuses it.
  std::ofstream(dir_ / kTrailName) << kTrail;
}

double XtopStart::micros() {
  // The records of earlier replays go first, untimed, so every start finds the same
  // directory.
  for (const auto& entry : fs::directory_iterator(dir_))
    if (entry.path().filename().string().starts_with(kRecordPrefix)) fs::remove(entry.path());
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
  std::string program = program_;
  std::string trail = kTrailName;
  char* argv[] = {program.data(), trail.data(), nullptr};
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + program);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
  // The time is taken before the status is checked, so a failed replay throws rather than report a
  // figure.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("the trail replay failed");
  return us;
}

}  // namespace bench
