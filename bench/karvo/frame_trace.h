// Counts the frames a process sends, by the process at the other end, from a
// system-call trace (strace) taken around one call.
//
// karvo's counters of its round trips are not reachable from outside it, and
// /proc/<pid>/io cannot stand in for them: its syscr/syscw count read(2) and
// write(2) but not send(2) and recv(2), which the runtime and the kit use. The
// trace records every byte each send carries, so frames are counted exactly
// however the kernel or the sender groups them. Tracing slows the process down:
// the benchmark counts on a cycle of its own, never on a timed one.
#pragma once

#include <map>
#include <string>
#include <sys/types.h>

namespace bench {

// Frames sent on the connections to one peer. Both protocols start a frame with a
// little-endian u32 length of what follows it; the automation runtime's frames go on
// with a version byte and a kind byte.
struct SentFrames {
  long frames = 0;    // every frame (on the kit's connection, each is a request)
  long requests = 0;  // automation requests: each waits for its reply, a round trip
  long replies = 0;   // automation replies: answers to the peer's requests
  long releases = 0;  // automation releases of references: one way, nothing waits
};

// A running strace attached to one process; detached when stopped or destroyed.
class FrameTrace {
 public:
  FrameTrace() = default;
  FrameTrace(const FrameTrace&) = delete;
  FrameTrace& operator=(const FrameTrace&) = delete;
  ~FrameTrace() { stop(); }

  // Attaches strace to every thread of pid, recording the sends into file (strace's
  // own messages go to file.err). Returns once the process is traced; false when strace
  // is missing or may not attach.
  bool start(pid_t pid, const std::string& file);
  // Detaches and waits for strace; the file is complete afterwards.
  void stop();

 private:
  pid_t strace_ = 0;
};

// The frames of a trace file, by the name peerOf gives the inode of the receiving
// socket; sockets of no known peer count under "other".
std::map<std::string, SentFrames> framesByPeer(const std::string& file,
                                               const std::map<unsigned long, std::string>& peerOf);

}  // namespace bench
