// The table of where the time of a stretch of models went: each process's CPU time per
// model with its kernel share, the pinned core's other work, and its idle time.
#pragma once

#include "bench/tambrel/chain_cpu.h"

namespace bench {

// Prints the difference of two snapshots, divided by the models between them.
void printCpuShares(const CpuSnapshot& first, const CpuSnapshot& last, int models);

}  // namespace bench
