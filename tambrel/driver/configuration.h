// tambrel.ini and the command line: finding the file, filling BatchSettings with the
// settings dump in the execute log, validating the settings and the trail templates,
// and the usage text. Messages go through the log facility (module "Tambrel").
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tambrel/driver/batch_settings.h"

namespace tambrel {

// The settings file: "tambrel.ini" in the working directory and nowhere else.
inline constexpr std::string_view kIniFileName = "tambrel.ini";
// The longest working directory findIniFile accepts, in characters.
inline constexpr std::size_t kMaxWorkingDirectoryLength = 1024;

// Stores the working directory + separator + "tambrel.ini" in `path` and returns true
// when that is a regular file that may be read. Otherwise returns false, with `path`
// empty when nothing is there, or naming what is there but cannot be read as settings
// (a directory, a FIFO, a file without read permission), so that the caller can say so.
bool findIniFile(std::string& path);

// Where the run report and the list of failed files go unless the settings say otherwise:
// the working directory, the installation's.
inline constexpr std::string_view kDefaultReportFile = "report.csv";
inline constexpr std::string_view kDefaultFailedList = "failed.txt";

// Fills `settings` from the file at iniPath and the command line (argc words, the
// program name first), logging every setting to the execute log. Goes through every
// setting also after a fault, then returns false when the command line has a wrong
// number of words or the file list is unreadable.
bool getArgs(int argc, const char* const* argv, BatchSettings& settings, const std::string& iniPath);
// The valid options of an execute.steps text, in order, duplicates kept; each token is
// logged as valid or invalid.
std::vector<std::string> getExecuteSteps(std::string_view text);
// Runs every check and logs each failure; true when all passed.
bool verifyArgs(const BatchSettings& settings);
// True when the run report and the list of failed files (where set) can be written
// without harm: no directory, nothing unwritable, no input or log of the run under
// another name, not the same file; each problem is logged.
bool verifyOutputs(const BatchSettings& settings, const std::string& iniPath);
// True when the trail templates of the selected version are readable in the working
// directory (or the version is unknown); each missing one is logged.
bool verifyTemplates(const BatchSettings& settings);
void printUsage();

}  // namespace tambrel
