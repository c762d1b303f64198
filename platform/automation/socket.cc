/*
 * Wraps Unix stream sockets for the runtime. Listening and connecting first build the address
 * through fillAddress, which rejects paths that do not fit sun_path. Connecting and accepting pass
 * every new socket through peerIsSameUser, which compares the peer's SO_PEERCRED uid with this
 * process's effective uid. Every socket is made non-blocking and close-on-exec when it is created.
 * Failures come back as HRESULTs from hresultFromErrno or as fixed RPC codes.
 */
#include "platform/automation/socket.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace automation {

// One byte of sun_path is kept for the terminating NUL; fillAddress zeroes the struct first, so a
// path of exactly this length still ends in one.
std::size_t maxSocketPathLength() { return sizeof(sockaddr_un{}.sun_path) - 1; }

namespace {

bool fillAddress(const std::string& path, sockaddr_un& addr) {
  if (path.empty() || path.size() > maxSocketPathLength()) return false;
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.data(), path.size());
  return true;
}

}  // namespace

bool peerIsSameUser(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  // A failed query counts as another user, so the caller closes the connection.
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == geteuid();
}

int listenUnix(const std::string& path, HRESULT& hr) {
  sockaddr_un addr;
  if (!fillAddress(path, addr)) {
    hr = E_INVALIDARG;
    return -1;
  }
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    hr = hresultFromErrno(errno);
    return -1;
  }
  // Whatever is at path is removed first, because bind fails with EADDRINUSE on an existing file;
  // the result is ignored, since a missing file is the usual case.
  unlink(path.c_str());
  // bind and listen share one error path, and errno is read before close so that it still
  // describes the call that failed.
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, SOMAXCONN) != 0) {
    hr = hresultFromErrno(errno);
    close(fd);
    return -1;
  }
  hr = S_OK;
  return fd;
}

int connectUnix(const std::string& path, HRESULT& hr) {
  sockaddr_un addr;
  if (!fillAddress(path, addr)) {
    hr = E_INVALIDARG;
    return -1;
  }
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    hr = hresultFromErrno(errno);
    return -1;
  }
  // A Unix socket connects at once or not at all: a listener whose queue is full answers
  // EAGAIN instead of letting the caller wait on it.
  int rc;
  // A signal arriving during connect restarts it; any other error ends the attempt.
  do {
    rc = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    // Any error other than EAGAIN, such as ENOENT for a missing file or ECONNREFUSED for a socket
    // file with no listener, means the server is unavailable.
    hr = errno == EAGAIN ? RPC_E_SERVERCALL_RETRYLATER : RPC_S_SERVER_UNAVAILABLE;
    close(fd);
    return -1;
  }
  // The peer is checked only once the connection stands, and a peer of another user is closed
  // before anything is sent to it.
  if (!peerIsSameUser(fd)) {
    hr = E_ACCESSDENIED;
    close(fd);
    return -1;
  }
  hr = S_OK;
  return fd;
}

int acceptPeer(int listenFd, bool& exhausted) {
  exhausted = false;
  // This loops so that a refused peer is closed and the next pending connection is tried; on a
  // non-blocking listener from listenUnix, an empty queue ends the loop with EAGAIN and exhausted
  // false.
  for (;;) {
    const int fd = accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0 && errno == EINTR) continue;
    if (fd < 0) {
      // These errors mean descriptors or memory ran short, which the caller tells apart from an
      // empty queue or a refused peer.
      exhausted = errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM;
      return -1;
    }
    if (peerIsSameUser(fd)) return fd;
    close(fd);
  }
}

// Only these errno values are told apart; every other one, EEXIST or ENOSPC for example, becomes
// E_FAIL.
HRESULT hresultFromErrno(int error) {
  switch (error) {
    case 0: return S_OK;
    case EACCES:
    case EPERM: return E_ACCESSDENIED;
    case ENOMEM: return E_OUTOFMEMORY;
    case ENOENT: return makeHresult(0x80070002);  // file not found
    case ENOTDIR: return makeHresult(0x80070003);  // path not found
    default: return E_FAIL;
  }
}

}  // namespace automation
