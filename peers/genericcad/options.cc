#include "peers/genericcad/options.h"

#include <charconv>
#include <string_view>
#include <strings.h>

namespace genericcad {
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

std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error) {
  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (isSwitch(arg, "RegServer", true)) {
      options.mode = Options::Mode::kRegister;
    } else if (isSwitch(arg, "UnregServer", true)) {
      options.mode = Options::Mode::kUnregister;
    } else if (isSwitch(arg, "Embedding", true)) {
      // Started by activation: serving is what it does anyway.
    } else if (isSwitch(arg, "linger-ms", false)) {
      if (i + 1 >= args.size() || !parseMilliseconds(args[i + 1], options.lingerMs)) {
        error = "-linger-ms needs a number of milliseconds";
        return std::nullopt;
      }
      ++i;
    } else {
      error = "unknown argument: " + arg;
      return std::nullopt;
    }
  }
  return options;
}

}  // namespace genericcad
