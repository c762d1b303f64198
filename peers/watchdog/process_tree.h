// The processes the watchdog watches and ends, through the system layer's process tree.
#pragma once

#include "platform/system/process_tree.h"

namespace watchdog {

using ktsys::LookupError;
using ktsys::PinnedProcess;
using ktsys::ProcessFacts;
using ktsys::ProcessId;
using ktsys::ProcessTree;
using ktsys::UserId;

}  // namespace watchdog
