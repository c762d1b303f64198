#include "karvo/karvo/server_places.h"

#include <cstdlib>
#include <unistd.h>
#include <vector>

#include "common/path_separator.h"

namespace karvo {

std::string modulePath() {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<std::size_t>(n));
    buffer.resize(buffer.size() * 2);
  }
}

SessionPlaces serverPlaces() {
  SessionPlaces places;
  const char* loadpoint = std::getenv("KARVO_LOADPOINT");
  if (loadpoint && *loadpoint) {
    places.loadpoint = loadpoint;
  } else {
    const std::string module = modulePath();
    places.loadpoint = module.substr(0, module.rfind(common::kPathSeparator));
  }
  places.workingDirectory = places.loadpoint;
  return places;
}

}  // namespace karvo
