/*
 * Reads xtop.exe's configuration: loadConfig fetches the file named by XTOP_CONFIG and passes its
 * text to parseConfig, which fills Config line by line and stops at the first line it rejects,
 * with an error naming the line number and then the path.
 */
#include "peers/xtop/config.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace xtop {

bool parseConfig(std::string_view text, Config& config, std::string& error) {
  std::istringstream in{std::string(text)};
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    // A CR left by a CRLF ending is dropped before splitting.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream split(line);
    std::vector<std::string> words{std::istream_iterator<std::string>(split), {}};
    std::string where = "line " + std::to_string(number) + ": ";
    // Blank and '#' lines are skipped, but the number still advances so errors name the right
    // line.
    if (words.empty() || words[0][0] == '#') continue;
    if (words[0] == "workspace" && words.size() == 2) {
      // A later workspace line replaces an earlier one.
      config.workspace = words[1];
    } else if (words[0] == "fault" && words.size() >= 3) {
      std::vector<std::string_view> rest(words.begin() + 1, words.end());
      auto fault = faultFromWords(rest, error);
      if (!fault) {
        error = where + error;
        return false;
      }
      config.faults.push_back(std::move(*fault));
    } else {
      error = where + "not understood: " + line;
      return false;
    }
  }
  return true;
}

bool loadConfig(Config& config, std::string& error) {
  const char* path = std::getenv(kConfigVariable);
  // No variable, or an empty one, leaves config untouched and succeeds.
  if (path == nullptr || *path == '\0') return true;
  std::ifstream in(path, std::ios::binary);  // a CR before the LF is dropped per line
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
