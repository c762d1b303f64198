// Starting a local server for activation: detached from the client (its own session,
// re-parented away from the client so that nobody needs to reap it), in "/", with
// standard input from /dev/null, "-Embedding" after its path, and a socket through which
// it says it published a class.
#pragma once

#include <string>
#include <sys/types.h>

#include "platform/automation/hresult.h"

namespace automation {

struct LaunchedServer {
  pid_t pid = -1;
  int readyFd = -1;  // readable when the server published a class object; end of stream when it died
};

// Splits a LocalServer32 value into program and arguments: a value in double quotes is
// the program (arguments may follow); otherwise the whole value is the program path.
HRESULT launchServer(const std::string& localServer, LaunchedServer& launched);

}  // namespace automation
