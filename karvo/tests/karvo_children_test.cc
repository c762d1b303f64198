// karvo across real processes: the children of a family-table generic, of a drawing, of
// assemblies with failed components and of models without children.
#include <gtest/gtest.h>


#include "karvo/tests/karvo_server_fixture.h"

namespace karvo::testing {
namespace {

using automation::Bstr;
using automation::ComPtr;
using toolkit::testing::readFile;

// A server fixture that adds a helper to read a member list back element by element.
class KarvoChildrenTest : public KarvoServerTest {
 protected:
  // Every member of a list, read back from cadobjects.
  std::vector<ComPtr<ICoCADMember>> children(ICoCADMemberList* list) {
    std::vector<ComPtr<ICoCADMember>> result;
    LONG count = 0;
    // The result of Size is not checked. If count is left at 0, the loop does not run and the
    // vector is empty.
    list->Size(&count);
    for (LONG i = 0; i < count; ++i) {
      // A fresh member is created for each index because GetAt fills the member it is handed.
      auto member = create<ICoCADMember>(karvo::CLSID_CoCADMember);
      EXPECT_EQ(list->GetAt(i, member.get()), S_OK);
      result.push_back(member);
    }
    return result;
  }
};

TEST_F(KarvoChildrenTest, GenericListsItsInstancesAndBecomesGeneric) {
  model("bracket.prt", "PRT",
        "param HOLES integer = 4\ninstance BRACKET_SHORT\ninstance BRACKET_WIDE fails_verification\n");
  ASSERT_NO_FATAL_FAILURE(start());
  auto opened = open("bracket.prt");
  // The opened model's reference is kept so that each instance can be checked to point back to it
  // as its generic.
  const LONG generic = numberOf(&ICoCADMember::GetReference, opened.get());
  ASSERT_NE(generic, 0);
  auto list = create<ICoCADMemberList>(karvo::CLSID_CoCADMemberList);
  auto parent = create<ICoCADMember>(karvo::CLSID_CoCADMember);
  // A blank parent is handed in. GetMemberChildren fills it from the current model, which is why
  // its family type reads generic afterwards.
  ASSERT_EQ(adapter_->GetMemberChildren(parent.get(), list.get()), S_OK);

  EXPECT_EQ(textOf(&ICoCADMember::GetFamilyType, parent.get()), u"generic");
  const auto found = children(list.get());
  // Both instances are listed, including the one marked to fail verification.
  ASSERT_EQ(found.size(), 2u);
  // Each child's key is the instance name with the model type appended, and it serves as doc
  // number, name and part number alike.
  const std::u16string keys[] = {u"BRACKET_SHORT-PRT", u"BRACKET_WIDE-PRT"};
  for (std::size_t i = 0; i < found.size(); ++i) {
    ICoCADMember* child = found[i].get();
    EXPECT_EQ(textOf(&ICoCADMember::GetDocNR, child), keys[i]);
    EXPECT_EQ(textOf(&ICoCADMember::GetName, child), keys[i]);
    EXPECT_EQ(textOf(&ICoCADMember::GetPartNR, child), keys[i]);
    EXPECT_EQ(textOf(&ICoCADMember::GetFamilyType, child), u"instance");
    EXPECT_EQ(textOf(&ICoCADMember::GetFilename, child), modelPath("bracket.prt"));
    EXPECT_EQ(textOf(&ICoCADMember::GetCADSystem, child), u"proe");
    EXPECT_EQ(numberOf(&ICoCADMember::GetType, child), 1);
    EXPECT_EQ(numberOf(&ICoCADMember::GetGenericRef, child), generic);
    EXPECT_EQ(numberOf(&ICoCADMember::GetGenericType, child), 1);
    EXPECT_EQ(numberOf(&ICoCADMember::GetIsPlaced, child), 1);
  }
  // The log holds exactly one line, and it names the generic rather than an instance.
  EXPECT_EQ(readFile(dir_.path() / "loadpoint/logs/proelog.txt"), "Processing instance: BRACKET\n");
}

TEST_F(KarvoChildrenTest, DrawingListsItsModelAndAFormatOfTwoSheetsOnce) {
  model("bolt.prt", "PRT");
  model("a4.frm", "FRM");
  // Three sheets, two of them using a4.frm and one using no format, with sheet 2 current. The
  // format is therefore listed once, giving two children.
  model("plan.drw", "DRW", "drawing_model bolt.prt\nsheet a4.frm\nsheet\nsheet a4.frm\ncurrent_sheet 2\n");
  ASSERT_NO_FATAL_FAILURE(start());
  auto member = open("plan.drw");
  auto list = create<ICoCADMemberList>(karvo::CLSID_CoCADMemberList);
  ASSERT_EQ(adapter_->GetChildren(Bstr(modelPath("plan.drw")).get(), list.get()), S_OK);
  const auto found = children(list.get());
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(textOf(&ICoCADMember::GetDocNR, found[0].get()), u"BOLT-PRT");
  EXPECT_EQ(numberOf(&ICoCADMember::GetType, found[0].get()), 1);
  EXPECT_EQ(textOf(&ICoCADMember::GetDocNR, found[1].get()), u"A4-FRM");
  EXPECT_EQ(numberOf(&ICoCADMember::GetType, found[1].get()), 4);
  EXPECT_EQ(textOf(&ICoCADMember::GetFilename, found[1].get()), modelPath("a4.frm"));

  // The sheet current before the format scan is current again: a save keeps it.
  ASSERT_EQ(adapter_->Save(member.get()), S_OK);
  // The saved version file still records sheet 2 as current.
  EXPECT_NE(readFile(dir_.path() / "models/plan.drw.1").find("current_sheet 2\n"), std::string::npos);
}

TEST_F(KarvoChildrenTest, FailedComponentMakesTheParentNotRegenerable) {
  model("bolt.prt", "PRT");
  model("nut.prt", "PRT");
  const struct {
    std::string file, body;
    LONG regenerable;
  } cases[] = {
      {"sound.asm", "component bolt.prt\ncomponent nut.prt suppressed\n", 1},
      {"broken.asm", "component bolt.prt failed\n", 0},
      {"partly.asm", "component bolt.prt\ncomponent nut.prt failed\n", 0},
  };
  for (const auto& c : cases) model(c.file, "ASM", c.body);
  ASSERT_NO_FATAL_FAILURE(start());
  for (const auto& c : cases) {
    open(c.file);
    auto list = create<ICoCADMemberList>(karvo::CLSID_CoCADMemberList);
    auto parent = create<ICoCADMember>(karvo::CLSID_CoCADMember);
    ASSERT_EQ(adapter_->GetMemberChildren(parent.get(), list.get()), S_OK) << c.file;
    EXPECT_EQ(numberOf(&ICoCADMember::GetIsRegenerable, parent.get()), c.regenerable) << c.file;
    // broken.asm has only one component, so 2 - 1 = 1. Suppressed and failed components are listed
    // like any other.
    EXPECT_EQ(children(list.get()).size(), 2u - (c.file == "broken.asm")) << c.file;
  }
}

TEST_F(KarvoChildrenTest, ModelWithoutChildrenAddsNothing) {
  model("bolt.prt", "PRT", "param LENGTH real = 40\n");
  model("sketch.lay", "LAY");
  ASSERT_NO_FATAL_FAILURE(start());
  for (const char* file : {"bolt.prt", "sketch.lay"}) {
    open(file);
    auto list = create<ICoCADMemberList>(karvo::CLSID_CoCADMemberList);
    EXPECT_EQ(adapter_->GetChildren(Bstr(modelPath(file)).get(), list.get()), S_OK) << file;
    // count starts at -1, so a Size call that writes nothing cannot pass as an empty list.
    LONG count = -1;
    list->Size(&count);
    EXPECT_EQ(count, 0) << file;
    const std::vector<std::string> operations = operationsIn(record());
    // The last two operations show that only the children call ran for a model without children.
    EXPECT_EQ(std::vector<std::string>(operations.end() - 2, operations.end()),
              (std::vector<std::string>{"+PROEGetChildren", "-PROEGetChildren"}))
        << file;
  }
}

}  // namespace
}  // namespace karvo::testing
