#include "karvo/karvo/server_places.h"

#include <cstdlib>
#include <unistd.h>
#include <vector>

#include "common/path_separator.h"
#include "platform/system/process.h"

namespace karvo {

std::string modulePath() { return ktsys::executablePath(); }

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
