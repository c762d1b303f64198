// The one logging facility of tambrel: the console and five log files, each line tagged
// with the module and function that wrote it and a level prefix. Free functions over
// process-wide state; single-threaded.
#pragma once

#include <string>
#include <string_view>

namespace tambrel {

// Where a line goes. Callers may pass any number; an unknown one writes the console
// fallback of writeLogLine.
enum LogTarget : int {
  Console = 0,        // standard output
  ExecuteLog = 1,     // the run: settings, input list, banners, summaries
  DesignateLog = 2,   // pass 1
  VerifyLog = 3,      // pass 2
  ProEStdOutLog = 4,  // copies of the CAD system's std.out
  ProEStdErrLog = 5,  // copies of the CAD system's std.err
};

// The prefix of a line: "FATAL ERROR: ", "ERROR: ", "WARNING: "; any other value none.
enum LogLevel : int {
  FatalError = 0,
  Error = 1,
  Warning = 2,
  Info = 3,
};

// Creates or truncates the five log files named by section "Tambrel Options" of the
// settings file at iniPath (keys execute.log, designate.log, verify.log, std.out.log,
// std.err.log; each defaults to its own key as file name, relative to the working
// directory). A file that cannot be created stays closed: its lines go to the console
// behind the fallback text. A line that cannot be written to an open log file (a full
// disk) is said once on the console, naming the file and the reason. Always true.
bool initLogFiles(const std::string& iniPath);
// The settings key of a log file's target ("execute.log" ... "std.err.log"); empty for
// the console and unknown targets.
std::string_view logFileKey(int target);
// The file that the settings at iniPath name for a log file's target, as initLogFiles
// opens it; empty for the console and unknown targets.
std::string logFileName(int target, const std::string& iniPath);
// Closes the execute, designate and verify logs; the two CAD output logs stay open until
// the process ends.
void closeLogFiles();

// Called with every message logMessage writes to a log file (the console's copies are
// left out): its target, level and text. One at a time; null for none.
using LogObserver = void (*)(int target, int level, std::string_view text);
void setLogObserver(LogObserver observer);

// Writes module + "." (when not empty), function + "..." (when not empty) (both left out
// on the console), the level's prefix and text, as one line. What writeLogLine returned.
bool logMessage(int target, std::string_view module, std::string_view function, std::string_view text,
                int level);
// Writes text unchanged as one line and flushes it. A log file that is not open, or an
// unknown target, gets "Unable to write message to logging file: " + text on standard
// output instead, and false. A line that its open file does not take returns false too
// (said once on the console, see initLogFiles).
bool writeLogLine(int target, std::string_view text);
void logBlankLine(int target);
// logMessage to target, then the same to the console: how most messages are reported.
void logToBoth(int target, std::string_view module, std::string_view function, std::string_view text, int level);
// The same, with a blank console line before the console's copy, so that a step stands
// out on the console.
void announceToBoth(int target, std::string_view module, std::string_view function, std::string_view text,
                    int level);
// A line of 51 asterisks.
void printStarLine(int target);

}  // namespace tambrel
