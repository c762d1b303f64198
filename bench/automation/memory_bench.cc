// Resident memory of the member server: idle, holding 10,000 objects, and after their
// release. The goal is set for members with every property set (8 texts of 16
// characters and 11 numbers); attribute lists of 10 entries (20 texts of 16 characters,
// 6.4 MB of UTF-16 alone) are shown beside them for information.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "karvo/interfaces/class_ids.h"
#include "karvo/interfaces/co_attribute_list.h"
#include "karvo/interfaces/co_cad_member.h"
#include "platform/automation/activation.h"
#include "platform/automation/tests/sandbox.h"

namespace {

constexpr int kObjects = 10000;
constexpr int kAttributesPerList = 10;
constexpr double kGoalMb = 10.0;

// A field of /proc/<pid>/status, in kB.
long statusKb(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  return -1;
}

template <class I>
automation::ComPtr<I> create(const CLSID& clsid) {
  automation::ComPtr<I> object;
  if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, I::iid, object.putVoid()))) std::abort();
  return object;
}

// Fills kObjects objects, then lets them go; reports the server's memory at each step.
template <class I>
void measure(const char* what, bool hasGoal, const CLSID& clsid, const std::function<void(I*)>& fill,
             automation::testing::Sandbox& sandbox) {
  sandbox.killServers();  // each measurement starts from a fresh server
  std::vector<automation::ComPtr<I>> objects(kObjects);
  objects[0] = create<I>(clsid);
  const pid_t server = sandbox.serverPids().at(0);
  const long idleKb = statusKb(server, "VmRSS");
  for (auto& o : objects) {
    if (!o) o = create<I>(clsid);
    fill(o.get());
  }
  const long peakKb = statusKb(server, "VmHWM");
  objects.clear();
  // A round trip on a new object, so that every release has arrived; then the server is
  // idle and gives the memory back.
  LONG ignored;
  create<ICoCADMember>(karvo::CLSID_CoCADMember)->GetType(&ignored);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const long releasedKb = statusKb(server, "VmRSS");
  const double growthMb = (peakKb - idleKb) / 1024.0;
  std::printf("memory: %d %s: idle %ld kB, peak %ld kB, released %ld kB; peak over idle %.2f MB", kObjects, what,
              idleKb, peakKb, releasedKb, growthMb);
  if (hasGoal) std::printf(" (goal < %.1f MB) %s", kGoalMb, growthMb < kGoalMb ? "ok" : "MISSED");
  std::printf(", after release %+.2f MB\n", (releasedKb - idleKb) / 1024.0);
}

}  // namespace

int main() {
  automation::testing::Sandbox sandbox;
  sandbox.registerCadObjects(60000);
  CoInitialize(nullptr);
  const automation::Bstr text(std::u16string(16, u't'));
  measure<ICoCADMember>("members", true, karvo::CLSID_CoCADMember, [&](ICoCADMember* m) {
    for (auto setter : {&ICoCADMember::SetCADSystem, &ICoCADMember::SetName, &ICoCADMember::SetFilename,
                        &ICoCADMember::SetDocNR, &ICoCADMember::SetPartNR, &ICoCADMember::SetFamilyType,
                        &ICoCADMember::SetAction, &ICoCADMember::SetLinkType})
      (m->*setter)(text.get());
    for (auto setter : {&ICoCADMember::SetType, &ICoCADMember::SetIsRoot, &ICoCADMember::SetReference,
                        &ICoCADMember::SetQuantity, &ICoCADMember::SetGenericRef, &ICoCADMember::SetGenericType,
                        &ICoCADMember::SetIsSuppressed, &ICoCADMember::SetRevision, &ICoCADMember::SetHandle,
                        &ICoCADMember::SetIsPlaced, &ICoCADMember::SetIsRegenerable})
      (m->*setter)(1);
  }, sandbox);
  measure<ICoAttributeList>("attribute lists", false, karvo::CLSID_CoAttributeList, [&](ICoAttributeList* list) {
    for (int i = 0; i < kAttributesPerList; ++i) list->Append(text.get(), text.get(), 0);
  }, sandbox);
  CoUninitialize();
  return 0;
}
