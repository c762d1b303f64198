// cadobjects: the local server of the member, attribute-list and member-list objects.
//
//   cadobjects -RegServer        register the three classes (this executable serves them)
//   cadobjects -UnregServer      remove them again
//   cadobjects [-Embedding] [-linger-ms N]
//                                serve; end N ms (default 5000) after the last object
//                                is released
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include <malloc.h>

#include "karvo/interfaces/class_ids.h"
#include "karvo/interfaces/objects/co_attribute_list.h"
#include "karvo/interfaces/objects/co_cad_member.h"
#include "karvo/interfaces/objects/co_cad_member_list.h"
#include "karvo/interfaces/objects/live_objects.h"
#include "platform/automation/activation.h"
#include "platform/automation/apartment.h"
#include "platform/automation/class_factory.h"
#include "platform/automation/registrar.h"
#include "platform/system/process.h"

namespace {

using karvo::objects::LiveObject;
using Clock = std::chrono::steady_clock;

constexpr int kDefaultLingerMs = 5000;

constexpr int kPumpSliceMs = 200;

constexpr const char* kClassScript = R"(
HKCR
{
  NoRemove CLSID
  {
    ForceRemove {86540627-54A7-41FA-9A14-6B1118DB7B29} = s 'CoCADMember Class'
    {
      LocalServer32 = s '%MODULE%'
    }
    ForceRemove {0D11CDA5-5280-4588-A6B2-433D409F1F3C} = s 'CoAttributeList Class'
    {
      LocalServer32 = s '%MODULE%'
    }
    ForceRemove {2691FEFD-B7CE-415F-B9FA-3FCB796886EA} = s 'CoCADMemberList Class'
    {
      LocalServer32 = s '%MODULE%'
    }
  }
}
)";

int registration(bool registering) {
  automation::RegistryStore store;
  const automation::Replacements replacements{{"MODULE", ktsys::executablePath()}};
  const HRESULT hr = registering ? automation::registerScript(store, kClassScript, replacements)
                                 : automation::unregisterScript(store, kClassScript, replacements);
  return hr;
}

// Serves until no object and no exported reference has been left for the linger time.
int serve(int lingerMs) {
  struct Class {
    CLSID clsid;
    automation::ClassFactory::Creator create;
  };
  const Class classes[] = {
      {karvo::CLSID_CoCADMember, &automation::createObject<karvo::objects::CoCADMember>},
      {karvo::CLSID_CoAttributeList, &automation::createObject<karvo::objects::CoAttributeList>},
      {karvo::CLSID_CoCADMemberList, &automation::createObject<karvo::objects::CoCADMemberList>},
  };
  std::vector<DWORD> cookies;
  for (const auto& c : classes) {
    auto factory = automation::make<automation::ClassFactory>(c.create);
    DWORD cookie = 0;
    if (FAILED(CoRegisterClassObject(c.clsid, factory.get(), CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie))) {
      std::fprintf(stderr, "cadobjects: cannot publish its classes\n");
      return 1;
    }
    cookies.push_back(cookie);
  }
  automation::Apartment& apartment = *automation::Apartment::current();
  auto idleSince = Clock::now();
  bool wasIdle = true;
  for (;;) {
    apartment.pump(kPumpSliceMs);
    const bool idle = LiveObject::count() == 0 && apartment.exports().size() == 0;
    if (idle && !wasIdle) {
      idleSince = Clock::now();
      malloc_trim(0);  // give the memory of released objects back
    }
    wasIdle = idle;
    if (idle && Clock::now() - idleSince >= std::chrono::milliseconds(lingerMs)) break;
  }
  for (DWORD cookie : cookies) CoRevokeClassObject(cookie);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int lingerMs = kDefaultLingerMs;
  int mode = 0;  // 1 register, -1 unregister
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (*a == '-' || *a == '/') ++a;
    if (strcasecmp(a, "RegServer") == 0) mode = 1;
    if (strcasecmp(a, "UnregServer") == 0) mode = -1;
    if (std::strcmp(a, "linger-ms") == 0 && i + 1 < argc) lingerMs = std::atoi(argv[++i]);
  }
  if (mode != 0) return registration(mode > 0) == S_OK ? 0 : 1;
  CoInitialize(nullptr);
  const int status = serve(lingerMs);
  CoUninitialize();
  return status;
}
