/*
 * Reads the arguments into Options in one pass, where a value switch consumes the next argument. A
 * later mode switch overrides an earlier one, so "-RegServer -UnregServer" gives kUnregister. The
 * log variable applies only when -log was absent.
 */
#include "peers/watchdog/options.h"

#include "peers/server_switches.h"

namespace watchdog {

using peers::isSwitch;
using peers::parseMilliseconds;

std::optional<Options> parseOptions(const std::vector<std::string>& args, const char* logVariable, std::string& error) {
  Options options;
  bool logGiven = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Checked before args[i + 1] is read, so a trailing -log or -linger-ms is reported as an
    // error.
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
      // Skips the value that parseMilliseconds has already stored in lingerMs.
      ++i;
    } else {
      error = "unknown argument: " + arg;
      return std::nullopt;
    }
  }
  // An empty variable gives an empty path, which also means no record.
  if (!logGiven && logVariable != nullptr) options.logPath = logVariable;
  return options;
}

}  // namespace watchdog
