// A LineSink for tests that keeps every line written to it.
#pragma once

#include <string>
#include <vector>

#include "peers/watchdog/event_log.h"

namespace watchdog::testing {

class RecordingSink final : public LineSink {
 public:
  // REQUIRES: lines outlives the sink.
  explicit RecordingSink(std::vector<std::string>& lines) : lines_(lines) {}
  void write(std::string_view line) override { lines_.emplace_back(line); }

 private:
  std::vector<std::string>& lines_;
};

}  // namespace watchdog::testing
