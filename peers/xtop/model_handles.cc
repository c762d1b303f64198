/*
 * Hands out 32-bit handles: a per-process base drawn once from the process seed's high half, and
 * successors that wrap around while skipping zero.
 */
#include "peers/xtop/model_handles.h"

#include "common/process_seed.h"

namespace xtop {
namespace {

std::uint32_t drawBase() {
  const auto base = static_cast<std::uint32_t>(common::processSeed() >> 32);
  return base == 0 ? handleAfter(base) : base;
}

}  // namespace

std::uint32_t processHandleBase() {
  static const std::uint32_t base = drawBase();
  return base;
}

std::uint32_t handleAfter(std::uint32_t handle) {
  ++handle;
  return handle == 0 ? 1 : handle;
}

}  // namespace xtop
