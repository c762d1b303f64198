// Giving a file another name and taking a name away: the steps that put a completely
// written file in place of another, or beside it.
#pragma once

#include <string>

#include "platform/system/system_error.h"

namespace ktsys {

// Gives the file at from the name to, in one step: whoever opens to finds the old file
// or the new one, never neither. Whatever had the name to is replaced; a link there is
// replaced itself, not followed. Both names must be on one file system. Windows: a file
// with the read-only mark at to is not replaced.
SystemError replaceFile(const std::string& from, const std::string& to);

// Gives the file at from the name to unless something has that name already (a link to
// nothing included); then it fails, and both stay as they were.
SystemError renameWithoutReplacing(const std::string& from, const std::string& to);

// Takes the name path away; a link there is removed itself, not what it names.
SystemError removeFile(const std::string& path);

}  // namespace ktsys
