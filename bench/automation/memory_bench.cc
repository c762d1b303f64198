// Resident memory of the member server: idle, holding 10,000 members with every
// property set (8 texts of 16 characters and 11 numbers), and after their release.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "karvo/interfaces/class_ids.h"
#include "karvo/interfaces/co_cad_member.h"
#include "platform/automation/activation.h"
#include "platform/automation/tests/sandbox.h"

namespace {

constexpr int kMembers = 10000;
constexpr double kGoalMb = 10.0;

// A field of /proc/<pid>/status, in kB.
long statusKb(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  return -1;
}

}  // namespace

int main() {
  automation::testing::Sandbox sandbox;
  sandbox.registerCadObjects(60000);
  CoInitialize(nullptr);
  std::vector<automation::ComPtr<ICoCADMember>> members(kMembers);
  auto create = [](automation::ComPtr<ICoCADMember>& m) {
    if (FAILED(CoCreateInstance(karvo::CLSID_CoCADMember, nullptr, CLSCTX_LOCAL_SERVER, ICoCADMember::iid,
                                m.putVoid())))
      std::abort();
  };
  create(members[0]);
  const pid_t server = sandbox.serverPids().at(0);
  const long idleKb = statusKb(server, "VmRSS");
  const automation::Bstr text(std::u16string(16, u't'));
  for (auto& m : members) {
    if (!m) create(m);
    for (auto setter : {&ICoCADMember::SetCADSystem, &ICoCADMember::SetName, &ICoCADMember::SetFilename,
                        &ICoCADMember::SetDocNR, &ICoCADMember::SetPartNR, &ICoCADMember::SetFamilyType,
                        &ICoCADMember::SetAction, &ICoCADMember::SetLinkType})
      (m.get()->*setter)(text.get());
    for (auto setter : {&ICoCADMember::SetType, &ICoCADMember::SetIsRoot, &ICoCADMember::SetReference,
                        &ICoCADMember::SetQuantity, &ICoCADMember::SetGenericRef, &ICoCADMember::SetGenericType,
                        &ICoCADMember::SetIsSuppressed, &ICoCADMember::SetRevision, &ICoCADMember::SetHandle,
                        &ICoCADMember::SetIsPlaced, &ICoCADMember::SetIsRegenerable})
      (m.get()->*setter)(1);
  }
  const long loadedKb = statusKb(server, "VmRSS");
  const long peakKb = statusKb(server, "VmHWM");
  members.clear();
  LONG ignored;
  automation::ComPtr<ICoCADMember> probe;  // a round trip, so that every release has arrived
  create(probe);
  probe->GetType(&ignored);
  probe.reset();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const long releasedKb = statusKb(server, "VmRSS");
  const double growthMb = (peakKb - idleKb) / 1024.0;
  std::printf("memory: cadobjects idle %ld kB, holding %d members %ld kB (peak %ld kB), released %ld kB\n", idleKb,
              kMembers, loadedKb, peakKb, releasedKb);
  std::printf("memory: growth of the peak over idle %.2f MB (goal < %.1f MB) %s; after release %+.2f MB over idle\n",
              growthMb, kGoalMb, growthMb < kGoalMb ? "ok" : "MISSED", (releasedKb - idleKb) / 1024.0);
  CoUninitialize();
  return 0;
}
