/*
 * Implements the thread-message functions and the loop helpers on top of the calling thread's
 * apartment. A thread without one gets false or zero.
 */
#include "platform/automation/message_loop.h"

#include <sys/syscall.h>
#include <unistd.h>

#include "platform/automation/apartment.h"

using automation::Apartment;

DWORD GetCurrentThreadId() { return static_cast<DWORD>(syscall(SYS_gettid)); }

// The window and filter arguments are ignored; every posted message is returned.
BOOL GetMessageA(MSG* message, void*, MSGID, MSGID) {
  Apartment* apartment = Apartment::current();
  if (!apartment || !message) return 0;
  return apartment->getMessage(*message) ? 1 : 0;
}

void DispatchMessageA(const MSG*) {}

BOOL PostThreadMessageA(DWORD threadId, MSGID message, WPARAM wParam, LPARAM lParam) {
  return Apartment::postMessage(threadId, MSG{message, wParam, lParam}) ? 1 : 0;
}

void PostQuitMessage(int exitCode) {
  // The exit code travels in wParam, and GetMessageA returns false once it reaches this WM_QUIT.
  PostThreadMessageA(GetCurrentThreadId(), WM_QUIT, static_cast<WPARAM>(exitCode), 0);
}

namespace automation {

bool pumpApartment(int timeoutMs) {
  Apartment* apartment = Apartment::current();
  return apartment && apartment->pump(timeoutMs);
}

std::size_t exportedObjects() {
  Apartment* apartment = Apartment::current();
  return apartment ? apartment->exports().size() : 0;
}

}  // namespace automation
