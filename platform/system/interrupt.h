// Requests from outside to stop the program: the user's interrupt (Ctrl-C) and the
// system's or a scheduler's request to end. On POSIX these are SIGINT and SIGTERM; a
// Windows build would take them from a console control handler.
//
// The first request is only noted: a handler may do nothing else safely, and the program
// ends its work in order at a point of its choosing (between two models, while it waits
// for another process). A second request means the user will not wait for that: it ends
// the process at once.
#pragma once

namespace ktsys {

// Installs the handlers for the process. From then on the first stop request is noted
// for stopRequest(); a second one ends the process at once with immediateExitStatus,
// running nothing of the program. Call once, from the main thread, before the work
// that should be interruptible.
void catchStopRequests(int immediateExitStatus);

// The number of the first stop request since catchStopRequests (the signal number
// here), or 0 when none has come. Cheap; may be called as often as a wait loop likes.
int stopRequest();

}  // namespace ktsys
