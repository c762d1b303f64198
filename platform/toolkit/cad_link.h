// The CAD process's end of the link, for a process the kit started
// (launch_contract.h).
#pragma once

#include <memory>
#include <string>

#include "platform/toolkit/connection.h"

namespace toolkit {

// Reads the link's environment variables, removes them from this process's
// environment (so that nothing it starts inherits them), and reaches the kit
// with them. Returns the connection, ready for the Hello message; null when the
// variables are not there (`error` empty: not started by the kit) or do not
// lead to the kit (`error` says why, without the secret).
std::unique_ptr<Connection> connectToKit(std::string& error);

}  // namespace toolkit
