// The entry point of trail generation: turns a list file of model paths into a
// verification trail file.
#pragma once

#include <string>

namespace tambrel::VerifyInstanceGenerator {

// Batch: one trail file for every model path of listFile. Otherwise: a trail file for
// the model on the first line of listFile; an empty first line writes nothing and
// counts as produced. 0 when the trail file was produced, 1 when not (also, without a
// message, when a file name is empty or the list cannot be read).
int generateTrailFile(const std::string& listFile, const std::string& trailFile, const std::string& trailTemplate,
                      const std::string& verifyTemplate, bool batch);

}  // namespace tambrel::VerifyInstanceGenerator
