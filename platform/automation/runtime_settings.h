// Where the runtime keeps its state, and its time limits. Each can be set through the
// environment, so that tests and installations can use private places:
//   AUTOMATION_REGISTRY     the registry file
//                           (default $XDG_CONFIG_HOME/automation/registry, else
//                           $HOME/.config/automation/registry)
//   AUTOMATION_RUNTIME_DIR  the directory of endpoints and class links, mode 0700
//                           (default $XDG_RUNTIME_DIR/automation, else
//                           /tmp/automation-<uid>)
//   AUTOMATION_ACTIVATION_TIMEOUT_MS  how long activation waits for a started server
//                           to offer its class object (default 30000)
#pragma once

#include <string>

#include "platform/automation/hresult.h"

namespace automation {

std::string registryPath();
// Creates the runtime directory when missing; refuses one that is not a directory
// owned by this user and closed to others.
HRESULT runtimeDirectory(std::string& path);
int activationTimeoutMs();

}  // namespace automation
