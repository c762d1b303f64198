#include "tambrel/trail/verify_trail_executer.h"

#include "tambrel/driver/util.h"
#include "tambrel/trail/trail_file_executer.h"

namespace tambrel::VerifyTrailExecuter {

namespace {

constexpr std::string_view kSection = "Initialization";

}  // namespace

int runVerification(const std::string& trailFile, const std::string& iniPath, bool batch,
                    const std::string& replayDirectory, const WaitLimits& limits) {
  TrailFileExecuter executer(trailFile, Util::readIniValue(kSection, "init.file", "", iniPath),
                             Util::readIniValue(kSection, "graphics", "", iniPath), replayDirectory, limits);
  return executer.executeTrailFile(batch) ? 0 : -1;
}

}  // namespace tambrel::VerifyTrailExecuter
