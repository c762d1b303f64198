#include "common/profile_reader.h"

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
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

namespace common {
namespace {

using namespace std::string_literals;

class ProfileReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "profile_reader_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string writeFile(const std::string& name, const std::string& content) {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  std::filesystem::path dir_;
};

// Sets or unsets (nullptr) an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    set(value);
  }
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
  std::optional<std::string> old_;
};

// Changes the working directory for one scope.
class ScopedCwd {
 public:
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
constexpr std::size_t kPipeChunkSize = 4096;

// What `call` returned, computed in a child process; nothing when the child did
// not finish within kHangLimit. The child is always ended and reaped.
std::optional<std::string> readInBoundedChild(const std::function<std::string()>& call) {
  int fds[2];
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
  close(fds[1]);
  std::string out;
  bool ended = false;
  const auto deadline = std::chrono::steady_clock::now() + kHangLimit;
  while (!ended) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fds[0], POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    std::string chunk(kPipeChunkSize, '\0');
    const ssize_t n = ::read(fds[0], chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ended = true;
    } else {
      out.append(chunk.data(), static_cast<std::size_t>(n));
    }
  }
  close(fds[0]);
  if (!ended) kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return out;
}

struct Case {
  const char* name;
  std::string content;
  const char* section;
  const char* key;
  const char* defaultValue;
  std::size_t bufferSize;
  std::string expected;
};

TEST_F(ProfileReaderTest, FollowsProfileRules) {
  const std::string v259(259, 'v');
  const Case cases[] = {
      {"plain", "[Initialization]\ninit.file=/opt/cad/bin/start\n", "Initialization", "init.file", "",
       kPathBufferSize, "/opt/cad/bin/start"},
      {"names ignore case", "[WATCHDOG]\nInit.Timeout=90\n", "Watchdog", "init.timeout", "", kTimeoutBufferSize,
       "90"},
      {"blanks around key and value", "[Watchdog]\n \t init.timeout \t=  \t 90 \t \n", "Watchdog",
       "init.timeout", "", kTimeoutBufferSize, "90"},
      {"blanks inside value kept", "[S]\nk = a b\tc \n", "S", "k", "", kPathBufferSize, "a b\tc"},
      {"trailing control chars trimmed", "[S]\nk=abc\r\f\v\x7f \t\r\n", "S", "k", "", kPathBufferSize, "abc"},
      {"leading control chars kept", "[S]\nk=\x7f" "abc\n", "S", "k", "", kPathBufferSize, "\x7f" "abc"},
      {"section line with blanks", "  [ Watchdog ]  \nk=1\n", "Watchdog", "k", "", kPathBufferSize, "1"},
      {"text after section ignored", "[S] ; note\nk=1\n", "S", "k", "", kPathBufferSize, "1"},
      {"first key wins", "[S]\nk=first\nK=second\n", "S", "k", "", kPathBufferSize, "first"},
      {"later section of the same name ignored", "[S]\na=1\n[T]\nk=t\n[s]\nk=second-s\n[S]\nk=third\n", "S", "k",
       "dflt", kPathBufferSize, "dflt"},
      {"first of repeated sections wins", "[S]\nk=first\n[T]\n[s]\nk=second\n", "S", "k", "", kPathBufferSize,
       "first"},
      {"empty first section hides a later one", "[S]\n[s]\nk=v\n", "S", "k", "dflt", kPathBufferSize, "dflt"},
      {"first duplicate wins even when empty", "[S]\nk=\nk=second\n", "S", "k", "dflt", kPathBufferSize, ""},
      {"key in other section not found", "[T]\nk=t\n[S]\nj=1\n", "S", "k", "dflt", kPathBufferSize, "dflt"},
      {"key before any section not found", "k=top\n[S]\n", "S", "k", "dflt", kPathBufferSize, "dflt"},
      {"comments ignored", "[S]\n;k=semicolon\n  # k=hash\nk=real\n", "S", "k", "", kPathBufferSize, "real"},
      {"commented section ignored", ";[S]\n[T]\nk=t\n", "S", "k", "dflt", kPathBufferSize, "dflt"},
      {"line without equals ignored", "[S]\nk\nk value\nk=v\n", "S", "k", "", kPathBufferSize, "v"},
      {"equals in value kept", "[S]\nk=a=b\n", "S", "k", "", kPathBufferSize, "a=b"},
      {"empty value is found, not default", "[S]\nk=\n", "S", "k", "dflt", kPathBufferSize, ""},
      {"blank value is found, not default", "[S]\nk=  \t \n", "S", "k", "dflt", kPathBufferSize, ""},
      {"crlf file", "[S]\r\nk=v\r\nj=w\r\n", "S", "j", "", kPathBufferSize, "w"},
      {"crlf section line", "[S]\r\nk=v\r\n", "S", "k", "", kPathBufferSize, "v"},
      {"no final newline", "[S]\nk=last", "S", "k", "", kPathBufferSize, "last"},
      {"section missing", "[T]\nk=v\n", "S", "k", "dflt", kPathBufferSize, "dflt"},
      {"key missing", "[S]\nj=v\n", "S", "k", "dflt", kPathBufferSize, "dflt"},
      {"empty file", "", "S", "k", "dflt", kPathBufferSize, "dflt"},
      {"default returned unchanged", "[S]\n", "S", "k", "  long default \t", 4, "  long default \t"},
      {"exactly 259 kept", "[S]\nk=" + v259 + "\n", "S", "k", "", kPathBufferSize, v259},
      {"longer cut to 259", "[S]\nk=" + v259 + "xyz\n", "S", "k", "", kPathBufferSize, v259},
      {"cut before trimming", "[S]\nk=abc   def\n", "S", "k", "", 6, "abc"},
      {"leading blanks not counted", "[S]\nk=   abcdef\n", "S", "k", "", 4, "abc"},
      {"buffer of one", "[S]\nk=abc\n", "S", "k", "dflt", 1, ""},
      {"buffer of zero", "[S]\nk=abc\n", "S", "k", "dflt", 0, ""},
      {"nul ends value", "[S]\nk=ab\0cd\n"s, "S", "k", "", kPathBufferSize, "ab"},
      {"nul elsewhere in file", "[S]\n\0\0junk\nx=\0\n\0k=skipped\nk=v\n"s, "S", "k", "", kPathBufferSize, "v"},
      {"unterminated section name", "[S\nk=v\n", "S", "k", "", kPathBufferSize, "v"},
      {"unterminated section name, crlf", "[ S \r\nk=v\r\n", "S", "k", "", kPathBufferSize, "v"},
      // One pair of matching quotes is removed after the blanks around them.
      {"single quotes removed", "[S]\nk='a b'\n", "S", "k", "", kPathBufferSize, "a b"},
      {"double quotes removed", "[S]\nk=\"x\"\n", "S", "k", "", kPathBufferSize, "x"},
      {"quotes inside blanks removed", "[S]\nk = \t\"x\" \t\n", "S", "k", "", kPathBufferSize, "x"},
      {"empty quotes give empty, not default", "[S]\nk=''\n", "S", "k", "dflt", kPathBufferSize, ""},
      {"quoted blanks give empty", "[S]\nk=\"   \"\n", "S", "k", "dflt", kPathBufferSize, ""},
      {"only the outer pair removed", "[S]\nk=\"'x'\"\n", "S", "k", "", kPathBufferSize, "'x'"},
      {"mixed quotes kept", "[S]\nk='x\"\n", "S", "k", "", kPathBufferSize, "'x\""},
      {"lone quote kept", "[S]\nk='\n", "S", "k", "", kPathBufferSize, "'"},
      {"lone double quote kept", "[S]\nk=\"\n", "S", "k", "", kPathBufferSize, "\""},
      {"opening quote only kept", "[S]\nk='abc\n", "S", "k", "", kPathBufferSize, "'abc"},
      {"closing quote only kept", "[S]\nk=abc\"\n", "S", "k", "", kPathBufferSize, "abc\""},
      {"inner quote kept", "[S]\nk=a\"b\n", "S", "k", "", kPathBufferSize, "a\"b"},
      {"quotes not at the start kept", "[S]\nk=a'b'\n", "S", "k", "", kPathBufferSize, "a'b'"},
      {"quote after a comment-like tail kept", "[S]\nk='a' ;note\n", "S", "k", "", kPathBufferSize, "'a' ;note"},
      // Inside quotes leading blanks stay; the trailing trim still applies.
      {"quoted blanks: leading kept, trailing trimmed", "[S]\nk=' padded  '\n", "S", "k", "", kPathBufferSize,
       " padded"},
      {"quoted value cut without its quotes", "[S]\nk=\"abcdef\"\n", "S", "k", "", 4, "abc"},
      {"quoted value cut, then trimmed", "[S]\nk='ab  cd'\n", "S", "k", "", 5, "ab"},
      {"nul inside quotes leaves them unbalanced", "[S]\nk='ab\0cd'\n"s, "S", "k", "", kPathBufferSize, "'ab"},
      // A byte-order mark counts only at the very start of the file.
      {"bom before first section", "\xEF\xBB\xBF[S]\nk=v\n", "S", "k", "dflt", kPathBufferSize, "v"},
      {"bom, blanks and crlf", "\xEF\xBB\xBF [S]\r\nk=v\r\n", "S", "k", "dflt", kPathBufferSize, "v"},
      {"bom elsewhere is part of the line", "[S]\n\xEF\xBB\xBFk=v\n", "S", "k", "dflt", kPathBufferSize, "dflt"},
      {"half a bom is part of the line", "\xEF\xBB[S]\nk=v\n", "S", "k", "dflt", kPathBufferSize, "dflt"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lookupProfileString(c.content, c.section, c.key, c.defaultValue, c.bufferSize), c.expected) << c.name;
    const std::string path = writeFile("settings.ini", c.content);
    EXPECT_EQ(readProfileString(c.section, c.key, c.defaultValue, path, c.bufferSize), c.expected)
        << c.name << " (from a file)";
  }
}

TEST_F(ProfileReaderTest, UnreadableFileGivesDefault) {
  EXPECT_EQ(readProfileString("S", "k", "dflt", (dir_ / "missing.ini").string(), kPathBufferSize), "dflt");
  EXPECT_EQ(readProfileString("S", "k", "dflt", dir_.string(), kPathBufferSize), "dflt");
  EXPECT_EQ(readProfileString("S", "k", "dflt", "", kPathBufferSize), "dflt");
}

TEST_F(ProfileReaderTest, ReadsHugeLinesAndFilesWithoutNewlines) {
  const std::string longValue(100000, 'x');
  const std::string longComment = ";" + std::string(100000, 'c');
  const std::string path = writeFile(
      "big.ini", longComment + "\n[S]\n" + std::string(100000, '=') + "\nk=" + longValue + "\nj=after\n");
  EXPECT_EQ(readProfileString("S", "k", "", path, kBatchLookupBufferSize), longValue.substr(0, 8191));
  EXPECT_EQ(readProfileString("S", "j", "", path, kBatchLookupBufferSize), "after");

  // Whatever follows a section name on its line is ignored, however long;
  // so a file of one line without a line end holds no value at all.
  const std::string oneLine = writeFile("long_section.ini", "[S]" + std::string(100000, 'k') + "\nk=v");
  EXPECT_EQ(readProfileString("S", "k", "dflt", oneLine, kPathBufferSize), "v");
  const std::string noNewline = writeFile("no_newline.ini", "[S]k=" + std::string(100000, 'v'));
  EXPECT_EQ(readProfileString("S", "k", "dflt", noNewline, kPathBufferSize), "dflt");
}

TEST_F(ProfileReaderTest, ReadsRegularFilesOnlyAndNeverWaits) {
  const std::string regular = writeFile("regular.ini", "[S]\nk=v\n");
  const std::string fifo = (dir_ / "fifo.ini").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
  const std::string socketPath = (dir_ / "socket.ini").string();
  const int sock = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  socketPath.copy(address.sun_path, socketPath.size());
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
    if (!result) {
      ADD_FAILURE() << c.name << ": did not return within the limit";
      continue;
    }
    EXPECT_EQ(*result, c.expected) << c.name;
  }
  close(sock);
}

TEST_F(ProfileReaderTest, FileOverTheSizeLimitReadsAsMissing) {
  // Sparse: the NULs after the key line cost no disk and form one line without '='.
  const std::string atLimit = writeFile("at_limit.ini", "[S]\nk=v\n");
  std::filesystem::resize_file(atLimit, kMaxProfileFileSize);
  EXPECT_EQ(readProfileString("S", "k", "dflt", atLimit, kPathBufferSize), "v");
  const std::string overLimit = writeFile("over_limit.ini", "[S]\nk=v\n");
  std::filesystem::resize_file(overLimit, kMaxProfileFileSize + 1);
  EXPECT_EQ(readProfileString("S", "k", "dflt", overLimit, kPathBufferSize), "dflt");
}

TEST_F(ProfileReaderTest, BareNameIsLookedUpInTheProfileDirectoryOnly) {
  std::filesystem::create_directory(dir_ / "profiles");
  std::filesystem::create_directory(dir_ / "work");
  const std::string inProfiles = writeFile("profiles/bare.ini", "[S]\nk=profile\n");
  writeFile("work/bare.ini", "[S]\nk=cwd\n");
  ScopedCwd cwd(dir_ / "work");
  {
    ScopedEnv profileDir("KT_PROFILE_DIR", (dir_ / "profiles").c_str());
    EXPECT_EQ(readProfileString("S", "k", "dflt", "bare.ini", kPathBufferSize), "profile");
    EXPECT_EQ(readProfileString("S", "k", "dflt", "./bare.ini", kPathBufferSize), "cwd");
    std::filesystem::remove(inProfiles);
    EXPECT_EQ(readProfileString("S", "k", "dflt", "bare.ini", kPathBufferSize), "dflt");
  }
  // With no profile directory at all a bare name is not found, not taken from the cwd.
  ScopedEnv noProfileDir("KT_PROFILE_DIR", nullptr);
  ScopedEnv noXdg("XDG_CONFIG_HOME", nullptr);
  ScopedEnv noHome("HOME", nullptr);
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
  for (const auto& c : cases) {
    ScopedEnv profileDir("KT_PROFILE_DIR", c.profileDir);
    ScopedEnv xdg("XDG_CONFIG_HOME", c.xdgConfigHome);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(profileDirectory(), c.expected) << c.name;
  }
}

TEST(ParseLongTest, BehavesLikeAtol) {
  const struct {
    const char* text;
    long expected;
  } cases[] = {
      {"90", 90},
      {"  \t\n90", 90},
      {"45s", 45},
      {"abc", 0},
      {"", 0},
      {"   ", 0},
      {"-12", -12},
      {"+7", 7},
      {"- 7", 0},
      {"+-7", 0},
      {"0012", 12},
      {"12 34", 12},
      // Clamped to the 32-bit range.
      {"2147483647", 2147483647L},
      {"2147483648", 2147483647L},
      {"-2147483648", -2147483648L},
      {"-2147483649", -2147483648L},
      {"4294967296", 2147483647L},
      {"000000000000002147483647", 2147483647L},
      {"99999999999999999999999", 2147483647L},
      {"-99999999999999999999999", -2147483648L},
      {"21474836470 trailing", 2147483647L},
  };
  for (const auto& c : cases) EXPECT_EQ(parseLong(c.text), c.expected) << '"' << c.text << '"';
  EXPECT_EQ(parseLong(std::to_string(LONG_MAX)), 2147483647L);
  EXPECT_EQ(parseLong(std::to_string(LONG_MIN)), -2147483648L);
  EXPECT_EQ(parseLong("4\0" "5"s), 4);
}

TEST(ParseLongTest, WithinAKeptLengthOnlyANumberThatEndsInsideIt) {
  const std::string zeros(8, '0');
  const struct {
    std::string text;
    std::optional<long> expected;
  } cases[] = {
      {zeros + "5", std::nullopt},  // a reader keeping 8 characters would read 0
      {"0000005", 5},
      {"00000005", 5},  // exactly fills what is kept
      {"-0000005", -5},
      {"-00000005", std::nullopt},
      {"5" + std::string(20, 'x'), 5},  // what follows the number does not matter
      {"45 seconds and more", 45},
      {"         9", std::nullopt},  // white space before the number counts
      {"\t\t9", 9},
      {"999999999999", std::nullopt},  // clamped or not, its digits run past the kept part
      {"abc", 0},
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(parseLongWithin(c.text, 8), c.expected) << '"' << c.text << '"';
  // With the time limits' buffer: the value as read with one character more.
  const std::string kept = std::string(kTimeoutBufferSize - 2, '0') + "7";
  EXPECT_EQ(parseLongWithin(kept, kTimeoutBufferSize - 1), 7);
  EXPECT_EQ(parseLongWithin("0" + kept, kTimeoutBufferSize - 1), std::nullopt);
}

}  // namespace
}  // namespace common
