// What the link tests and their CAD process (link_peer.cc) agree on.
#pragma once

#include "platform/toolkit/wire_format.h"

namespace toolkit::testing {

// The peer's second frame: the names of the link's variables it still has.
inline constexpr wire::MessageId kLeftVariablesId = 1;

}  // namespace toolkit::testing
