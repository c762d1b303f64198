// The kit's end of the link to a CAD process it starts: how the process is told
// where to connect, and how its connection is taken (launch_contract.h).
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "platform/system/process.h"
#include "platform/system/system_error.h"
#include "platform/toolkit/connection.h"

namespace toolkit {

// How often a link that waits for its CAD process asks whether it still starts.
inline constexpr std::chrono::milliseconds kLinkCheckInterval{50};
// Windows: connections that have not yet shown the secret, at most; a further
// one makes the oldest of them be closed.
inline constexpr std::size_t kMaxPendingConnections = 8;

// One link for one start of a CAD process.
class KitLink {
 public:
  KitLink() = default;
  KitLink(const KitLink&) = delete;
  KitLink& operator=(const KitLink&) = delete;
  // Gives up whatever the link still holds (listening socket, connections not taken).
  virtual ~KitLink() = default;

  // Starts the CAD process as `request` says, with what it needs to reach this
  // link added to it (environment entries of the new process only, and on POSIX
  // the descriptor it inherits). Call once. The caller owns the new process, as
  // with ProcessControl::launch.
  virtual ktsys::SystemError launch(ktsys::ProcessControl& processes, ktsys::LaunchRequest request,
                                    ktsys::ProcessId& pid) = 0;

  // The CAD process's connection, or null when it has not connected by
  // `deadline`, or `stillStarting` answered false first (it is asked at least
  // every kLinkCheckInterval while the link waits). REQUIRES: launch succeeded;
  // call once. POSIX: the connection exists from the start, so this returns at
  // once; a process that ends or stays silent shows when its first message is
  // read.
  virtual std::unique_ptr<Connection> accept(Connection::Deadline deadline,
                                             const std::function<bool()>& stillStarting) = 0;
};

// A new link, or null when the platform cannot make one; `error` then says why.
std::unique_ptr<KitLink> openKitLink(ktsys::SystemError& error);

}  // namespace toolkit
