// Assembles verification trail files: the trail template's head, one verify-template
// body per model, the tail, and the end-of-block line.
#pragma once

#include <string>

#include "tambrel/driver/text_file.h"

namespace tambrel {

class TrailFileCreator {
 public:
  // Writes trailFile for the one model at modelPath. trailFile is created or emptied
  // first, whatever happens next. False, with a message in the verify log and on the
  // console, when the model does not exist, its body cannot be written, or the file
  // could not be written completely.
  static bool createTrailFile(const std::string& modelPath, const std::string& trailFile,
                              const std::string& trailTemplate, const std::string& verifyTemplate);

  // Writes trailFile with one body per model path read from `list` (one a line, from
  // where the list stands to its end). Paths that do not exist are skipped with a
  // warning; a line break after the last path reads as one more, empty, path. The first
  // body that cannot be written stops the list; the tail and end line are written in any
  // case. True when every existing model got its body and the file was written
  // completely, also when no model did.
  // REQUIRES: list.isOpen().
  static bool createBatchTrailFile(TextFile& list, const std::string& trailFile, const std::string& trailTemplate,
                                   const std::string& verifyTemplate);
};

}  // namespace tambrel
