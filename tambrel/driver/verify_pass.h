// Pass 2: has the CAD system verify the family-table instances of the generic models
// that came through pass 1, by replaying generated trail files.
#pragma once

#include <string>
#include <vector>

#include "tambrel/trail/wait_limits.h"

namespace tambrel {

// Verifies each model (or all of them in one run when batchVerify), appending the
// verified ones under their newest iteration to passedFiles and the others to
// failedFiles. The CAD system replays in a directory of the pass's own under the
// temporary directory, which is removed when the pass ends; the CAD output is collected
// from there. True when what was to be verified was: the batch, or at least one model
// (or when there was nothing to verify). A stop request (stopRequested) is looked at
// after each model and after the batch; the pass then removes its work files and
// returns false at once.
// limits: how long each replay may take, and the other waits for the CAD system.
bool verifyFiles(const std::vector<std::string>& files, bool batchVerify, const std::string& iniPath,
                 const std::string& proeVersion, const WaitLimits& limits, std::vector<std::string>& passedFiles,
                 std::vector<std::string>& failedFiles);

}  // namespace tambrel
