// Starting a local server for activation: in a process group of its own, in "/", with
// standard input from /dev/null, "-Embedding" after its path, and a socket through which
// it says it published a class. Its standard output and error go to a log file of its
// own, "<program>.<pid>.log" in the log directory (runtime_settings.h), so that the
// client's output is never held open by a server that outlives it; a log the server
// left empty is removed when it ends. A thread of the client reaps it when it ends.
#pragma once

#include <string>
#include <sys/types.h>

#include "platform/automation/hresult.h"

namespace automation {

struct LaunchedServer {
  pid_t pid = -1;
  int readyFd = -1;  // readable when the server published a class object; end of stream when it died
  std::string logFile;  // where its output goes; empty when no log could be made
};

// Splits a LocalServer32 value into program and arguments: a value in double quotes is
// the program (arguments may follow); otherwise the whole value is the program path.
HRESULT launchServer(const std::string& localServer, LaunchedServer& launched);

}  // namespace automation
