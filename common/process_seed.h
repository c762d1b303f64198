// A 64-bit value drawn once per call, different in every process: what a process starts
// its own sequence of handles or tokens from, so that those of two processes (an earlier
// server and the one that replaced it) practically never meet.
#pragma once

#include <cstdint>

namespace common {

// Mixes the process id, both clocks and, where there is one, the system's entropy source.
std::uint64_t processSeed();

}  // namespace common
