// The round trips each adapter method needs for its work, with the reason, and the
// report that sets them beside the counted ones.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "bench/karvo/frame_trace.h"

namespace bench {

// Open, GetAttributes, GetChildren, Erase, Close, in this order.
inline constexpr int kMethodCount = 5;
inline constexpr int kGetChildren = 2;

struct RoundTrips {
  long client = 0;      // the client's calls to karvo
  long xtop = 0;        // karvo's kit requests to the CAD stand-in
  long cadobjects = 0;  // karvo's calls on the client's member and list objects
  long watchdog = 0;    // karvo's operations reported to the watchdog
  std::string reason;
};

class RoundTripGoals {
 public:
  // For the benchmark's models: an assembly of components parts, each model with
  // parameters parameters.
  RoundTripGoals(long components, long parameters);
  const RoundTrips& of(int method) const { return needed_[method]; }

 private:
  std::vector<RoundTrips> needed_;
};

// The round trips karvo took part in, from the frames it sent: the replies to the
// client, the requests to the others.
RoundTrips counted(const std::map<std::string, SentFrames>& frames);
long total(const std::map<std::string, SentFrames>& frames);

void printRoundTrips(const char* method, const std::map<std::string, SentFrames>& frames, const RoundTrips& needed);

}  // namespace bench
