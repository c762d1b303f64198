#pragma once

#include <cstddef>

namespace bench {

// Size of a ping-pong message: about what a small kit request takes.
inline constexpr std::size_t kMessageSize = 32;

}  // namespace bench
