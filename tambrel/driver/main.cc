// tambrel [file list]: run from the installation directory, which holds tambrel.ini.
#include <csignal>

#include "tambrel/driver/batch_run.h"

int main(int argc, char** argv) {
  // A console that went away must not end a run that is saving models.
  std::signal(SIGPIPE, SIG_IGN);
  return tambrel::runTambrel(argc, argv);
}
