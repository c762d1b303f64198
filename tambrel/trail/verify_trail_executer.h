// The entry point of trail execution: runs a verification trail file with the CAD
// system named by the settings file.
#pragma once

#include <string>

#include "tambrel/trail/wait_limits.h"

namespace tambrel::VerifyTrailExecuter {

// Runs trailFile with the start program (init.file), graphics setting (graphics) and CAD
// executable name (process.name, "xtop.exe" when empty or left out) of section
// Initialization of the settings file at iniPath, the CAD system working in
// replayDirectory (ending with its separator; the run's own). 0 when every block of the
// trail file verified, -1 otherwise; the details are in the verify log and on the
// console.
int runVerification(const std::string& trailFile, const std::string& iniPath, bool batch,
                    const std::string& replayDirectory, const WaitLimits& limits = {});

}  // namespace tambrel::VerifyTrailExecuter
