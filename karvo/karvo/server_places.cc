#include "karvo/karvo/server_places.h"

#include <cstdlib>
#include <optional>
#include <string>

#include "karvo/model/model_paths.h"
#include "platform/system/process.h"

namespace karvo {

std::string modulePath() { return ktsys::executablePath(); }

SessionPlaces serverPlaces() {
  SessionPlaces places;
  const char* loadpoint = std::getenv("KARVO_LOADPOINT");
  if (loadpoint && *loadpoint) {
    places.loadpoint = loadpoint;
  } else {
    // The executable's directory; one right in a root is that root, separator included.
    const std::optional<PathParts> module = splitPath(modulePath());
    places.loadpoint = module ? module->directory : std::string();
  }
  places.workingDirectory = places.loadpoint;
  return places;
}

}  // namespace karvo
