#include "bench/karvo/frame_trace.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <thread>
#include <vector>

#include "bench/karvo/process_info.h"

extern char** environ;

namespace bench {
namespace {

constexpr auto kAttachLimit = std::chrono::seconds(5);
// Large enough that strace never shortens the data of a send: the largest frame
// either protocol allows is 4 MiB.
constexpr const char* kDataLimit = "8388608";
constexpr std::uint8_t kRequest = 1, kReply = 2, kRelease = 3;

bool exited(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, WNOHANG) == pid;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The bytes of the quoted strings of text, in order; strace -xx writes each byte as \xNN.
std::string quotedBytes(std::string_view text) {
  std::string bytes;
  bool inside = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"') {
      inside = !inside;
    } else if (inside && text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
      bytes.push_back(static_cast<char>(hexDigit(text[i + 2]) * 16 + hexDigit(text[i + 3])));
      i += 3;
    }
  }
  return bytes;
}

unsigned long numberAt(std::string_view text, std::size_t at) {
  unsigned long value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) value = value * 10 + (text[at] - '0');
  return value;
}

// One send of a trace line: the inode of the socket it went to the peer of, and what
// the kernel took. False for lines that are no completed send on a connected socket.
bool parseSend(std::string_view line, unsigned long& peerInode, std::string& bytes) {
  const std::size_t open = line.find('(');
  if (open == std::string_view::npos) return false;
  const std::string_view call = line.substr(0, open);
  if (call != "write" && call != "writev" && call != "sendto" && call != "sendmsg") return false;
  const std::size_t socket = line.find("<UNIX-STREAM:[", open);
  const std::size_t socketEnd = line.find("]>", socket);
  const std::size_t result = line.rfind(") = ");
  if (socket == std::string_view::npos || socketEnd == std::string_view::npos || result == std::string_view::npos ||
      result < socketEnd)
    return false;
  const std::size_t arrow = line.find("->", socket);
  if (arrow == std::string_view::npos || arrow > socketEnd) return false;
  peerInode = numberAt(line, arrow + 2);
  if (line.compare(result + 4, 1, "-") == 0) return false;  // failed, nothing sent
  const unsigned long sent = numberAt(line, result + 4);
  bytes = quotedBytes(line.substr(socketEnd + 2, result - socketEnd - 2));
  if (bytes.size() > sent) bytes.resize(sent);  // a short send: the rest goes out later
  return sent > 0;
}

// Joins a call that strace split across two lines because another thread ran between.
class LineJoiner {
 public:
  // The complete line, or empty while waiting for its second half.
  std::string join(std::string line) {
    std::string pid;
    if (const std::size_t digits = line.find_first_not_of("0123456789");
        digits != std::string::npos && digits > 0 && line[digits] == ' ') {
      pid = line.substr(0, digits);
      line.erase(0, line.find_first_not_of(' ', digits));
    }
    if (const std::size_t cut = line.find(" <unfinished ...>"); cut != std::string::npos) {
      pending_[pid] = line.substr(0, cut);
      return {};
    }
    if (line.rfind("<... ", 0) == 0) {
      const std::size_t resumed = line.find("resumed>");
      if (resumed == std::string::npos) return {};
      std::string whole = pending_[pid] + line.substr(resumed + 8);
      pending_.erase(pid);
      return whole;
    }
    return line;
  }

 private:
  std::map<std::string, std::string> pending_;
};

}  // namespace

bool FrameTrace::start(pid_t pid, const std::string& file) {
  stop();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (file + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  const std::string target = std::to_string(pid);
  std::vector<std::string> args = {"strace", "-qq", "-f", "-yy", "-xx", "-s", kDataLimit, "-e",
                                   "trace=write,writev,sendto,sendmsg", "-o", file, "-p", target};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int rc = posix_spawnp(&strace_, "strace", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    strace_ = 0;
    return false;
  }
  const auto until = std::chrono::steady_clock::now() + kAttachLimit;
  while (!everyThreadTraced(pid)) {
    if (exited(strace_)) {  // it may not attach; already reaped
      strace_ = 0;
      return false;
    }
    if (std::chrono::steady_clock::now() > until) {
      stop();
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void FrameTrace::stop() {
  if (strace_ <= 0) return;
  kill(strace_, SIGINT);  // strace detaches from every thread and ends
  int status = 0;
  while (waitpid(strace_, &status, 0) < 0 && errno == EINTR) {
  }
  strace_ = 0;
}

std::map<std::string, SentFrames> framesByPeer(const std::string& file,
                                               const std::map<unsigned long, std::string>& peerOf) {
  std::map<std::string, SentFrames> result;
  std::map<unsigned long, std::string> streams;  // bytes sent to each peer socket, not yet a whole frame
  std::ifstream in(file);
  LineJoiner joiner;
  for (std::string raw; std::getline(in, raw);) {
    const std::string line = joiner.join(std::move(raw));
    unsigned long peerInode = 0;
    std::string bytes;
    if (line.empty() || !parseSend(line, peerInode, bytes)) continue;
    const auto peer = peerOf.find(peerInode);
    SentFrames& counts = result[peer == peerOf.end() ? "other" : peer->second];
    std::string& stream = streams[peerInode];
    stream += bytes;
    for (;;) {
      if (stream.size() < 4) break;
      std::uint32_t length = 0;
      for (int i = 3; i >= 0; --i) length = length << 8 | static_cast<std::uint8_t>(stream[i]);
      if (stream.size() - 4 < length) break;
      ++counts.frames;
      if (length >= 2) {
        const auto kind = static_cast<std::uint8_t>(stream[5]);
        counts.requests += kind == kRequest;
        counts.replies += kind == kReply;
        counts.releases += kind == kRelease;
      }
      stream.erase(0, 4 + length);
    }
  }
  return result;
}

}  // namespace bench
