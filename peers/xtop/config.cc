#include "peers/xtop/config.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace xtop {

bool parseConfig(std::string_view text, Config& config, std::string& error) {
  std::istringstream in{std::string(text)};
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::string key, a, b, extra;
    words >> key >> a >> b >> extra;
    std::string where = "line " + std::to_string(number) + ": ";
    if (key.empty() || key[0] == '#') continue;
    if (key == "workspace" && !a.empty() && b.empty()) {
      config.workspace = a;
    } else if (key == "fault" && !b.empty() && extra.empty()) {
      auto action = faultActionFrom(b);
      if (!action) {
        error = where + "unknown fault action '" + b + "'";
        return false;
      }
      config.faults.push_back(Fault{a, *action});
    } else {
      error = where + "not understood: " + line;
      return false;
    }
  }
  return true;
}

bool loadConfig(Config& config, std::string& error) {
  const char* path = std::getenv(kConfigVariable);
  if (path == nullptr || *path == '\0') return true;
  std::ifstream in(path);
  if (!in) {
    error = std::string("cannot read the configuration ") + path;
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (!parseConfig(text.str(), config, error)) {
    error = std::string(path) + ": " + error;
    return false;
  }
  return true;
}

}  // namespace xtop
