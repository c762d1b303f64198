// The user's directory for temporary files, the place where programs started for a
// batch run keep their work files.
#pragma once

#include <string>

namespace ktsys {

// POSIX: $TMPDIR when it is set and not empty, else "/tmp"; always ending with exactly
// one '/' (a value of "/" stays "/"). Windows: the platform's temporary path (GetTempPathA),
// which ends with '\'. Read anew on every call.
std::string tempPath();

}  // namespace ktsys
