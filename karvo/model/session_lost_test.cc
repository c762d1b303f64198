// A CAD process that is gone ends every model operation with SessionLost.
#include <gmock/gmock.h>
#include <signal.h>

#include <functional>

#include "common/cad_vocabulary.h"
#include "karvo/model/model_services_fixture.h"

namespace karvo::testing {
namespace {

// The fixture adds a way to end the real CAD process from outside, so the operations run against a
// session that is truly gone.
class SessionLostTest : public ModelServicesTest {
 protected:
  // Kills the CAD process as a watchdog would.
  void killCad() {
    // The pid must be positive. A pid of 0 would make kill signal the whole process group, taking
    // the test runner with it.
    const int pid = kit_->cadProcessId();
    ASSERT_GT(pid, 0);
    // SIGKILL cannot be caught, so the process answers nothing afterwards. Because ASSERT in a
    // helper only returns from the helper, the caller wraps it in ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
  }
};

// All setup (opening both models, reading bolt's model data, retrieving the instance) happens
// while the process lives, so each operation afterwards can fail only because of the kill.
TEST_F(SessionLostTest, EveryOperationThrows) {
  writeModel("top.asm", "ASM", "component bolt.prt\n");
  writeModel("bolt.prt", "PRT", "param NOTE text = x\ninstance BOLT_SHORT\n");
  startServices();
  common::CadMember top = open("top.asm");
  common::CadMember bolt = open("bolt.prt");
  toolkit::ProMdldata data;
  // data is captured before the kill so that describing it can be checked afterwards without the
  // CAD process.
  ASSERT_EQ(kit_->ProMdldataGet(*inSession(u"bolt", toolkit::kMdlPart), data), toolkit::kOk);
  common::CadMember instance = memberNamed(u"BOLT_SHORT", common::kTypePart);
  instance.FamilyType = common::kFamilyTypeInstance;
  instance.Generic = std::make_unique<common::CadMember>(memberNamed(u"BOLT", common::kTypePart));
  ASSERT_TRUE(services_->RetrieveInstance(instance));
  ASSERT_NO_FATAL_FAILURE(killCad());

  std::vector<common::CadMember> children;
  std::vector<common::CadAttribute> attributes;
  const std::pair<const char*, std::function<void()>> operations[] = {
      {"OpenInCurrentDirectory", [&] { services_->OpenInCurrentDirectory(models().string(), "bolt.prt"); }},
      {"RetrieveInstance", [&] { services_->RetrieveInstance(instance); }},
      {"GetModelAttributes", [&] { services_->GetModelAttributes(bolt, {}, true); }},
      {"ReadAllParameters by path", [&] { services_->ReadAllParameters(modelPath("bolt.prt"), attributes); }},
      {"ReadAllParameters by handle",
       [&] { services_->ReadAllParameters(toolkit::ProMdl{static_cast<std::uint32_t>(instance.Handle)}, attributes); }},
      {"GetModelChildren", [&] { services_->GetModelChildren(top, children); }},
      {"DesignateModelParameters", [&] { services_->DesignateModelParameters(bolt, "*"); }},
      {"CreateModelParameter", [&] { services_->CreateModelParameter(bolt, "NEW"); }},
      {"SetModelParameterValue", [&] { services_->SetModelParameterValue(bolt, "NOTE", "y"); }},
      {"SaveModel", [&] { services_->SaveModel(bolt); }},
      {"EraseModel", [&] { services_->EraseModel(bolt); }},
      {"EraseInstance", [&] { services_->EraseInstance(instance); }},
      {"Initialize", [&] { services_->Initialize(loadpoint().string()); }},
  };
  // The lambdas run in turn against the same dead session. name is streamed so that a failure says
  // which operation did not throw.
  for (const auto& [name, operation] : operations) EXPECT_THROW(operation(), SessionLost) << name;
  EXPECT_EQ(instance.Handle, 0) << "the handle died with the session";
  // Model data is described without asking the CAD process.
  EXPECT_EQ(services_->MemberFromModelData(data)->DocNr, "BOLT-PRT");
  // The failed ReadAllParameters calls must leave no partial results in the shared vector.
  EXPECT_TRUE(attributes.empty());
}

// Failures inside a visit end the operation too, not only the first call.
TEST_F(SessionLostTest, InsideAVisit) {
  // The fault in bolt.prt ends the process during the visit of top's components, not at the
  // operation's first kit call.
  writeModel("top.asm", "ASM", "component bolt.prt\ncomponent nut.prt\n");
  writeModel("bolt.prt", "PRT", "fault ProMdldataGet crash\n");
  writeModel("nut.prt", "PRT");
  startServices();
  common::CadMember top = open("top.asm");
  std::vector<common::CadMember> children;
  EXPECT_THROW(services_->GetModelChildren(top, children), SessionLost);
  // An operation that throws reports no children, not even those found before the loss.
  EXPECT_TRUE(children.empty());
}

}  // namespace
}  // namespace karvo::testing
