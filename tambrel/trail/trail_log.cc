/*
 * Sends one message with the same module, function, text and level to the verify log and then to
 * the console; announceToBoth also writes a blank console line first, which the verify log does
 * not get.
 */
#include "tambrel/trail/trail_log.h"

#include "tambrel/driver/log.h"

namespace tambrel {

void reportToBoth(std::string_view module, std::string_view function, std::string_view text, int level) {
  logMessage(VerifyLog, module, function, text, level);
  logMessage(Console, module, function, text, level);
}

void announceToBoth(std::string_view module, std::string_view function, std::string_view text, int level) {
  logMessage(VerifyLog, module, function, text, level);
  logBlankLine(Console);
  logMessage(Console, module, function, text, level);
}

}  // namespace tambrel
