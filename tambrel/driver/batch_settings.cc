/*
 * Answers what one run's settings ask for: which passes the kept execute.steps options name, by
 * exact match, and each text flag, which holds only for exactly "true", so "True" or "yes" reads
 * as false.
 */
#include "tambrel/driver/batch_settings.h"

#include "common/profile_reader.h"
#include "tambrel/driver/util.h"
#include "tambrel/trail/wait_limits.h"

namespace tambrel {

// "both" stands for designate and verify together, so either of them may come from it.
bool BatchSettings::wantsDesignate() const {
  return Util::containsString(executeSteps, "designate") || Util::containsString(executeSteps, "both");
}

bool BatchSettings::wantsVerify() const {
  return Util::containsString(executeSteps, "verify") || Util::containsString(executeSteps, "both");
}

bool BatchSettings::wantsAdd() const { return Util::containsString(executeSteps, "add"); }

bool BatchSettings::wantsNothing() const { return Util::containsString(executeSteps, "nothing"); }

bool BatchSettings::useExplicitIterationFlag() const { return useExplicitIteration == "true"; }

bool BatchSettings::batchVerifyFlag() const { return batchVerify == "true"; }

bool BatchSettings::resumeFlag() const { return resume == "true"; }

// A set value is whole seconds, so replayTimeout "30" gives 30000 ms.
std::chrono::milliseconds BatchSettings::replayLimit() const {
  if (replayTimeout.empty()) return kReplayLimit;
  return std::chrono::seconds(common::parseLong(replayTimeout));
}

}  // namespace tambrel
