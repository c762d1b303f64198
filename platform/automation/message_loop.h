// Thread messages and the message loop of an apartment thread. Incoming calls are
// dispatched inside the loop; GetMessageA hands out only posted messages and answers
// false for the quit message.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/automation/hresult.h"

namespace automation {

// Runs what is ready on the calling thread's apartment (incoming calls, replies),
// waiting up to timeoutMs (-1: no limit) for something to do; tells whether anything
// was done. Posted thread messages stay queued for GetMessageA.
bool pumpApartment(int timeoutMs);
// How many of this process's objects other processes hold references to through the
// runtime's own bookkeeping. 0 where the platform keeps those references on the objects
// themselves (Windows): there a server counts its live objects instead.
std::size_t exportedObjects();

}  // namespace automation

#if defined(_WIN32)
#include "platform/automation/windows/com_headers.h"  // MSG, GetMessageA, PostThreadMessageA
#else
using DWORD = std::uint32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using MSGID = std::uint32_t;

inline constexpr MSGID WM_QUIT = 0x0012;

struct MSG {
  MSGID message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

namespace automation {

// What a thread's loop drives. pump runs what is ready (incoming calls, replies,
// accepted connections), waiting up to timeoutMs (-1: no limit) for something to do,
// and tells whether anything was done. getMessage pumps until a posted message arrives.
class MessageLoop {
 public:
  virtual ~MessageLoop() = default;
  virtual bool pump(int timeoutMs) = 0;
  virtual bool getMessage(MSG& message) = 0;
};

}  // namespace automation

// The calling thread's id, as PostThreadMessageA takes it.
DWORD GetCurrentThreadId();
// Waits for the next posted message of the calling thread's apartment, running incoming
// calls meanwhile. Returns false for WM_QUIT (and when the thread has no apartment).
BOOL GetMessageA(MSG* message, void* window, MSGID filterMin, MSGID filterMax);
// Posted messages carry no window; there is nothing to dispatch them to.
void DispatchMessageA(const MSG* message);
// Queues a message for the apartment of threadId; false when that thread has none.
BOOL PostThreadMessageA(DWORD threadId, MSGID message, WPARAM wParam, LPARAM lParam);
// Queues WM_QUIT for the calling thread.
void PostQuitMessage(int exitCode);
#endif
