// Whether the run has been asked to stop from outside (the user's interrupt, a stop
// request of the system or a scheduler: ktsys::stopRequest). The run looks between
// models, before each pass and while it waits for the CAD system; it then ends the CAD
// system it started, removes its temporary files and ends with its failure status.
#pragma once

namespace tambrel {

// True once a stop request has come. The first call that finds one reports it, at
// FatalError, to the execute log and the console: "Interrupted by signal N; ...".
// REQUIRES: the log files are open (initLogFiles).
bool stopRequested();

}  // namespace tambrel
