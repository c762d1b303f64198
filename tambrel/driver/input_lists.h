// The lists a run works on: the model files of the file list, resolved to their newest
// iteration, and the parameter names (and values) to add and to designate.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tambrel/driver/file_list_input.h"
#include "tambrel/driver/run_report.h"

namespace tambrel {

// The longest line of a parameter list, in characters; a longer line gives its first
// kMaxParameterLineLength characters and ends the reading.
inline constexpr std::size_t kMaxParameterLineLength = 8191;

// Appends the readable model files of `source` (null: nothing) to `files`, in the list's
// order, each resolved to its newest iteration unless useExplicitIteration. Logs every
// entry's fate to the execute log; unreadable files are skipped. entries (when given)
// gets every non-empty entry as listed, with the file it names and whether it is read.
void getInputFiles(const FileListInput* source, std::vector<std::string>& files, bool useExplicitIteration,
                   std::vector<runreport::Entry>* entries = nullptr);

// Appends name/value pairs of the addition list at `path` ("NAME, value": the name
// trimmed and upper-cased, the value trimmed; a line without a comma is a name with the
// empty value). An unreadable file leaves both lists as they were.
void getParamsAndValuesToAdd(const std::string& path, std::vector<std::string>& names,
                             std::vector<std::string>& values);
// Appends the names of the designation list at `path`, trimmed and upper-cased.
void getParamsForDesignation(const std::string& path, std::vector<std::string>& names);

}  // namespace tambrel
