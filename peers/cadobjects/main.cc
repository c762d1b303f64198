// cadobjects: the local server of the member, attribute-list and member-list objects.
//
//   cadobjects -RegServer        register the three classes (this executable serves them)
//   cadobjects -UnregServer      remove them again
//   cadobjects [-Embedding] [-linger-ms N]
//                                serve; end N ms (default 5000) after the last object
//                                is released
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "karvo/interfaces/class_ids.h"
#include "karvo/interfaces/objects/co_attribute_list.h"
#include "karvo/interfaces/objects/co_cad_member.h"
#include "karvo/interfaces/objects/co_cad_member_list.h"
#include "karvo/interfaces/objects/live_objects.h"
#include "platform/automation/activation.h"
#include "platform/automation/class_factory.h"
#include "platform/automation/message_loop.h"
#include "platform/automation/registrar.h"
#include "platform/system/free_memory.h"
#include "platform/system/process.h"

namespace {

using karvo::objects::LiveObject;
using Clock = std::chrono::steady_clock;

// Serves the member, attribute-list and member-list classes as a local server, or writes or
// removes their registry entries when given a registration switch. main scans the arguments and
// either runs registration and exits, or initializes the apartment and calls serve, which
// publishes one class factory per class, pumps messages in slices and ends once no live object and
// no exported reference has remained for the linger time. LiveObject::count is the shared state
// that the idle test reads. This constant is the linger time used unless -linger-ms is given.
constexpr int kDefaultLingerMs = 5000;

// Length of each pump call; the idle test runs once after each call.
constexpr int kPumpSliceMs = 200;

// Each class with its program identifiers, so that script clients can create it by name.
constexpr const char* kClassScript = R"(
HKCR
{
  CADObjects.CoCADMember.1 = s 'CoCADMember Class'
  {
    CLSID = s '{86540627-54A7-41FA-9A14-6B1118DB7B29}'
  }
  CADObjects.CoCADMember = s 'CoCADMember Class'
  {
    CLSID = s '{86540627-54A7-41FA-9A14-6B1118DB7B29}'
    CurVer = s 'CADObjects.CoCADMember.1'
  }
  CADObjects.CoAttributeList.1 = s 'CoAttributeList Class'
  {
    CLSID = s '{0D11CDA5-5280-4588-A6B2-433D409F1F3C}'
  }
  CADObjects.CoAttributeList = s 'CoAttributeList Class'
  {
    CLSID = s '{0D11CDA5-5280-4588-A6B2-433D409F1F3C}'
    CurVer = s 'CADObjects.CoAttributeList.1'
  }
  CADObjects.CoCADMemberList.1 = s 'CoCADMemberList Class'
  {
    CLSID = s '{2691FEFD-B7CE-415F-B9FA-3FCB796886EA}'
  }
  CADObjects.CoCADMemberList = s 'CoCADMemberList Class'
  {
    CLSID = s '{2691FEFD-B7CE-415F-B9FA-3FCB796886EA}'
    CurVer = s 'CADObjects.CoCADMemberList.1'
  }
  NoRemove CLSID
  {
    ForceRemove {86540627-54A7-41FA-9A14-6B1118DB7B29} = s 'CoCADMember Class'
    {
      ProgID = s 'CADObjects.CoCADMember.1'
      VersionIndependentProgID = s 'CADObjects.CoCADMember'
      LocalServer32 = s '%MODULE%'
    }
    ForceRemove {0D11CDA5-5280-4588-A6B2-433D409F1F3C} = s 'CoAttributeList Class'
    {
      ProgID = s 'CADObjects.CoAttributeList.1'
      VersionIndependentProgID = s 'CADObjects.CoAttributeList'
      LocalServer32 = s '%MODULE%'
    }
    ForceRemove {2691FEFD-B7CE-415F-B9FA-3FCB796886EA} = s 'CoCADMemberList Class'
    {
      ProgID = s 'CADObjects.CoCADMemberList.1'
      VersionIndependentProgID = s 'CADObjects.CoCADMemberList'
      LocalServer32 = s '%MODULE%'
    }
  }
}
)";

int registration(bool registering) {
  automation::RegistryStore store;
  // %MODULE% in the script becomes the registered form of this executable's path, so each
  // LocalServer32 points at this binary.
  const automation::Replacements replacements{{"MODULE", automation::registeredModulePath(ktsys::executablePath())}};
  // Unregistering uses the same script, so it removes what registering wrote while keys marked
  // NoRemove stay.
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
    // REGCLS_MULTIPLEUSE lets one factory serve every client, so all objects of a class live in
    // this one process.
    if (FAILED(CoRegisterClassObject(c.clsid, factory.get(), CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie))) {
      std::fprintf(stderr, "cadobjects: cannot publish its classes\n");
      return 1;
    }
    cookies.push_back(cookie);
  }
  // Starting idle with the clock set now means a server that no client ever uses ends after the
  // linger time.
  auto idleSince = Clock::now();
  bool wasIdle = true;
  for (;;) {
    automation::pumpApartment(kPumpSliceMs);
    const bool idle = LiveObject::count() == 0 && automation::exportedObjects() == 0;
    // The clock restarts only when the server turns idle: with 5000 ms, an object released at 10 s
    // lets the loop end at the first check from 15 s on, and any new object in between resets it.
    if (idle && !wasIdle) {
      idleSince = Clock::now();
      ktsys::returnFreeMemory();  // give the memory of released objects back
    }
    wasIdle = idle;
    if (idle && Clock::now() - idleSince >= std::chrono::milliseconds(lingerMs)) break;
  }
  // Classes are withdrawn only after the loop, so clients can create objects until the server
  // decides to end.
  for (DWORD cookie : cookies) CoRevokeClassObject(cookie);
  return 0;
}

bool isSwitch(std::string_view arg, std::string_view name) {
  if (arg.size() != name.size()) return false;
  // Casting to unsigned char keeps tolower defined for bytes above 127; the comparison ignores
  // case, so "regserver" matches.
  for (std::size_t i = 0; i < arg.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(arg[i])) != std::tolower(static_cast<unsigned char>(name[i])))
      return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int lingerMs = kDefaultLingerMs;
  int mode = 0;  // 1 register, -1 unregister
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    // One leading '-' or '/' is dropped, so "-RegServer" and "/RegServer" are both accepted.
    if (*a == '-' || *a == '/') ++a;
    if (isSwitch(a, "RegServer")) mode = 1;
    // When both switches are given, the last one wins.
    if (isSwitch(a, "UnregServer")) mode = -1;
    // Unlike the switches this match is case-sensitive and takes the next argument as the value;
    // atoi turns a non-number into 0, which ends the server as soon as it is idle.
    if (std::strcmp(a, "linger-ms") == 0 && i + 1 < argc) lingerMs = std::atoi(argv[++i]);
  }
  // Registration runs before CoInitialize and returns at once; S_OK becomes exit code 0, anything
  // else 1.
  if (mode != 0) return registration(mode > 0) == S_OK ? 0 : 1;
  CoInitialize(nullptr);
  const int status = serve(lingerMs);
  CoUninitialize();
  return status;
}
