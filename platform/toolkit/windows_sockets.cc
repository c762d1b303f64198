/*
 * Starts Winsock 2.2 once per process. The function-local static's initializer runs a single time,
 * and every call returns its stored result.
 */
#include "platform/toolkit/windows_sockets.h"

#include <winsock2.h>

namespace toolkit {
namespace {

constexpr WORD kSocketsVersion = MAKEWORD(2, 2);

}  // namespace

bool startWindowsSockets() {
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(kSocketsVersion, &data) == 0;
  }();
  return started;
}

}  // namespace toolkit
