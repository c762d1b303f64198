// The watchdog's record: one line per event, tab-separated fields, written at once, in the
// format the README gives. Texts that came from clients (names) are escaped, so that no
// client can split a field or forge a line.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

namespace watchdog {

// Where finished lines go.
class LineSink {
 public:
  LineSink() = default;
  LineSink(const LineSink&) = delete;
  LineSink& operator=(const LineSink&) = delete;
  virtual ~LineSink() = default;
  // One whole line, without its line end; it is out of the process when this returns.
  virtual void write(std::string_view line) = 0;
};

// A text as one field: '\' becomes "\\", tab, line feed and carriage return "\t", "\n",
// "\r", any other control character "\xHH"; everything else stays as it is.
std::string escapeField(std::string_view text);

class EventLog {
 public:
  // Without a sink nothing is recorded.
  explicit EventLog(std::unique_ptr<LineSink> sink) : sink_(std::move(sink)) {}

  void registered(std::int64_t pid, std::int64_t handle, std::string_view name);
  void childAdded(std::int64_t handle, std::string_view childName);
  void began(std::int64_t handle, std::int64_t op, std::string_view name, std::int64_t limitSeconds);
  void ended(std::int64_t handle, std::int64_t op);
  void suspended(std::int64_t handle);
  void resumed(std::int64_t handle);
  void expired(std::int64_t handle, std::int64_t op, std::string_view name);
  void killed(std::int64_t pid, std::string_view executable);
  void unregistered(std::int64_t handle);
  void gone(std::int64_t handle);
  void refused(std::int64_t pid, std::string_view method, std::string_view reason);

 private:
  // The event word, then the fields, each escaped.
  void line(std::string_view event, std::initializer_list<std::string_view> fields);

  std::unique_ptr<LineSink> sink_;
};

}  // namespace watchdog
