// The cross-process frames of a whole tambrel run, by sender and receiver: tambrel runs
// under strace -f, which follows every process it starts and every process those start
// (genericcad, karvo, the watchdog, cadobjects, the CAD processes), and records each
// send with the socket inodes of both ends and each process's name. The inode of the
// receiving end names the receiver: the process in whose own calls that inode is the
// local end. tambrel's console lines split the run into three phases: before the first
// model, the models, and after the last. Tracing slows every process down: a traced run
// is never a timed one.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "bench/karvo/frame_trace.h"
#include "bench/tambrel/chain_sandbox.h"
#include "bench/tambrel/tambrel_installation.h"

namespace bench {

// Frames by (sender, receiver) process name.
using HopFrames = std::map<std::pair<std::string, std::string>, SentFrames>;

struct TracedRun {
  HopFrames start;   // from the launch to the first model
  HopFrames models;  // from the first model to the end of the last
  HopFrames end;     // from there to the end of every process
};

// Text in tambrel's console that starts the models (the first line holding first) and
// ends them (the first line holding last).
struct ModelMarks {
  std::string first;
  std::string last;
};

// Runs tambrel in the installation under strace, to the end of every process it started
// (servers that would linger are ended once tambrel has). Nothing when strace is missing
// or may not trace.
std::optional<TracedRun> traceTambrel(const TambrelInstallation& installation, ChainSandbox& chain,
                                      const ModelMarks& marks);

}  // namespace bench
