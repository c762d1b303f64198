// The record's file.
#pragma once

#include <memory>
#include <string>

#include "peers/watchdog/event_log.h"

namespace watchdog {

// Opens path for appending, creating it (mode 0600) when missing. Each line is written
// with one call, so lines of several watchdogs sharing the file never mix. Null, with
// error saying why, when it cannot be opened.
std::unique_ptr<LineSink> openLogFile(const std::string& path, std::string& error);

}  // namespace watchdog
