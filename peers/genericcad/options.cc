/*
 * Turns the arguments after the program name into Options, starting from serve mode and the
 * default linger time. Each register switch only sets the mode, so the last of -RegServer and
 * -UnregServer wins.
 */
#include "peers/genericcad/options.h"

#include "peers/server_switches.h"

namespace genericcad {

using peers::isSwitch;
using peers::parseMilliseconds;

std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error) {
  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // The third argument is true for switches whose letter case is ignored; -linger-ms must match
    // exactly, so -Linger-ms is refused.
    if (isSwitch(arg, "RegServer", true)) {
      options.mode = Options::Mode::kRegister;
    } else if (isSwitch(arg, "UnregServer", true)) {
      options.mode = Options::Mode::kUnregister;
    } else if (isSwitch(arg, "Embedding", true)) {
      // Started by activation: serving is what it does anyway.
    } else if (isSwitch(arg, "linger-ms", false)) {
      // Either a missing value or one parseMilliseconds rejects stops parsing with nothing.
      if (i + 1 >= args.size() || !parseMilliseconds(args[i + 1], options.lingerMs)) {
        error = "-linger-ms needs a number of milliseconds";
        return std::nullopt;
      }
      // Steps over the value so it is not read again as a switch.
      ++i;
    } else {
      error = "unknown argument: " + arg;
      return std::nullopt;
    }
  }
  return options;
}

}  // namespace genericcad
