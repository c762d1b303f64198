#include "platform/system/broken_pipe.h"

namespace ktsys {

// A write without a reader fails with ERROR_NO_DATA (errno EPIPE in the C runtime);
// no signal ends the process.
void ignoreBrokenPipes() {}

}  // namespace ktsys
