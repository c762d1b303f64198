// Runs a verification trail file with the CAD system, block by block, and judges each
// replay by the trail the CAD system recorded.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/process.h"
#include "tambrel/trail/temp_trail_file.h"
#include "tambrel/trail/wait_limits.h"

namespace tambrel {

// The executable of the CAD system, unless the settings name another.
inline constexpr std::string_view kCadProcessName = "xtop.exe";

class TrailFileExecuter {
 public:
  // trailFile: the file to run. startCommand: the program that starts the CAD system
  // (a path, not split into words). graphics: "no" in any letter case starts it
  // without graphics. replayDirectory: the directory, ending with its separator, that
  // holds the temporary trail file and in which the CAD system runs and records its
  // trails; the run's own, so that nobody else's files are read there. processes: how
  // programs are started and found; it must outlive the executer. processName: the file
  // name of the CAD system's executable; every process of that name counts as a CAD
  // process.
  TrailFileExecuter(std::string trailFile, std::string startCommand, std::string graphics, std::string replayDirectory,
                    WaitLimits limits = {}, ktsys::ProcessControl& processes = ktsys::ProcessControl::platform(),
                    std::string processName = std::string(kCadProcessName));
  TrailFileExecuter(const TrailFileExecuter&) = delete;
  TrailFileExecuter& operator=(const TrailFileExecuter&) = delete;

  // Replays each block of the trail file (the lines up to an end-of-block line) through
  // the temporary trail file "verifier_temp.txt" in the replay directory, and logs
  // each outcome to the verify log and the console: per block in batch mode, with the
  // newest saved iteration of every model so far; per model otherwise. A failed block
  // does not stop the next one. True when every block verified; false also when the
  // trail file cannot be read. Lines after the last end-of-block line are not run. A stop
  // request (stopRequested) ends the replay in progress; no further block is run and the
  // temporary trail file is removed.
  bool executeTrailFile(bool batch);

  // The newest recorded trail ("trail.txt.N") in directory; the flag of the search.
  static bool latestTrailOutput(const std::string& directory, std::string& result);

  // Starts the CAD system on tempTrailFile in the replay directory once no CAD
  // process runs any more, waits until the started program and every CAD process have
  // ended, and checks the trail this run recorded. False, with a message, when a CAD
  // process does not end in time before the start, the program cannot be started, the
  // replay does not end in time (it is killed), ends by a signal, records no trail, or
  // records a failure; false when the run is asked to stop (a replay is killed).
  bool executeTempTrailFile(const std::string& tempTrailFile);

  // False, with a message, when the recorded trail holds a line with "out of sequence"
  // or "!%CEERROR", or cannot be read.
  static bool executionSuccessful(const std::string& recordedTrail);

  // The model path of a path line (a blank, a backquote, the path with its separators
  // doubled, a backquote): the text between the two backquotes, with each run of path
  // separators reduced to one.
  static void quotedPathOf(std::string_view line, std::string& result);

 private:
  // The block just read is in the temporary trail file (still open when it had lines).
  bool runBlock(bool batch, TempTrailFile& tempTrail, std::string& currentModel,
                const std::vector<std::string>& savedModels);
  std::vector<std::string> programArguments(const std::string& tempTrailFile) const;
  bool isProcessRunning() const;
  // Waits, in steps, while a CAD process runs; false when one still ran at the limit, or
  // when a stop request came (stopRequested).
  bool waitForRunningInstances() const;
  // Waits until a CAD process has run and `started` and every CAD process have ended; a
  // start program that returns at once may start the CAD process in the background, so
  // its end alone is not the end of the replay. A CAD process counts as run once one was
  // seen, or when recorded() tells that a trail of this replay was recorded (one may end
  // before the first look). Kills `started` (its process group) when the limit is hit or
  // a stop request comes. False, with a message, unless the replay ended normally in time.
  bool waitForReplay(ktsys::ProcessId started, const std::string& tempTrailFile,
                     const std::function<bool()>& recorded) const;

  std::string trailFile_;
  std::string startCommand_;
  std::string graphics_;
  std::string replayDirectory_;
  WaitLimits limits_;
  ktsys::ProcessControl& processes_;
  std::string processName_;
};

}  // namespace tambrel
