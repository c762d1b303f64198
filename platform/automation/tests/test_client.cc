// A second client for cross-process tests: `automation_test_client pid|hold|echo|members N`.
//   pid         activates the test peer, prints the peer's process id and ends
//   echo        activates the test peer, prints what its Echo answers to "hello" and ends
//   hold        the same, then keeps its references until it is killed
//   members N   creates N member objects, prints "ready" and keeps them until killed
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "karvo/interfaces/class_ids.h"
#include "platform/automation/activation.h"
#include "platform/automation/tests/test_peer_interface.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  CoInitialize(nullptr);
  if (std::strcmp(argv[1], "members") == 0) {
    std::vector<automation::ComPtr<ICoCADMember>> members(argc > 2 ? std::atoi(argv[2]) : 1);
    for (auto& m : members)
      if (FAILED(CoCreateInstance(karvo::CLSID_CoCADMember, nullptr, CLSCTX_LOCAL_SERVER, ICoCADMember::iid, m.putVoid())))
        return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    pause();
    return 0;
  }
  automation::ComPtr<ITestPeer> peer;
  HRESULT hr = CoCreateInstance(CLSID_TestPeer, nullptr, CLSCTX_LOCAL_SERVER, ITestPeer::iid, peer.putVoid());
  if (SUCCEEDED(hr) && std::strcmp(argv[1], "echo") == 0) {
    automation::Bstr echoed;
    hr = peer->Echo(automation::Bstr(u"hello").get(), echoed.out());
    if (SUCCEEDED(hr)) {
      std::printf("%s\n", echoed.str() == u"hello" ? "hello" : "wrong answer");
      return 0;
    }
  }
  LONG pid = 0;
  if (SUCCEEDED(hr)) hr = peer->ProcessId(&pid);
  if (FAILED(hr)) {
    std::printf("error %08X\n", static_cast<unsigned>(hr));
    return 1;
  }
  std::printf("%d\n", pid);
  std::fflush(stdout);
  if (std::strcmp(argv[1], "hold") == 0) pause();
  peer.reset();
  CoUninitialize();
  return 0;
}
