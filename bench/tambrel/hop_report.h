// The table of cross-process calls per model of a traced run, hop by hop.
#pragma once

#include "bench/tambrel/chain_trace.h"

namespace bench {

// Prints, for each sender and receiver that exchanged calls, the calls per model (the
// models phase divided by models) and the calls of the start and the end together.
// Runtime hops count requests (each waits for its reply) and, apart, releases (one
// way); the kit's hop to the CAD stand-in counts its frames, each a request. Replies
// are not listed: each answers one request. Returns the round trips per model over
// every hop.
double printHops(const TracedRun& run, int models);

}  // namespace bench
