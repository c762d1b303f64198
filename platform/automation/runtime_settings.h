// Where the runtime keeps its state, and its time limits. Each can be set through the
// environment, so that tests and installations can use private places:
//   AUTOMATION_REGISTRY     the registry file
//                           (default $XDG_CONFIG_HOME/automation/registry, else
//                           $HOME/.config/automation/registry)
//   AUTOMATION_RUNTIME_DIR  the directory of endpoints and class links, mode 0700
//                           (default $XDG_RUNTIME_DIR/automation, else
//                           $TMPDIR/automation-<uid>, else /tmp/automation-<uid>)
//   AUTOMATION_LOG_DIR      where the standard output and error of each server that
//                           activation starts are written, one file per server
//                           (default: "logs" in the runtime directory)
//   AUTOMATION_ACTIVATION_TIMEOUT_MS  how long activation may take in all, from the
//                           first request to a running server to the class object of a
//                           started one (default 30000)
//   AUTOMATION_CONNECT_TIMEOUT_MS  how long a connection to a busy endpoint is tried
//                           before the call fails (default 5000)
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

#include "platform/automation/guid.h"
#include "platform/automation/hresult.h"

namespace automation {

std::string registryPath();
// Creates the runtime directory when missing; refuses one that is not a directory
// owned by this user and closed to others (E_ACCESSDENIED), and then says on standard
// error, once per process, which directory was refused and why.
HRESULT runtimeDirectory(std::string& path);
// The directory for the logs of started servers, created (mode 0700) when missing.
HRESULT logDirectory(std::string& path);
int activationTimeoutMs();
int connectTimeoutMs();

// What lives in the runtime directory: each process's endpoint socket "p<pid>.sock", and
// for each published class a link "{CLSID}.class" to the endpoint of its server.
std::string endpointPath(const std::string& dir, pid_t pid);
// The process id in an endpoint's file name; 0 for any other name.
pid_t endpointOwner(std::string_view fileName);
std::string classLinkPath(const std::string& dir, const CLSID& clsid);

// Set for a server that activation starts: the descriptor through which it announces
// each class it publishes.
inline constexpr const char* kReadyFdVariable = "AUTOMATION_READY_FD";

}  // namespace automation
