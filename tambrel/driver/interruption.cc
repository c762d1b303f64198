/*
 * Answers whether an outside stop request has come, and reports its signal number once to the
 * execute log and the console.
 */
#include "tambrel/driver/interruption.h"

#include <string>

#include "platform/system/interrupt.h"
#include "tambrel/driver/log.h"

namespace tambrel {

bool stopRequested() {
  // This flag persists across calls, so later checks return true without repeating the report.
  static bool reported = false;
  const int request = ktsys::stopRequest();
  if (request == 0) return false;
  if (!reported) {
    reported = true;
    logToBoth(ExecuteLog, "Tambrel", "main",
              "Interrupted by signal " + std::to_string(request) +
                  "; the run stops: the CAD system it started is ended and its temporary files are removed.",
              FatalError);
  }
  return true;
}

}  // namespace tambrel
