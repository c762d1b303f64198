#include "common/process_seed.h"

#include <unistd.h>

#include <chrono>
#include <exception>
#include <random>

namespace common {
namespace {

// The finaliser of splitmix64: spreads every input bit over the result.
std::uint64_t mix(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

}  // namespace

std::uint64_t processSeed() {
  std::uint64_t seed = static_cast<std::uint64_t>(::getpid());
  seed = mix(seed ^ static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
  seed = mix(seed ^ static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  try {
    std::random_device entropy;
    seed = mix(seed ^ (static_cast<std::uint64_t>(entropy()) << 32 | entropy()));
  } catch (const std::exception&) {
    // No entropy source: the process id and the clocks still tell processes apart.
  }
  return seed;
}

}  // namespace common
