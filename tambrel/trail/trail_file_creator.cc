#include "tambrel/trail/trail_file_creator.h"

#include <filesystem>

#include "tambrel/driver/log.h"
#include "tambrel/trail/trail_format.h"
#include "tambrel/trail/verify_trail_file.h"

namespace tambrel {

namespace {

constexpr std::string_view kModule = "TrailFileCreator";

bool exists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

// Ends the file with the tail and the end line. A write that did not reach the disk
// would leave a trail file without its end line, whose models would then never be
// replayed; that is reported rather than passed on as a finished file.
bool finish(VerifyTrailFile& trail, const std::string& trailFile, std::string_view function) {
  trail.writeTrailTail(false);
  trail.writeLine(kEndBlockLine);
  if (trail.good()) return true;
  logToBoth(VerifyLog, kModule, function, "Could not write the output file: " + trailFile, Error);
  return false;
}

}  // namespace

bool TrailFileCreator::createTrailFile(const std::string& modelPath, const std::string& trailFile,
                                       const std::string& trailTemplate, const std::string& verifyTemplate) {
  constexpr std::string_view kFunction = "createTrailFile";
  VerifyTrailFile trail(verifyTemplate, trailTemplate, trailFile);
  if (!exists(modelPath)) {
    logToBoth(VerifyLog, kModule, kFunction, "WARNING: " + modelPath + " does not exist or is invalid--skipping.", Error);
    return false;
  }
  trail.writeTrailHead();
  if (!trail.addTrailFileBody(modelPath)) {
    logToBoth(VerifyLog, kModule, kFunction,
                 "Creation of verification trail file for " + modelPath + " failed, unable to verify.", Error);
    return false;
  }
  return finish(trail, trailFile, kFunction);
}

bool TrailFileCreator::createBatchTrailFile(TextFile& list, const std::string& trailFile,
                                            const std::string& trailTemplate, const std::string& verifyTemplate) {
  constexpr std::string_view kFunction = "createBatchTrailFile";
  announceToBoth(VerifyLog, kModule, kFunction, "Preparing a batch verify trail file with the following files:", Info);
  VerifyTrailFile trail(verifyTemplate, trailTemplate, trailFile);
  trail.writeTrailHead();
  bool result = true;
  int entries = 0;
  std::string path;
  // Read until the list reports its end: after a final line break this yields one
  // more, empty, path, which is skipped like any other that does not exist.
  while (!list.atEnd()) {
    list.readLine(path, kMaxTrailLineLength);
    if (!exists(path)) {
      logToBoth(VerifyLog, kModule, kFunction, path + " does not exist or is invalid...skipping.", Warning);
      continue;
    }
    logToBoth(VerifyLog, kModule, kFunction, "  " + path, Info);
    if (!trail.addTrailFileBody(path)) {
      logToBoth(VerifyLog, kModule, kFunction,
                   "Adding " + path + " to batch verification trail file failed, unable to continue.", FatalError);
      result = false;
      break;
    }
    ++entries;
  }
  if (!finish(trail, trailFile, kFunction)) result = false;
  logToBoth(VerifyLog, kModule, kFunction, "Created batch trail file with " + std::to_string(entries) + " entries.", Info);
  return result;
}

}  // namespace tambrel
