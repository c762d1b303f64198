/*
 * Runs pass 2, the verification of family-table generics. For each model, or once for the whole
 * list, it writes the paths into a list file, has VerifyInstanceGenerator turn that list into a
 * trail file from the templates of the configured CAD version, and has VerifyTrailExecuter replay
 * the trail inside a directory made for this pass alone. verifyFiles chooses between verifyBatch
 * and verifyOne; both append to the caller's passed and failed lists, naming passed models by
 * their newest saved iteration. A run report is opened and closed around each replay, the CAD
 * output is collected into the logs afterwards, and a stop request ends the pass after removing
 * the work files.
 */
#include "tambrel/driver/verify_pass.h"

#include <cstdio>
#include <string_view>

#include "platform/system/private_directory.h"
#include "tambrel/driver/interruption.h"
#include "tambrel/driver/latest_iteration.h"
#include "tambrel/driver/log.h"
#include "tambrel/driver/proe_output.h"
#include "tambrel/driver/run_report.h"
#include "tambrel/driver/trail_templates.h"
#include "tambrel/trail/verify_instance_generator.h"
#include "tambrel/trail/verify_trail_executer.h"

namespace tambrel {

namespace {

// Together these make the "Tambrel.verifyFiles..." prefix of every log line this file writes.
constexpr std::string_view kModule = "Tambrel";
constexpr std::string_view kFunction = "verifyFiles";
// The work files of the pass, in the working directory.
constexpr const char* kListFile = "temp.txt";
// Relative names: both files land in the current working directory, and each replay overwrites the
// previous one's.
constexpr const char* kTrailFile = "temp_trail.txt";

// Writes to the single target given, unlike report, which writes to the verify log and the
// console.
void logTo(int target, std::string_view text, int level) { logMessage(target, kModule, kFunction, text, level); }

// The verify log, then the console.
void report(std::string_view text, int level) { logToBoth(VerifyLog, kModule, kFunction, text, level); }

// The verify log, a blank console line, then the console.
void announce(std::string_view text) { announceToBoth(VerifyLog, kModule, kFunction, text, Info); }

// The directory each run replays in, under the temporary directory: its own, so that
// nothing another user plants there is replayed, followed or read as this run's output.
constexpr std::string_view kReplayDirectoryPrefix = "tambrel-replay-";

// Writes the list file afresh. False when it cannot be written.
bool writeListFile(const std::string& text) {
  // Mode "w" truncates, so a list of a longer earlier run cannot linger under a shorter new one.
  std::FILE* file = std::fopen(kListFile, "w");
  if (file == nullptr) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // fclose is checked too, because buffered bytes may be written only at close; both the write and
  // the close must succeed.
  return std::fclose(file) == 0 && written;
}

// An interrupted pass leaves no work files behind; a finished one leaves them in place.
void removeWorkFiles() {
  // Failures are ignored: a work file that was never made has nothing to remove.
  std::remove(kListFile);
  std::remove(kTrailFile);
}

// The newest saved iteration of path, or path itself.
std::string newestOf(const std::string& path) {
  std::string latest;
  // When no saved iteration is found, the path stays as listed.
  return Util::getLatestIteratedFileName(path, latest) ? latest : path;
}

// Holds references to objects owned by verifyFiles (settings path, replay directory, wait limits),
// so a Replay must not outlive that call; the templates are copied in.
struct Replay {
  TrailTemplates templates;
  const std::string& iniPath;
  const std::string& directory;
  const WaitLimits& limits;
};

// All files share one list and one replay, so the batch passes or fails as a whole: on failure
// every file goes to failedFiles, on success each file's newest iteration goes to passedFiles.
bool verifyBatch(const std::vector<std::string>& files, const Replay& replay, std::vector<std::string>& passedFiles,
                 std::vector<std::string>& failedFiles) {
  bool succeeded = false;
  try {
    std::string list;
    // Newline between entries with none after the last: {"a","b"} gives "a\nb".
    for (std::size_t i = 0; i < files.size(); ++i) list += (i == 0 ? "" : "\n") + files[i];
    if (!writeListFile(list) ||
        VerifyInstanceGenerator::generateTrailFile(kListFile, kTrailFile, std::string(replay.templates.trail),
                                                   std::string(replay.templates.verify), true) != 0) {
      report("The 'verify instances' batch trail file could not be created, no files will be processed.", FatalError);
    } else {
      report("Batch trail file created successfully.", Info);
      if (VerifyTrailExecuter::runVerification(kTrailFile, replay.iniPath, true, replay.directory, replay.limits) != 0) {
        report("The 'verify instances' batch trail file could not be executed.", FatalError);
      } else {
        report("Batch trail file executed successfully.", Info);
        // The newest iteration is looked up only after the replay, because the replay is what
        // saves the new one.
        for (const std::string& file : files) passedFiles.push_back(newestOf(file));
        succeeded = true;
      }
    }
  } catch (...) {
    // Any exception from generation or replay ends the batch as a failure, with the same effect as
    // a non-zero status.
    report("An unknown error occurred during batch processing.", FatalError);
    succeeded = false;
  }
  // Also reached after the catch, so an exception marks every file failed as well.
  if (!succeeded) failedFiles.insert(failedFiles.end(), files.begin(), files.end());
  return succeeded;
}

// Returns the model's path for the rest of its step: its newest iteration once it passed.
std::string verifyOne(const std::string& path, const Replay& replay, std::vector<std::string>& passedFiles,
                      std::vector<std::string>& failedFiles) {
  // Every failure path records the path as listed and returns it unchanged; only a successful
  // replay returns, and records, the newest iteration, which the caller then uses to label the run
  // report and the collected output.
  try {
    // Unlike the batch list, this one-line list ends in a newline, and the generator is told it is
    // not a batch.
    if (!writeListFile(path + "\n") ||
        VerifyInstanceGenerator::generateTrailFile(kListFile, kTrailFile, std::string(replay.templates.trail),
                                                   std::string(replay.templates.verify), false) != 0) {
      report("The 'verify instances' trail file could not be generated for " + path, Error);
      failedFiles.push_back(path);
      return path;
    }
    report("Trail file created successfully for " + path, Info);
    if (VerifyTrailExecuter::runVerification(kTrailFile, replay.iniPath, false, replay.directory, replay.limits) != 0) {
      report("The 'verify instances' trail file could not be executed for " + path, Error);
      failedFiles.push_back(path);
      return path;
    }
    const std::string saved = newestOf(path);
    // Goes to the verify log only; the console line is left to other code.
    logTo(VerifyLog, "Trail file executed successfully, saved as " + saved, Info);
    passedFiles.push_back(saved);
    return saved;
  } catch (...) {
    // The model fails on any exception, while the loop in verifyFiles goes on with the next one.
    report(path + " could not be processed due to an unknown error.", Error);
    failedFiles.push_back(path);
    return path;
  }
}

}  // namespace

bool verifyFiles(const std::vector<std::string>& files, bool batchVerify, const std::string& iniPath,
                 const std::string& proeVersion, const WaitLimits& limits, std::vector<std::string>& passedFiles,
                 std::vector<std::string>& failedFiles) {
  // The CAD version names the pair of trail templates; an unknown version gives none, and the pass
  // fails before any file is written or any list is touched.
  const std::optional<TrailTemplates> templates = trailTemplatesFor(proeVersion);
  if (!templates) {
    report("The specified Pro/E version is incorrect, unable to verify files. Please check tambrel.ini settings.",
           FatalError);
    return false;
  }
  // No generics counts as success, and no replay directory is made.
  if (files.empty()) {
    announce("No family table generics to verify.");
    return true;
  }
  const std::size_t count = files.size();
  // One generic gives "Found 1 family table generic to verify."; two give "generics".
  announce("Found " + std::to_string(count) +
           (count == 1 ? " family table generic to verify." : " family table generics to verify."));

  // Removed with everything the replays left in it when the pass ends, however it ends.
  const ktsys::PrivateDirectory replayDirectory(kReplayDirectoryPrefix);
  // Without a private directory nothing is replayed: every listed file is recorded as failed.
  if (!replayDirectory.made()) {
    report("Unable to make a directory of this run's own to replay in (" + replayDirectory.error().message +
               "), no files will be verified.",
           FatalError);
    failedFiles.insert(failedFiles.end(), files.begin(), files.end());
    return false;
  }
  // replay refers to replayDirectory.path(), which stays valid until replayDirectory is destroyed
  // at the end of this function.
  const Replay replay{*templates, iniPath, replayDirectory.path(), limits};

  bool succeeded = false;
  if (batchVerify) {
    runreport::begin(2, files);
    // passedFiles may already hold the caller's entries, so the size before the batch marks where
    // this batch's additions begin; only that slice goes to the report.
    const std::size_t passedBefore = passedFiles.size();
    succeeded = verifyBatch(files, replay, passedFiles, failedFiles);
    runreport::end(succeeded, {passedFiles.begin() + static_cast<std::ptrdiff_t>(passedBefore), passedFiles.end()});
    // On a stop the batch's CAD output is not collected; the work files are removed and the pass
    // returns false.
    if (stopRequested()) {
      removeWorkFiles();
      return false;
    }
    collectProEOutput(kFunction, replay.directory, "Logging Pro/E output files for batch verify");
  } else {
    // One replay per listed generic, in list order; a failing model does not stop the loop.
    for (std::size_t i = 0; i < count; ++i) {
      const std::string& listed = files[i];
      announce("Processing file " + listed + " (" + std::to_string(i + 1) + " of " + std::to_string(count) +
               ") for verification.");
      runreport::begin(2, {listed});
      const std::size_t passedBefore = passedFiles.size();
      const std::string path = verifyOne(listed, replay, passedFiles, failedFiles);
      // The model passed exactly when verifyOne added to passedFiles.
      runreport::end(passedFiles.size() > passedBefore, {path});
      collectProEOutput(kFunction, replay.directory, "Logging Pro/E output files for file " + path + " in verify step");
      // The CAD system appends to its output files: each model's copy holds its own replay only.
      clearProEOutput(replay.directory);
      // Checked after each model's output is collected, so the model just replayed keeps its logs
      // even when the pass stops.
      if (stopRequested()) {
        removeWorkFiles();
        return false;
      }
    }
    // The one-by-one run succeeds when passedFiles is not empty, so one verified model is enough.
    succeeded = !passedFiles.empty();
  }
  // The counts compare the size of passedFiles with the number of listed files.
  if (succeeded) {
    report("Successfully verified " + std::to_string(passedFiles.size()) + " of " + std::to_string(count) + " files.",
           Info);
  } else {
    report("Verification step failed, verified " + std::to_string(passedFiles.size()) + " of " +
               std::to_string(count) + " files.",
           Error);
  }
  return succeeded;
}

}  // namespace tambrel
