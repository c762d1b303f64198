/*
 * Reads the start program, graphics setting and process name from the Initialization section of
 * the settings file. It runs the trail file through an executer on the platform's process control,
 * then maps its result to 0 or -1.
 */
#include "tambrel/trail/verify_trail_executer.h"

#include "tambrel/driver/util.h"
#include "tambrel/trail/trail_file_executer.h"

namespace tambrel::VerifyTrailExecuter {

namespace {

constexpr std::string_view kSection = "Initialization";

}  // namespace

int runVerification(const std::string& trailFile, const std::string& iniPath, bool batch,
                    const std::string& replayDirectory, const WaitLimits& limits) {
  std::string processName = Util::readIniValue(kSection, "process.name", "", iniPath);
  // An empty or absent process.name falls back to the default CAD process name.
  if (processName.empty()) processName = kCadProcessName;
  TrailFileExecuter executer(trailFile, Util::readIniValue(kSection, "init.file", "", iniPath),
                             Util::readIniValue(kSection, "graphics", "", iniPath), replayDirectory, limits,
                             ktsys::ProcessControl::platform(), processName);
  return executer.executeTrailFile(batch) ? 0 : -1;
}

}  // namespace tambrel::VerifyTrailExecuter
