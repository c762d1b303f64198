// How the trail modules report: a message goes to the verify log and then, with the same
// text and level, to the console.
#pragma once

#include <string_view>

namespace tambrel {

// Logs text for module.function to the verify log, then to the console.
void reportToBoth(std::string_view module, std::string_view function, std::string_view text, int level);
// The same, with a blank console line before the console's copy, so that a step stands
// out on the console.
void announceToBoth(std::string_view module, std::string_view function, std::string_view text, int level);

}  // namespace tambrel
