// Unix-socket primitives of the runtime. Every connection is checked to come from a
// process of the same user; everything else is refused.
#pragma once

#include <string>

#include "platform/automation/hresult.h"

namespace automation {

// Longest socket path the platform accepts (sun_path less its terminating NUL).
std::size_t maxSocketPathLength();

// Binds and listens on path (replacing a stale file there). Returns the descriptor
// (non-blocking, close-on-exec) or -1 with hr set.
int listenUnix(const std::string& path, HRESULT& hr);

// Connects to path without waiting and checks that the peer runs as this user. Returns
// the descriptor (non-blocking, close-on-exec) or -1 with hr set: RPC_S_SERVER_UNAVAILABLE
// when nothing listens there, RPC_E_SERVERCALL_RETRYLATER when the listener's queue is
// full (try again later), E_ACCESSDENIED for a peer of another user.
int connectUnix(const std::string& path, HRESULT& hr);

// Accepts one pending connection from a peer of this user. Returns -1 when none is
// pending or the peer was refused (its connection is closed); then exhausted tells
// whether accepting failed for want of descriptors or memory.
int acceptPeer(int listenFd, bool& exhausted);

// True when the peer of a connected socket runs as this user.
bool peerIsSameUser(int fd);

}  // namespace automation
