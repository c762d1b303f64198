/*
 * Copies the CAD system's std.out and std.err from a session directory into the two CAD output
 * logs, line by line, and notes each copy or failure in the execute log. collectProEOutput writes
 * the headings and then calls logProEOutput. That runs copyOutputFile once per file, which checks
 * that the file is readable, opens a TextFile and hands it to copyLines. clearProEOutput removes
 * both files, building their paths the same way.
 */
#include "tambrel/driver/proe_output.h"

#include <cstdio>

#include "common/path_separator.h"
#include "tambrel/driver/log.h"
#include "tambrel/driver/text_file.h"

namespace tambrel {

namespace {

constexpr std::string_view kModule = "Tambrel";
constexpr std::string_view kFunction = "logProEOutput";

// Every message carries module "Tambrel" and function "logProEOutput", which gives the execute-log
// prefix the tests expect.
void logExecute(std::string_view text, int level) { logMessage(ExecuteLog, kModule, kFunction, text, level); }

// Writes the lines of the file at path to target, exactly those and nothing else.
void copyLines(TextFile& file, int target) {
  std::string line;
  for (;;) {
    const TextFile::Line read = file.readLine(line, kMaxOutputLineLength);
    // kNone means nothing more was read, so an empty file writes nothing. A last line without a
    // line break is still written before atEnd stops the loop.
    if (read == TextFile::Line::kNone) return;
    writeLogLine(target, line);
    // A line longer than kMaxOutputLineLength comes back cut. Its first part is written and the
    // rest of that file is dropped.
    if (read == TextFile::Line::kCut || file.atEnd()) return;
  }
}

// The output file `name` of directory. A directory that ends with its separator (the
// temporary directory does) gets no second one.
std::string outputFilePath(const std::string& directory, std::string_view name) {
  std::string path = directory;
  // For example, with / as the separator, "s" and "s/" both give "s/std.out".
  if (path.empty() || path.back() != common::kPathSeparator) path += common::kPathSeparator;
  path += name;
  return path;
}

// One of the two files; `kind` is "output" or "error", `name` "std.out" or "std.err".
bool copyOutputFile(const std::string& directory, std::string_view name, std::string_view kind, int target) {
  const std::string path = outputFilePath(directory, name);
  // An unreadable or missing file leaves "No information." and a blank line in its log, and the
  // result is false.
  if (!isReadable(path)) {
    logExecute("Unable to find Pro/E " + std::string(name) + " file (" + path + "), unable to save log.", Warning);
    writeLogLine(target, "No information.");
    logBlankLine(target);
    return false;
  }
  // The announcement comes before the open, so an open failure is logged right after it. In that
  // case the target log gets nothing at all.
  logExecute("Logging Pro/E " + std::string(kind) + " file " + path, Info);
  TextFile file;
  if (!file.open(path)) {
    logExecute("Unable to open " + std::string(name) + " log file, can't save log " + path, Warning);
    return false;
  }
  copyLines(file, target);
  return true;
}

}  // namespace

void collectProEOutput(std::string_view function, const std::string& directory, std::string_view heading) {
  logMessage(ExecuteLog, kModule, function, "Looking for Pro/E output files in " + directory, Info);
  logMessage(ExecuteLog, kModule, function, heading, Info);
  logMessage(ProEStdOutLog, kModule, function, heading, Info);
  printStarLine(ProEStdOutLog);
  logMessage(ProEStdErrLog, kModule, function, heading, Info);
  printStarLine(ProEStdErrLog);
  logProEOutput(directory);
}

void clearProEOutput(const std::string& directory) {
  // The result of std::remove is not checked, so a file that is already gone is simply skipped.
  for (std::string_view name : {"std.out", "std.err"}) std::remove(outputFilePath(directory, name).c_str());
}

bool logProEOutput(const std::string& directory) {
  try {
    // Both results are taken before they are combined, so std.err is copied even when std.out
    // fails. An exception thrown in the first copy skips the second.
    const bool output = copyOutputFile(directory, "std.out", "output", ProEStdOutLog);
    const bool errors = copyOutputFile(directory, "std.err", "error", ProEStdErrLog);
    return output && errors;
  } catch (...) {
    logExecute("Unknown error while trying to log Pro/E output files", Warning);
    return false;
  }
}

}  // namespace tambrel
