// Where the server's files are, decided once for the process:
//   KARVO_LOADPOINT  the loadpoint: "qxcad.ini", "recipe" and "logs" (with "proelog.txt"
//                    and "unverified_instance.log") are below it; the CAD process starts
//                    there (default: the directory of the karvo executable)
#pragma once

#include <string>

#include "karvo/session/cad_system.h"

namespace karvo {

// The full path of this executable.
std::string modulePath();
SessionPlaces serverPlaces();

}  // namespace karvo
