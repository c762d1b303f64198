/*
 * Formats watchdog events as single lines: the event word, then tab-separated fields, each passed
 * through escapeField so that a tab or line end inside a client's text cannot start a new field or
 * line. Each public method turns its numbers into decimal and hands its fields to line, which
 * builds the whole text and gives it to the sink in one write.
 */
#include "peers/watchdog/event_log.h"

namespace watchdog {
namespace {

constexpr char kFieldSeparator = '\t';
constexpr char kHexDigits[] = "0123456789abcdef";

std::string number(std::int64_t value) { return std::to_string(value); }

}  // namespace

std::string escapeField(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Unsigned, so a byte of 0x80 or above compares as large rather than negative and is copied
    // unchanged, which keeps UTF-8 text readable.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default:
        // Two hex digits from the high and low nibbles: 0x07 gives "\x07", 0x7f gives "\x7f".
        if (byte < 0x20 || byte == 0x7f) {
          out += "\\x";
          out += kHexDigits[byte >> 4];
          out += kHexDigits[byte & 0xf];
        } else {
          out += c;
        }
    }
  }
  return out;
}

void EventLog::line(std::string_view event, std::initializer_list<std::string_view> fields) {
  // Without a sink nothing is built at all.
  if (!sink_) return;
  std::string text(event);
  for (std::string_view field : fields) {
    text += kFieldSeparator;
    text += escapeField(field);
  }
  // One write per event, so the sink only ever sees whole lines.
  sink_->write(text);
}

void EventLog::registered(std::int64_t pid, std::int64_t handle, std::string_view name) {
  // For example, registered(4711, 1, "karvo") gives "register\t4711\t1\tkarvo"; digits and '-'
  // pass escaping unchanged.
  line("register", {number(pid), number(handle), name});
}
void EventLog::childAdded(std::int64_t handle, std::string_view childName) {
  line("child", {number(handle), childName});
}
void EventLog::began(std::int64_t handle, std::int64_t op, std::string_view name, std::int64_t limitSeconds) {
  line("begin", {number(handle), number(op), name, number(limitSeconds)});
}
void EventLog::ended(std::int64_t handle, std::int64_t op) { line("end", {number(handle), number(op)}); }
void EventLog::suspended(std::int64_t handle) { line("suspend", {number(handle)}); }
void EventLog::resumed(std::int64_t handle) { line("resume", {number(handle)}); }
void EventLog::expired(std::int64_t handle, std::int64_t op, std::string_view name) {
  line("expired", {number(handle), number(op), name});
}
void EventLog::killed(std::int64_t pid, std::string_view executable) { line("killed", {number(pid), executable}); }
void EventLog::unregistered(std::int64_t handle) { line("unregister", {number(handle)}); }
void EventLog::gone(std::int64_t handle) { line("gone", {number(handle)}); }
void EventLog::refused(std::int64_t pid, std::string_view method, std::string_view reason) {
  line("refused", {number(pid), method, reason});
}

}  // namespace watchdog
