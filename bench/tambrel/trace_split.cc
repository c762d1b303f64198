/*
 * Reads the trace line by line. parseLine splits off the pid, name and call, and CallJoiner
 * rejoins calls that strace cut in two, so only complete calls go further. Every call adds its
 * socket inodes to ownerOf. A console write by the named process only moves the phase on, while
 * any other send on a Unix stream socket is appended to its sender's file for the current phase.
 * The output streams open lazily, one per file, and all are flushed at the end so that a failed
 * write throws.
 */
#include "bench/tambrel/trace_split.h"

#include <fstream>
#include <memory>
#include <stdexcept>
#include <string_view>

namespace bench {
namespace {

constexpr std::string_view kSocket = "UNIX-STREAM:[";
constexpr std::string_view kUnfinished = " <unfinished ...>";
constexpr std::string_view kResumed = "resumed>";
constexpr std::string_view kConsoleWrite = "write(1<";
constexpr std::string_view kSends[] = {"write(", "writev(", "sendto(", "sendmsg("};
constexpr const char* kPhaseNames[kPhaseCount] = {"start", "models", "end"};

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

// Text as strace -xx writes it, every byte \xNN, back to its bytes; other characters
// stay as they are.
std::string unescape(std::string_view text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escape needs all four characters \xNN, so a backslash too near the end is copied as it
    // is, and a non-hex digit counts as 0.
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
      bytes.push_back(static_cast<char>(hexDigit(text[i + 2]) * 16 + hexDigit(text[i + 3])));
      i += 3;
    } else {
      bytes.push_back(text[i]);
    }
  }
  return bytes;
}

// The bytes of the quoted strings of a call.
std::string quotedBytes(std::string_view call) {
  std::string quoted;
  bool inside = false;
  for (char c : call) {
    if (c == '"') {
      // The quotes only toggle capture. With -xx the bytes inside are \xNN escapes, which unescape
      // turns back into bytes.
      inside = !inside;
    } else if (inside) {
      quoted.push_back(c);
    }
  }
  return unescape(quoted);
}

struct TraceLine {
  std::string pid, name, call;
};

// "<pid><<name>> <call>"; false for a line of another form.
bool parseLine(const std::string& line, TraceLine& parsed) {
  const std::size_t open = line.find('<');
  // The pid must be all digits up to the first '<': "1234<tambrel> write(...)" gives pid 1234,
  // name tambrel and call write(...).
  if (open == 0 || open == std::string::npos || line.find_first_not_of("0123456789") != open) return false;
  const std::size_t close = line.find("> ", open);
  if (close == std::string::npos) return false;
  parsed.pid = line.substr(0, open);
  parsed.name = unescape(std::string_view(line).substr(open + 1, close - open - 1));
  parsed.call = line.substr(close + 2);
  return true;
}

// Joins a call that strace split across two lines, by process: the complete call, or
// empty while waiting for its second half.
class CallJoiner {
 public:
  std::string join(const TraceLine& line) {
    if (line.call.ends_with(kUnfinished)) {
      // A later unfinished call from the same pid replaces the stored half.
      pending_[line.pid] = line.call.substr(0, line.call.size() - kUnfinished.size());
      return {};
    }
    if (line.call.starts_with("<... ")) {
      const std::size_t resumed = line.call.find(kResumed);
      if (resumed == std::string::npos) return {};
      // The stored head and the text after resumed> make one call: the head write(5, "ab" and the
      // tail , 2) = 2 give write(5, "ab", 2) = 2. A resumed line with no stored head yields its
      // tail alone.
      std::string whole = pending_[line.pid] + line.call.substr(resumed + kResumed.size());
      pending_.erase(line.pid);
      return whole;
    }
    return line.call;
  }

 private:
  std::map<std::string, std::string> pending_;
};

void noteSockets(const std::string& call, const std::string& name, std::map<unsigned long, std::string>& ownerOf) {
  for (std::size_t at = call.find(kSocket); at != std::string::npos; at = call.find(kSocket, at + 1)) {
    std::size_t digits = at + kSocket.size();
    unsigned long inode = 0;
    for (; digits < call.size() && call[digits] >= '0' && call[digits] <= '9'; ++digits)
      inode = inode * 10 + static_cast<unsigned long>(call[digits] - '0');
    // emplace keeps an existing entry, so a later user of the same inode leaves the owner
    // unchanged. A bracket with no digits counts as inode 0.
    ownerOf.emplace(inode, name);  // the first process to use it; an inherited end is used by one
  }
}

bool isSocketSend(const std::string& call) {
  if (call.find(kSocket) == std::string::npos) return false;
  for (std::string_view send : kSends)
    if (call.starts_with(send)) return true;
  return false;
}

}  // namespace

SplitTrace splitTrace(const std::string& traceFile, const std::string& dir, const std::string& console,
                      const std::string& first, const std::string& last) {
  SplitTrace split;
  std::ifstream in(traceFile);
  if (!in) throw std::runtime_error("cannot read " + traceFile);
  std::map<std::string, std::unique_ptr<std::ofstream>> outputs;
  CallJoiner joiner;
  int phase = kStartPhase;
  TraceLine line;
  for (std::string raw; std::getline(in, raw);) {
    if (!parseLine(raw, line)) continue;
    const std::string call = joiner.join(line);
    if (call.empty()) continue;
    noteSockets(call, line.name, split.ownerOf);
    if (line.name == console && call.starts_with(kConsoleWrite)) {
      const std::string text = quotedBytes(call);
      // Both tests look at the same text, so one write holding both first and last moves the start
      // phase straight to the end phase.
      if (phase == kStartPhase && text.find(first) != std::string::npos) phase = kModelsPhase;
      if (phase == kModelsPhase && text.find(last) != std::string::npos) phase = kEndPhase;
      continue;
    }
    if (!isSocketSend(call)) continue;
    auto& files = split.sendFiles[phase];
    auto file = files.find(line.name);
    // The file number is the count of senders already seen in that phase, so the third sender of
    // the models phase writes models.2.sends.
    if (file == files.end())
      file = files.emplace(line.name, dir + "/" + kPhaseNames[phase] + "." + std::to_string(files.size()) + ".sends")
                 .first;
    auto& out = outputs[file->second];
    if (!out) out = std::make_unique<std::ofstream>(file->second);
    *out << call << '\n';
  }
  for (auto& [path, out] : outputs)
    if (!out->flush()) throw std::runtime_error("cannot write " + path);
  return split;
}

}  // namespace bench
