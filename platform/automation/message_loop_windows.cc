// The apartment's loop on the platform's COM: incoming calls arrive as window messages
// to the apartment's hidden window and run when they are dispatched.
#include <vector>

#include "platform/automation/message_loop.h"

namespace automation {

bool pumpApartment(int timeoutMs) {
  const DWORD wait = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
  if (MsgWaitForMultipleObjectsEx(0, nullptr, wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE) != WAIT_OBJECT_0) return false;
  bool did = false;
  std::vector<MSG> posted;  // thread messages wait for GetMessageA
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.hwnd == nullptr) {
      posted.push_back(msg);
      continue;
    }
    DispatchMessageA(&msg);
    did = true;
  }
  for (const MSG& m : posted) PostThreadMessageA(GetCurrentThreadId(), m.message, m.wParam, m.lParam);
  return did;
}

std::size_t exportedObjects() { return 0; }

}  // namespace automation
