// Writing to a pipe or socket whose reader has gone.
#pragma once

namespace ktsys {

// From now on a write to a pipe or socket without a reader fails with an error the
// caller sees, instead of ending the whole process (POSIX: SIGPIPE is ignored). A
// program whose console or reader may go away calls it once at its start. Windows
// never ends a process for that: nothing to do there.
void ignoreBrokenPipes();

}  // namespace ktsys
