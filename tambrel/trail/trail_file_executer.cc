#include "tambrel/trail/trail_file_executer.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>
#include <utility>

#include "common/path_separator.h"
#include "tambrel/driver/interruption.h"
#include "tambrel/driver/latest_iteration.h"
#include "tambrel/driver/log.h"
#include "tambrel/driver/text_file.h"
#include "tambrel/driver/util.h"
#include "tambrel/trail/trail_format.h"
#include "tambrel/trail/temp_trail_file.h"

namespace tambrel {

namespace {

using std::chrono::milliseconds;

constexpr std::string_view kModule = "TrailFileExecuter";

constexpr std::string_view kTempTrailName = "verifier_temp.txt";
// The CAD system records each replay as the next iteration of this file in its
// working directory.
constexpr std::string_view kRecordedTrailName = "trail.txt";
constexpr std::string_view kNoGraphicsOption = "-g:no_graphics";
constexpr std::string_view kNoGraphicsSetting = "NO";
// The marks of a failed replay in a recorded trail.
constexpr std::string_view kOutOfSequenceMark = "out of sequence";
constexpr std::string_view kCommandErrorMark = "!%CEERROR";

std::string describe(milliseconds duration) {
  if (duration.count() % 1000 == 0) return std::to_string(duration.count() / 1000) + " seconds";
  return std::to_string(duration.count()) + " ms";
}

void sleepFor(milliseconds duration) { std::this_thread::sleep_for(std::max(duration, milliseconds(1))); }

// Sleeps for duration, looking for a stop request every slice; false when one came.
bool sleepUnlessStopped(milliseconds duration, milliseconds slice) {
  slice = std::max(slice, milliseconds(1));
  duration = std::max(duration, milliseconds(1));
  for (milliseconds slept{0}; slept < duration; slept += slice) {
    if (stopRequested()) return false;
    sleepFor(std::min(slice, duration - slept));
  }
  return !stopRequested();
}

}  // namespace

TrailFileExecuter::TrailFileExecuter(std::string trailFile, std::string startCommand, std::string graphics,
                                     std::string replayDirectory, WaitLimits limits, ktsys::ProcessControl& processes,
                                     std::string processName)
    : trailFile_(std::move(trailFile)),
      startCommand_(std::move(startCommand)),
      graphics_(std::move(graphics)),
      replayDirectory_(std::move(replayDirectory)),
      limits_(limits),
      processes_(processes),
      processName_(std::move(processName)) {}

bool TrailFileExecuter::executeTrailFile(bool batch) {
  const std::string tempTrailFile = replayDirectory_ + std::string(kTempTrailName);
  TextFile trail;
  if (!trail.open(trailFile_)) {
    // Nothing was verified; calling that a success would pass models nobody looked at.
    logToBoth(VerifyLog, kModule, "executeTrailFile", "Unable to open trail file " + trailFile_ + ", nothing was verified.",
                 Error);
    return false;
  }
  bool result = true;
  std::string currentModel;
  std::vector<std::string> savedModels;
  TempTrailFile tempTrail(tempTrailFile);
  std::string line;
  while (trail.readLine(line, kMaxTrailLineLength) != TextFile::Line::kNone) {
    if (line.size() > 1 && line[1] == '`') {
      quotedPathOf(line, currentModel);
      if (batch) savedModels.push_back(currentModel);
    }
    if (line == kEndBlockLine) {
      if (!runBlock(batch, tempTrail, currentModel, savedModels)) result = false;
      if (stopRequested()) {
        tempTrail.remove();
        return false;
      }
      continue;
    }
    if (!tempTrail.isOpen()) tempTrail.open();
    tempTrail.writeLine(line);
  }
  return result;
}

bool TrailFileExecuter::runBlock(bool batch, TempTrailFile& tempTrail,
                                 std::string& currentModel, const std::vector<std::string>& savedModels) {
  constexpr std::string_view kFunction = "executeTrailFile";
  if (batch) {
    announceToBoth(VerifyLog, kModule, kFunction, "Attempting batch verify...", Info);
  } else {
    logToBoth(VerifyLog, kModule, kFunction, "Attempting verification of " + currentModel, Info);
  }
  // A block without lines is replayed from an empty file, never from what an earlier
  // block or run left there.
  if (!tempTrail.isOpen()) tempTrail.open();
  const std::string& tempTrailFile = tempTrail.path();
  const bool written = tempTrail.close();
  logMessage(VerifyLog, kModule, kFunction, "Executing temp trail file " + tempTrailFile, Info);
  // A block the file lacks would replay as nothing, and pass.
  if (!written)
    logToBoth(VerifyLog, kModule, kFunction, "Unable to write the temp trail file " + tempTrailFile + ", nothing was replayed.",
                 Error);

  const bool replayed = written && executeTempTrailFile(tempTrailFile);
  if (replayed) {
    std::string newest;
    if (Util::getLatestIteratedFileName(currentModel, newest)) currentModel = newest;
  }
  if (!batch) {
    if (!replayed) {
      logToBoth(VerifyLog, kModule, kFunction, "Failed verification: " + currentModel, Error);
      return false;
    }
    logToBoth(VerifyLog, kModule, kFunction, "Successful verification, saved as " + currentModel, Info);
    return true;
  }
  if (!replayed) {
    logToBoth(VerifyLog, kModule, kFunction, "Failed batch verification!", FatalError);
    return false;
  }
  logToBoth(VerifyLog, kModule, kFunction, "Successful batch verification!", Info);
  logToBoth(VerifyLog, kModule, kFunction, "Files saved:", Info);
  bool allFound = true;
  for (const std::string& saved : savedModels) {
    std::string newest;
    if (Util::getLatestIteratedFileName(saved, newest)) {
      logToBoth(VerifyLog, kModule, kFunction, "  " + newest, Info);
    } else {
      logToBoth(VerifyLog, kModule, kFunction, "Unable to retrieve saved model information for " + saved, Error);
      allFound = false;
    }
  }
  return allFound;
}

bool TrailFileExecuter::latestTrailOutput(const std::string& directory, std::string& result) {
  std::string path = directory;
  if (path.empty() || path.back() != common::kPathSeparator) path += common::kPathSeparator;
  path += kRecordedTrailName;
  return Util::getLatestIteratedFileName(path, result);
}

std::vector<std::string> TrailFileExecuter::programArguments(const std::string& tempTrailFile) const {
  if (Util::toUpperCase(graphics_) == kNoGraphicsSetting) return {std::string(kNoGraphicsOption), tempTrailFile};
  return {tempTrailFile};
}

bool TrailFileExecuter::isProcessRunning() const { return !processes_.findByName(processName_).empty(); }

bool TrailFileExecuter::waitForRunningInstances() const {
  if (!isProcessRunning()) return true;
  milliseconds waited{0};
  do {
    if (!sleepUnlessStopped(limits_.alreadyRunningStep, limits_.pollInterval)) return false;
    waited += std::max(limits_.alreadyRunningStep, milliseconds(1));
  } while (isProcessRunning() && waited < limits_.alreadyRunningLimit);
  // Reaching the limit fails even when the process ended at the last look.
  return waited < limits_.alreadyRunningLimit;
}

bool TrailFileExecuter::waitForReplay(ktsys::ProcessId started, const std::string& tempTrailFile,
                                      const std::function<bool()>& recorded) const {
  constexpr std::string_view kFunction = "executeTempTrailFile";
  const auto deadline = std::chrono::steady_clock::now() + limits_.replayLimit;
  std::optional<int> status;
  bool cadSeen = false;
  // The started program may be the CAD system itself or a script that starts it, in the
  // background perhaps; the replay is over once a CAD process has run and both the
  // started program and every CAD process have ended. While the started program runs,
  // the system's wait on it ends each look early when it ends, so a short replay is
  // noticed at once; CAD processes it did not wait for are looked for every interval.
  for (;;) {
    if (!status) {
      processes_.waitForEnd(started, std::max(limits_.pollInterval, milliseconds(1)));
      status = processes_.reap(started, false);
    }
    const bool cadRunning = isProcessRunning();
    cadSeen = cadSeen || cadRunning;
    if (status && !cadRunning && (cadSeen || recorded())) break;
    if (stopRequested()) {
      // The run is stopping: the replay it started goes with it.
      if (!status) {
        processes_.killGroup(started);
        processes_.reap(started, true);
      }
      logToBoth(VerifyLog, kModule, kFunction, "Pro/E was stopped while replaying " + tempTrailFile + ".", Error);
      return false;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      if (!status) {
        processes_.killGroup(started);
        processes_.reap(started, true);
        logToBoth(VerifyLog, kModule, kFunction,
                     "Error:  Pro/E did not finish the trail file within " + describe(limits_.replayLimit) +
                         " and was stopped.",
                     FatalError);
      } else if (!cadSeen) {
        logToBoth(VerifyLog, kModule, kFunction,
                  "Error:  " + startCommand_ + " started no Pro/E within " + describe(limits_.replayLimit) +
                      "; nothing was replayed.",
                  FatalError);
      } else {
        logToBoth(VerifyLog, kModule, kFunction,
                     "Error:  Pro/E is still running after " + describe(limits_.replayLimit) +
                         ".  Please close all instances of Pro/E before running this program.",
                     FatalError);
      }
      return false;
    }
    // Waiting on the started program took the interval already.
    if (status) sleepFor(limits_.pollInterval);
  }
  if (*status < 0) {
    // A replay cut short records no mark for what it did not do.
    logToBoth(VerifyLog, kModule, kFunction,
                 "Error:  Pro/E ended abnormally (signal " + std::to_string(-*status) +
                     ") while replaying " + tempTrailFile + ".",
                 FatalError);
    return false;
  }
  return true;
}

bool TrailFileExecuter::executeTempTrailFile(const std::string& tempTrailFile) {
  constexpr std::string_view kFunction = "executeTempTrailFile";
  const std::string& tempDirectory = replayDirectory_;
  const bool noneRunning = waitForRunningInstances();
  // A run asked to stop starts no replay.
  if (stopRequested()) return false;
  if (!noneRunning) {
    logToBoth(VerifyLog, kModule, kFunction,
                 "Error:  Pro/E is already running.  Please close all instances of Pro/E before running this program.",
                 FatalError);
    return false;
  }
  // Only a record newer than this one belongs to the run about to start.
  std::string earlierRecord;
  const bool hadRecord = latestTrailOutput(tempDirectory, earlierRecord);

  ktsys::LaunchRequest request;
  request.program = startCommand_;
  request.arguments = programArguments(tempTrailFile);
  request.workingDirectory = tempDirectory;
  request.closeOtherDescriptors = true;
  // Ends a start script together with the CAD system it started.
  request.ownProcessGroup = true;
  ktsys::ProcessId started = 0;
  if (const ktsys::SystemError error = processes_.launch(request, started)) {
    logToBoth(VerifyLog, kModule, kFunction,
                 "Error:  Pro/E could not be started.  Please close all instances of Pro/E before running this "
                 "program.",
                 FatalError);
    logToBoth(VerifyLog, kModule, kFunction, "Unable to start " + startCommand_ + ": " + error.message, Error);
    return false;
  }
  std::string record;
  auto recordedSinceStart = [&] {
    return latestTrailOutput(tempDirectory, record) && !(hadRecord && record == earlierRecord);
  };
  if (!waitForReplay(started, tempTrailFile, recordedSinceStart)) return false;

  if (!recordedSinceStart()) {
    // Without a record of its own the run cannot be judged; an older record would
    // judge some earlier run instead.
    logToBoth(VerifyLog, kModule, kFunction, "No trail file was recorded by Pro/E in " + tempDirectory + ", unable to verify.",
                 Error);
    return false;
  }
  return executionSuccessful(record);
}

bool TrailFileExecuter::executionSuccessful(const std::string& recordedTrail) {
  constexpr std::string_view kFunction = "executionSuccessful";
  TextFile record;
  if (!record.open(recordedTrail)) {
    logToBoth(VerifyLog, kModule, kFunction, "Unable to read the recorded trail file " + recordedTrail + ".", Error);
    return false;
  }
  // A longer line is read in pieces, so that a mark in a later line is still found.
  std::string line;
  while (record.readLine(line, kMaxTrailLineLength) != TextFile::Line::kNone) {
    if (line.find(kOutOfSequenceMark) != std::string::npos || line.find(kCommandErrorMark) != std::string::npos) {
      logToBoth(VerifyLog, kModule, kFunction, "Error found in created trail file.", Error);
      return false;
    }
  }
  return true;
}

void TrailFileExecuter::quotedPathOf(std::string_view line, std::string& result) {
  result.clear();
  // The path lies between the backquote after the blank and the line's last backquote;
  // a backquote inside it belongs to the path, so that such a model keeps its name.
  const std::size_t first = 2;
  std::size_t end = line.rfind('`');
  if (end == std::string_view::npos || end < first) end = line.size();
  for (std::size_t i = first; i < end; ++i) {
    const char c = line[i];
    if (c == common::kPathSeparator && line[i - 1] == common::kPathSeparator) continue;
    result += c;
  }
}

}  // namespace tambrel
