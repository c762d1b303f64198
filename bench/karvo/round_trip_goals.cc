/*
 * Holds the round trips each of the five adapter methods should need, and compares them with
 * counts taken from the frames karvo sent, keyed by peer name. counted reads a different counter
 * for each peer: replies for "client", all frames for "xtop.exe", and requests for "cadobjects"
 * and "watchdog". total adds the requests to "other" on top. printRoundTrips prints one line per
 * method and marks it ok only when every count is at most its goal and no unknown peer was
 * reached.
 */
#include "bench/karvo/round_trip_goals.h"

#include <cstdio>

namespace bench {
namespace {

// A member object carries 13 properties from a model record, set one call each; an
// interface pointer a client hands in costs karvo one call to take its own reference.
constexpr long kMemberProperties = 13;
constexpr long kTakeReference = 1;
// One watchdog operation: its begin and its end.
constexpr long kOperation = 2;

// A peer absent from the map counts zero.
long requestsTo(const std::map<std::string, SentFrames>& frames, const std::string& peer) {
  const auto it = frames.find(peer);
  return it == frames.end() ? 0 : it->second.requests;
}

}  // namespace

// needed_ is indexed in the order kMethodCount lists, and of() does not check the index. For
// GetAttributes with parameters = 10, xtop is 1+4+2+1+3+10 = 21, cadobjects is 1+4+1+10 = 16 and
// watchdog is 4. For GetChildren with components = 3, xtop is 2+15+2 = 19 and cadobjects is
// 1+2+3×18 = 57.
RoundTripGoals::RoundTripGoals(long components, long parameters) {
  const long keys = 4;  // SP:PART_NR, SP:DOC_NR, SP:PART_NAME, SP:DOC_NAME
  // Path names and model items are made inside karvo's kit and cost no round trip.
  needed_ = {
      {1, 4, kTakeReference + kMemberProperties, kOperation,
       "kit: change to the file's directory, look in session, retrieve, model data; cadobjects: a reference on the "
       "member, one setter per property"},
      {1, 1 + keys + 2 + 1 + 3 + parameters, kTakeReference + keys + 1 + parameters, 2 * kOperation,
       "kit: look up, one look-up per key, look up and view, erase; then directory, retrieve again, one visit page, "
       "one value per parameter; cadobjects: a reference on the list, one Append per attribute (keys, view, "
       "parameters)"},
      {1, 2 + 5 * components + 2, kTakeReference + 2 + components * (kMemberProperties + 4 + 1), kOperation,
       "kit: retrieve, one visit page, per component type/status/model/placed/model data, family table look-up and "
       "check; cadobjects: a reference on the list, class object, one member, then per child 13 properties, "
       "Quantity again from the link, 3 link marks, Add"},
      {1, 2, 0, kOperation, "kit: look the model up in session, erase it"},
      {1, 0, 0, 0, "forgets the current member: nothing to ask anyone"},
  };
}

RoundTrips counted(const std::map<std::string, SentFrames>& frames) {
  RoundTrips trips;
  // Peers that were never seen leave their field at zero.
  if (const auto client = frames.find("client"); client != frames.end()) trips.client = client->second.replies;
  if (const auto xtop = frames.find("xtop.exe"); xtop != frames.end()) trips.xtop = xtop->second.frames;
  trips.cadobjects = requestsTo(frames, "cadobjects");
  trips.watchdog = requestsTo(frames, "watchdog");
  return trips;
}

long total(const std::map<std::string, SentFrames>& frames) {
  const RoundTrips trips = counted(frames);
  // Includes unknown peers, which counted leaves out.
  return trips.client + trips.xtop + trips.cadobjects + trips.watchdog + requestsTo(frames, "other");
}

void printRoundTrips(const char* method, const std::map<std::string, SentFrames>& frames, const RoundTrips& needed) {
  const RoundTrips got = counted(frames);
  long releases = 0;
  // Sums the one-way releases of every peer, the client included. They are printed but play no
  // part in met.
  for (const auto& [peer, sent] : frames) releases += sent.releases;
  const long others = requestsTo(frames, "other");
  // Meeting the goal means no count is above its goal and nothing went to an unknown peer; fewer
  // trips than needed still count as met.
  const bool met = got.client <= needed.client && got.xtop <= needed.xtop && got.cadobjects <= needed.cadobjects &&
                   got.watchdog <= needed.watchdog && others == 0;
  std::printf("karvo %-14s client->karvo %ld (needs %ld) | karvo->xtop.exe %ld (%ld) | karvo->cadobjects %ld (%ld) "
              "| karvo->watchdog %ld (%ld) | one-way releases %ld",
              method, got.client, needed.client, got.xtop, needed.xtop, got.cadobjects, needed.cadobjects,
              got.watchdog, needed.watchdog, releases);
  // Appended only when unknown peers were reached, so the usual line stays the same shape.
  if (others > 0) std::printf(" | to unknown peers %ld", others);
  // The reason goes on an indented second line below the counts.
  std::printf(" %s\n    why: %s\n", met ? "ok" : "MISSED", needed.reason.c_str());
}

}  // namespace bench
