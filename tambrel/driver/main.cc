// tambrel [file list]: run from the installation directory, which holds tambrel.ini.
#include "platform/system/broken_pipe.h"
#include "platform/system/interrupt.h"
#include "tambrel/driver/batch_run.h"

namespace {

// The failure status of a run (-1) as the system reports it.
constexpr int kFailureStatus = 255;

}  // namespace

int main(int argc, char** argv) {
  // A console that went away must not end a run that is saving models.
  ktsys::ignoreBrokenPipes();
  // An interrupt or a stop request ends the run in order, between models or while it
  // waits for the CAD system; a second one ends it at once.
  ktsys::catchStopRequests(kFailureStatus);
  return tambrel::runTambrel(argc, argv);
}
