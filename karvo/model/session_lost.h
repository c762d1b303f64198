// The failure that ends a model operation when the CAD process is gone.
#pragma once

#include <stdexcept>

namespace karvo {

// The CAD process stopped answering in the middle of a model operation.
class SessionLost : public std::runtime_error {
 public:
  SessionLost() : std::runtime_error("the connection to the CAD session is lost") {}
};

}  // namespace karvo
