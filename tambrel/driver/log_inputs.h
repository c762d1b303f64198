// Log settings checked against the run's inputs before any log is opened: opening a log
// empties its file, so a log that names tambrel.ini, a list or a trail template would
// destroy that input before it is read.
#pragma once

#include <optional>
#include <string>

namespace tambrel {

struct LogOverInput {
  std::string key;      // the log setting, "execute.log" ... "std.err.log"
  std::string logFile;  // the file the setting names
  std::string what;     // what the input is, e.g. "the settings file"
  std::string input;    // the input as named
};

// The first log setting of the settings file at iniPath that names an existing input:
// the settings file itself, the file list (listArgument when not empty, else the
// files.list setting), the parameters.file and new.parameters.file lists, or a trail
// template of any version. A file counts as the same when it is the same file on disk
// (links and other spellings of its path included).
std::optional<LogOverInput> logOverAnInput(const std::string& iniPath, const std::string& listArgument);

// Why the run could not write an output file of its own (the run report, the list of
// failed files) at path without harm: a directory or other non-regular file there, a
// file or directory it may not write, or an input or log file of the run under another
// name. None when it can. listFile: the file list of the run; with replacesList, the
// output may be that list, which is read whole before the run and replaced whole after
// it (the list of failed files given as the file list: the rerun writes what still fails).
std::optional<std::string> outputProblem(const std::string& path, const std::string& iniPath,
                                         const std::string& listFile, bool replacesList = false);
// Whether two names are the same file: the same file on disk, or for a file not there
// yet, the same path once made absolute and normal.
bool sameFile(const std::string& a, const std::string& b);

}  // namespace tambrel
