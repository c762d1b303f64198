// Settings files on POSIX: only regular files are read and nothing is waited on, the
// size limit, and where a bare file name is looked up.
#include "platform/profile/profile_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "common/profile_reader.h"
#include "platform/profile/tests/profile_file_fixture.h"

namespace ktprofile {
namespace {

using common::kMaxProfileFileSize;
using common::kPathBufferSize;

// Sets or unsets (nullptr) an environment variable for one scope.
class ScopedEnv {
 public:
  // The old value is copied before set() runs, since setenv may leave the pointer getenv returned
  // stale.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    set(value);
  }
  // Puts back the old value, or unsets the variable when it had none.
  ~ScopedEnv() { set(old_ ? old_->c_str() : nullptr); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void set(const char* value) {
    if (value) {
      setenv(name_.c_str(), value, 1);
    } else {
      unsetenv(name_.c_str());
    }
  }

  std::string name_;
  // Empty when the variable was unset on entry, which differs from being set to an empty string.
  std::optional<std::string> old_;
};

// Changes the working directory for one scope.
class ScopedCwd {
 public:
  // The current directory is taken before it changes, so the destructor can return there.
  explicit ScopedCwd(const std::filesystem::path& dir) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~ScopedCwd() { std::filesystem::current_path(old_); }
  ScopedCwd(const ScopedCwd&) = delete;
  ScopedCwd& operator=(const ScopedCwd&) = delete;

 private:
  std::filesystem::path old_;
};

// A reader that waits on a FIFO or reads a device without end would hang the
// test; run in a child, it is killed after this long and the test fails.
constexpr std::chrono::seconds kHangLimit{3};
// How much one read from the child's pipe asks for.
constexpr std::size_t kPipeChunkSize = 4096;

// What `call` returned, computed in a child process; nothing when the child did
// not finish within kHangLimit. The child is always ended and reaped.
std::optional<std::string> readInBoundedChild(const std::function<std::string()>& call) {
  int fds[2];
  // Both ends close on exec, so neither leaks into a program the process starts.
  if (pipe2(fds, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe2: " << std::strerror(errno);
    return std::nullopt;
  }
  const pid_t pid = fork();
  if (pid < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    close(fds[0]);
    close(fds[1]);
    return std::nullopt;
  }
  // Child: runs the call, then writes its whole result through the pipe, retrying after EINTR and
  // after partial writes; a failed write ends it with status 1, which the parent reports as no
  // result.
  if (pid == 0) {
    close(fds[0]);
    const std::string result = call();
    for (std::size_t done = 0; done < result.size();) {
      const ssize_t n = write(fds[1], result.data() + done, result.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) _exit(1);
      done += static_cast<std::size_t>(n);
    }
    _exit(0);  // no test teardown or exit handlers in the child
  }
  // The parent drops its write end, so a read gives 0 once the child has exited; otherwise the
  // pipe would stay open and the loop would wait out the limit.
  close(fds[1]);
  std::string out;
  bool ended = false;
  const auto deadline = std::chrono::steady_clock::now() + kHangLimit;
  while (!ended) {
    // The time left is recomputed on each pass, so the whole wait stays within kHangLimit however
    // many chunks arrive.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fds[0], POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    // Zero ready means the deadline passed: ended stays false and the child is killed.
    if (ready <= 0) break;
    std::string chunk(kPipeChunkSize, '\0');
    const ssize_t n = ::read(fds[0], chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    // End of file, or a read error, ends the loop as finished.
    if (n <= 0) {
      ended = true;
    } else {
      out.append(chunk.data(), static_cast<std::size_t>(n));
    }
  }
  close(fds[0]);
  // A child that is still running is killed; either way waitpid reaps it, retried while a signal
  // interrupts it.
  if (!ended) kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Output from a killed child, or from one that exited with a nonzero status, counts as no
  // result.
  if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return out;
}

// Each path is read in its own child, so one that blocks fails only its case and the rest still
// run.
TEST_F(ProfileFileTest, ReadsRegularFilesOnlyAndNeverWaits) {
  const std::string regular = writeFile("regular.ini", "[S]\nk=v\n");
  const std::string fifo = (dir_ / "fifo.ini").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
  const std::string socketPath = (dir_ / "socket.ini").string();
  const int sock = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // address is zeroed and the path kept shorter than sun_path, so the copied path ends with a NUL.
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  socketPath.copy(address.sun_path, socketPath.size());
  // Binding creates the socket file at socketPath, giving the reader a path of that type.
  ASSERT_EQ(bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
  std::filesystem::create_directory(dir_ / "directory.ini");
  std::filesystem::create_symlink(regular, dir_ / "link_to_regular.ini");
  std::filesystem::create_symlink(fifo, dir_ / "link_to_fifo.ini");

  const struct {
    const char* name;
    std::string path;
    const char* expected;
  } cases[] = {
      {"regular file", regular, "v"},
      {"symlink to a regular file", (dir_ / "link_to_regular.ini").string(), "v"},
      {"fifo without a writer", fifo, "dflt"},
      {"symlink to a fifo", (dir_ / "link_to_fifo.ini").string(), "dflt"},
      {"endless device", "/dev/zero", "dflt"},
      {"directory", (dir_ / "directory.ini").string(), "dflt"},
      {"socket", socketPath, "dflt"},
  };
  for (const auto& c : cases) {
    const auto result =
        readInBoundedChild([&] { return readProfileString("S", "k", "dflt", c.path, kPathBufferSize); });
    // No result also covers a child that failed to write or exited with an error, not only a hang.
    if (!result) {
      ADD_FAILURE() << c.name << ": did not return within the limit";
      continue;
    }
    EXPECT_EQ(*result, c.expected) << c.name;
  }
  close(sock);
}

TEST_F(ProfileFileTest, FileOverTheSizeLimitReadsAsMissing) {
  // Sparse: the NULs after the key line cost no disk and form one line without '='.
  const std::string atLimit = writeFile("at_limit.ini", "[S]\nk=v\n");
  std::filesystem::resize_file(atLimit, kMaxProfileFileSize);
  // A file of exactly kMaxProfileFileSize bytes is still read; one byte more gives the default.
  EXPECT_EQ(readProfileString("S", "k", "dflt", atLimit, kPathBufferSize), "v");
  const std::string overLimit = writeFile("over_limit.ini", "[S]\nk=v\n");
  std::filesystem::resize_file(overLimit, kMaxProfileFileSize + 1);
  EXPECT_EQ(readProfileString("S", "k", "dflt", overLimit, kPathBufferSize), "dflt");
}

TEST_F(ProfileFileTest, BareNameIsLookedUpInTheProfileDirectoryOnly) {
  std::filesystem::create_directory(dir_ / "profiles");
  std::filesystem::create_directory(dir_ / "work");
  const std::string inProfiles = writeFile("profiles/bare.ini", "[S]\nk=profile\n");
  writeFile("work/bare.ini", "[S]\nk=cwd\n");
  ScopedCwd cwd(dir_ / "work");
  {
    ScopedEnv profileDir("KT_PROFILE_DIR", (dir_ / "profiles").c_str());
    EXPECT_EQ(readProfileString("S", "k", "dflt", "bare.ini", kPathBufferSize), "profile");
    // A name with a '/' is used as given, so "./bare.ini" is found in the working directory.
    EXPECT_EQ(readProfileString("S", "k", "dflt", "./bare.ini", kPathBufferSize), "cwd");
    std::filesystem::remove(inProfiles);
    // With the profile copy gone, the bare name gives the default although work/bare.ini lies in
    // the working directory.
    EXPECT_EQ(readProfileString("S", "k", "dflt", "bare.ini", kPathBufferSize), "dflt");
  }
  // With no profile directory at all a bare name is not found, not taken from the cwd.
  ScopedEnv noProfileDir("KT_PROFILE_DIR", nullptr);
  ScopedEnv noXdg("XDG_CONFIG_HOME", nullptr);
  ScopedEnv noHome("HOME", nullptr);
  // All three variables are unset, so profileDirectory() is empty.
  EXPECT_EQ(readProfileString("S", "k", "dflt", "bare.ini", kPathBufferSize), "dflt");
}

TEST(ProfileDirectoryTest, ComesFromTheEnvironment) {
  const struct {
    const char* name;
    const char* profileDir;  // nullptr: unset
    const char* xdgConfigHome;
    const char* home;
    const char* expected;
  } cases[] = {
      {"profile dir first", "/p", "/x", "/h", "/p"},
      {"empty profile dir passed over", "", "/x", "/h", "/x"},
      {"relative profile dir passed over", "p", "/x", "/h", "/x"},
      {"xdg config home next", nullptr, "/x", "/h", "/x"},
      {"empty xdg config home passed over", nullptr, "", "/h", "/h/.config"},
      {"relative xdg config home passed over", nullptr, "x", "/h", "/h/.config"},
      {"home last", nullptr, nullptr, "/h", "/h/.config"},
      {"relative home passed over", nullptr, nullptr, "h", ""},
      {"nothing set", nullptr, nullptr, nullptr, ""},
  };
  // The three ScopedEnv objects end with each pass, restoring the variables before the next case
  // sets all three again.
  for (const auto& c : cases) {
    ScopedEnv profileDir("KT_PROFILE_DIR", c.profileDir);
    ScopedEnv xdg("XDG_CONFIG_HOME", c.xdgConfigHome);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(profileDirectory(), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace ktprofile
