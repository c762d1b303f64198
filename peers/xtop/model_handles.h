// Model handles: the numbers by which the kit names the models of a session.
// A process hands them out in sequence from a base of its own, so that a
// handle a client kept from an earlier process (before a restart of its
// session) names nothing in the new one instead of another model.
#pragma once

#include <cstdint>

namespace xtop {

// This process's first handle: the same on every call, never 0, and unlikely
// to be near the handles of any other process of the machine, earlier ones
// included (it is drawn at random, mixed with the process id and the time).
std::uint32_t processHandleBase();

// The handle that follows `handle`; after the largest value it wraps around,
// past 0 (which names no model).
std::uint32_t handleAfter(std::uint32_t handle);

}  // namespace xtop
