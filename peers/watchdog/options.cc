#include "peers/watchdog/options.h"

#include <charconv>
#include <strings.h>

namespace watchdog {
namespace {

bool isSwitch(const std::string& arg, const char* name, bool ignoreCase) {
  if (arg.size() < 2 || (arg[0] != '-' && arg[0] != '/')) return false;
  const char* rest = arg.c_str() + 1;
  return ignoreCase ? ::strcasecmp(rest, name) == 0 : std::string_view(rest) == name;
}

bool parseMilliseconds(const std::string& text, int& value) {
  const char* end = text.data() + text.size();
  const auto [stop, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && stop == end && value >= 0;
}

}  // namespace

std::optional<Options> parseOptions(const std::vector<std::string>& args, const char* logVariable, std::string& error) {
  Options options;
  bool logGiven = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool hasValue = i + 1 < args.size();
    if (isSwitch(arg, "RegServer", true)) {
      options.mode = Options::Mode::kRegister;
    } else if (isSwitch(arg, "UnregServer", true)) {
      options.mode = Options::Mode::kUnregister;
    } else if (isSwitch(arg, "Embedding", true)) {
      // Started by activation: serving is what it does anyway.
    } else if (isSwitch(arg, "log", false)) {
      if (!hasValue || args[i + 1].empty()) {
        error = "-log needs a file name";
        return std::nullopt;
      }
      options.logPath = args[++i];
      logGiven = true;
    } else if (isSwitch(arg, "linger-ms", false)) {
      if (!hasValue || !parseMilliseconds(args[i + 1], options.lingerMs)) {
        error = "-linger-ms needs a number of milliseconds";
        return std::nullopt;
      }
      ++i;
    } else {
      error = "unknown argument: " + arg;
      return std::nullopt;
    }
  }
  if (!logGiven && logVariable != nullptr) options.logPath = logVariable;
  return options;
}

}  // namespace watchdog
