// Reading the command-line switches the peer servers share ("-RegServer", "/linger-ms N").
#pragma once

#include <charconv>
#include <string>
#include <string_view>
#include <strings.h>

namespace peers {

// True when arg is name after '-' or '/', compared without case when asked.
inline bool isSwitch(const std::string& arg, const char* name, bool ignoreCase) {
  if (arg.size() < 2 || (arg[0] != '-' && arg[0] != '/')) return false;
  const char* rest = arg.c_str() + 1;
  return ignoreCase ? ::strcasecmp(rest, name) == 0 : std::string_view(rest) == name;
}

// A whole, non-negative number of milliseconds.
inline bool parseMilliseconds(const std::string& text, int& value) {
  const char* end = text.data() + text.size();
  const auto [stop, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && stop == end && value >= 0;
}

}  // namespace peers
