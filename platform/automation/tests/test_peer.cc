// The test peer server: `automation_test_peer [-Embedding] [-never-register]
// [-spawn-child FILE] [-max-fds N]`. With -never-register it starts but never publishes
// its class; -spawn-child first starts a process of its own that sleeps, and writes that
// process's id to FILE; -max-fds lowers its descriptor limit to N. It says on standard
// error that it started, and ends after a while without any object held by a client.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator keeps the heap; it tells what is in use (not every
// compiler ships the header that declares this).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

#include "platform/automation/activation.h"
#include "platform/automation/apartment.h"
#include "platform/automation/class_factory.h"
#include "platform/automation/object.h"
#include "platform/automation/tests/test_peer_interface.h"

namespace {

constexpr auto kIdleLimit = std::chrono::seconds(20);

class TestPeer final : public automation::Implements<ITestPeer> {
 public:
  HRESULT FillMember(ICoCADMember* member, BSTR name, LONG type) override {
    if (!member) return E_POINTER;
    HRESULT hr = member->SetName(name);
    return SUCCEEDED(hr) ? member->SetType(type) : hr;
  }
  HRESULT Keep(ICoCADMember* member) override {
    kept_ = automation::ComPtr<ICoCADMember>(member);
    return S_OK;
  }
  HRESULT Drop() override {
    kept_.reset();
    return S_OK;
  }
  HRESULT ReadKeptName(BSTR* name) override { return kept_ ? kept_->GetName(name) : E_UNEXPECTED; }
  HRESULT CallBack(IPeerCallback* callback, LONG depth, LONG* result) override {
    return callback ? callback->Ping(depth, result) : E_POINTER;
  }
  HRESULT ProcessId(LONG* pid) override {
    *pid = static_cast<LONG>(getpid());
    return S_OK;
  }
  HRESULT ExportCount(LONG* count) override {
    *count = static_cast<LONG>(automation::Apartment::current()->exports().size());
    return S_OK;
  }
  HRESULT Echo(BSTR text, BSTR* echoed) override {
    *echoed = text ? SysAllocStringLen(text, SysStringLen(text)) : nullptr;
    return S_OK;
  }
  HRESULT CallerId(LONG* pid) override {
    *pid = automation::Apartment::current()->callerProcessId();
    return S_OK;
  }
  HRESULT HeapInUse(LONG* bytes) override {
#if defined(__SANITIZE_ADDRESS__)
    const std::size_t used = __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 heap = mallinfo2();
    const std::size_t used = heap.uordblks + heap.hblkhd;  // small blocks, and large ones mapped apart
#endif
    *bytes = static_cast<LONG>(std::min<std::size_t>(used, 0x7fffffff));
    return S_OK;
  }

 private:
  automation::ComPtr<ICoCADMember> kept_;
};

}  // namespace

// Starts a process that sleeps, as a server might start helpers of its own.
void spawnSleeper(const char* pidFile) {
  const pid_t child = fork();
  if (child == 0) {
    std::this_thread::sleep_for(std::chrono::minutes(10));
    _exit(0);
  }
  std::ofstream(pidFile) << child << "\n";
}

int main(int argc, char** argv) {
  std::fprintf(stderr, "automation_test_peer %d: started\n", static_cast<int>(getpid()));
  bool neverRegister = false;
  for (int i = 1; i < argc; ++i) {
    neverRegister |= std::strcmp(argv[i], "-never-register") == 0;
    if (std::strcmp(argv[i], "-spawn-child") == 0 && i + 1 < argc) spawnSleeper(argv[++i]);
    if (std::strcmp(argv[i], "-max-fds") == 0 && i + 1 < argc) {
      const rlim_t limit = std::strtoul(argv[++i], nullptr, 10);
      const rlimit fds{limit, limit};
      setrlimit(RLIMIT_NOFILE, &fds);
    }
  }
  if (neverRegister) {
    std::this_thread::sleep_for(std::chrono::minutes(10));
    return 0;
  }
  CoInitialize(nullptr);
  auto factory = automation::make<automation::ClassFactory>(&automation::createObject<TestPeer>);
  DWORD cookie = 0;
  if (FAILED(CoRegisterClassObject(CLSID_TestPeer, factory.get(), CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie)))
    return 1;
  auto& apartment = *automation::Apartment::current();
  auto lastBusy = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - lastBusy < kIdleLimit) {
    apartment.pump(200);
    if (apartment.exports().size() > 0) lastBusy = std::chrono::steady_clock::now();
  }
  CoRevokeClassObject(cookie);
  CoUninitialize();
  return 0;
}
