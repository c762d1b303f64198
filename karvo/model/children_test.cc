// The children of parts, assemblies, generics, drawings and manufacturing models, and
// the links that pair them with their parent.
#include <gmock/gmock.h>

#include "common/cad_vocabulary.h"
#include "common/text.h"
#include "karvo/model/model_services_fixture.h"

namespace karvo::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// What the client receives for one link: the child paired with it by document number,
// with the link's flags.
struct Received {
  std::string docNr;
  std::string fileName;
  // Copied from the link's IsSuppressed and IsPlaced, and the expectations below use 1 for a set
  // flag and 0 for a clear one.
  std::int32_t suppressed;
  std::int32_t placed;
  // ElementsAre compares all four fields through this equality, and operator<< lets gmock print
  // each side of a mismatch.
  bool operator==(const Received&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const Received& r) {
    return out << '{' << r.docNr << ", " << r.fileName << ", suppressed " << r.suppressed << ", placed " << r.placed
               << '}';
  }
};

// Pairs links with children as the adapter hands them to the client: per link, in
// order, every child whose document number is the link's key.
std::vector<Received> received(const common::CadMember& parent, const std::vector<common::CadMember>& children) {
  std::vector<Received> list;
  // Output follows the parent's link order, not the children's order. A link whose key matches no
  // child adds nothing, and a link whose key matches two children adds two entries.
  for (const common::CadLink& link : parent.Links) {
    // Each link must be a quantity-one component link. A failed check is recorded and the pairing
    // goes on.
    EXPECT_EQ(link.Quantity, 1);
    EXPECT_EQ(link.LinkType, common::kLinkTypeComponent);
    for (const common::CadMember& child : children) {
      if (child.DocNr == link.ChildKey) {
        EXPECT_EQ(link.ChildFileName, child.FileName);
        list.push_back({child.DocNr, child.FileName, link.IsSuppressed, link.IsPlaced});
      }
    }
  }
  return list;
}

// Keeps the children's order and any duplicates, so it shows exactly what GetModelChildren
// appended.
std::vector<std::string> docNrs(const std::vector<common::CadMember>& children) {
  std::vector<std::string> numbers;
  for (const auto& child : children) numbers.push_back(child.DocNr);
  return numbers;
}

class ModelChildrenTest : public ModelServicesTest {
 protected:
  std::string instanceLog() { return readFile(loadpoint() / "logs/proelog.txt"); }
};

// top.asm names bolt.prt twice, one suppressed, one unplaced and one failed component, and two
// models with no file on disk.
TEST_F(ModelChildrenTest, AssemblyComponents) {
  writeModel("top.asm", "ASM",
             "component bolt.prt\n"
             "feature 917\n"
             "component bolt.prt\n"
             "component nut.prt suppressed\n"
             "component washer.prt unplaced\n"
             "component spring.prt failed\n"
             "component missing.prt\n"
             "component lost.asm\n");
  // missing.prt and lost.asm are never written, so those two components have no model to read.
  for (const char* part : {"bolt.prt", "nut.prt", "washer.prt", "spring.prt"}) writeModel(part, "PRT");
  writeModel("bolt.prt.2", "PRT", "param V integer = 2\n");
  startServices();
  common::CadMember top = open("top.asm");
  std::vector<common::CadMember> children;
  services_->GetModelChildren(top, children);

  // There are six children but seven links: bolt is listed once as a model and linked once per
  // occurrence. The feature line yields neither a child nor a link.
  EXPECT_THAT(docNrs(children),
              ElementsAre("BOLT-PRT", "NUT-PRT", "WASHER-PRT", "SPRING-PRT", "MISSING-PRT", "LOST-ASM"));
  // A component without a file keeps its name in upper case ("MISSING.PRT") instead of a path. The
  // unplaced washer gets placed 0, and the failed spring is still linked normally.
  EXPECT_THAT(received(top, children),
              ElementsAre(Received{"BOLT-PRT", modelPath("bolt.prt"), 0, 1},
                          Received{"BOLT-PRT", modelPath("bolt.prt"), 0, 1},
                          Received{"NUT-PRT", modelPath("nut.prt"), 1, 1},
                          Received{"WASHER-PRT", modelPath("washer.prt"), 0, 0},
                          Received{"SPRING-PRT", modelPath("spring.prt"), 0, 1},
                          Received{"MISSING-PRT", "MISSING.PRT", 0, 1}, Received{"LOST-ASM", "LOST.ASM", 0, 1}));
  // The failed spring is what marks the parent as not regenerable.
  EXPECT_EQ(top.NotRegenerable, 1) << "a component failed regeneration";
  EXPECT_EQ(top.FamilyType, common::kFamilyTypeIndividual) << "no family table";

  const common::CadMember& bolt = children[0];
  EXPECT_EQ(bolt.Name, "bolt.prt");
  EXPECT_EQ(bolt.Type, common::kTypePart);
  EXPECT_EQ(bolt.CadSystem, common::kCadSystemProe);
  EXPECT_EQ(bolt.FamilyType, common::kFamilyTypeIndividual);
  EXPECT_EQ(readFile(models() / "bolt.prt"), readFile(models() / "bolt.prt.2")) << "unnumbered copy refreshed";

  // Index 4 is the component whose model is missing. Its member has only a document number, the
  // CAD system and a cleared root flag.
  const common::CadMember& missing = children[4];
  EXPECT_EQ(missing.Name, "");
  EXPECT_EQ(missing.Type, common::kTypeUnsupported);
  EXPECT_EQ(missing.FamilyType, "");
  EXPECT_FALSE(missing.ModelName.present());
  EXPECT_EQ(missing.CadSystem, common::kCadSystemProe);
  EXPECT_EQ(missing.IsRoot, 0);

  // Links stay on the parent: a second listing pairs each child with both sets.
  std::vector<common::CadMember> again;
  // GetModelChildren appends to parent.Links rather than replacing it, so each listing adds seven
  // links. All 14 then match the six children of this second listing, one child each.
  services_->GetModelChildren(top, again);
  EXPECT_EQ(top.Links.size(), 14u);
  EXPECT_EQ(received(top, again).size(), 14u);
}

TEST_F(ModelChildrenTest, ExternalReferencesOfAPart) {
  // skeleton.prt is written and gone.prt is not. The feature line neither adds a link nor makes
  // the part unregenerable.
  writeModel("body.prt", "PRT", "extref skeleton.prt\nextref gone.prt suppressed\nfeature 923\n");
  writeModel("skeleton.prt", "PRT");
  startServices();
  common::CadMember body = open("body.prt");
  std::vector<common::CadMember> children;
  services_->GetModelChildren(body, children);
  // A reference is never placed; one whose model is missing is no child.
  EXPECT_THAT(received(body, children), ElementsAre(Received{"SKELETON-PRT", modelPath("skeleton.prt"), 0, 0}));
  EXPECT_EQ(body.NotRegenerable, 0);
}

TEST_F(ModelChildrenTest, GenericWithInstances) {
  writeModel("bolt.prt", "PRT", "param LENGTH integer = 10\ninstance BOLT_SHORT\ninstance BOLT_LONG\n");
  writeModel("frame.asm", "ASM", "instance FRAME_WIDE\n");
  startServices();
  struct Case {
    const char* file;
    std::vector<std::string> keys;
    common::CadMemberType type;
  };
  // Each key is an instance name followed by the document-number suffix of the generic's kind, in
  // the order the instance lines appear.
  const Case cases[] = {{"bolt.prt", {"BOLT_SHORT-PRT", "BOLT_LONG-PRT"}, common::kTypePart},
                        {"frame.asm", {"FRAME_WIDE-ASM"}, common::kTypeAssembly}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    common::CadMember generic = open(c.file);
    std::vector<common::CadMember> children;
    services_->GetModelChildren(generic, children);
    EXPECT_EQ(generic.FamilyType, common::kFamilyTypeGeneric);
    EXPECT_EQ(docNrs(children), c.keys);
    ASSERT_EQ(received(generic, children).size(), c.keys.size());
    for (std::size_t i = 0; i < children.size(); ++i) {
      const common::CadMember& child = children[i];
      EXPECT_EQ(child.Name, c.keys[i]);
      EXPECT_EQ(child.PartNr, c.keys[i]);
      EXPECT_EQ(child.FamilyType, common::kFamilyTypeInstance);
      // An instance has no file of its own and carries its generic's file name.
      EXPECT_EQ(child.FileName, generic.FileName);
      EXPECT_EQ(child.Type, c.type);
      EXPECT_EQ(child.CadSystem, common::kCadSystemProe);
      // The child's model name plus the type's suffix must rebuild the key, so the suffix is not
      // part of ModelName.
      EXPECT_EQ(common::toNarrow(child.ModelName.text()) + common::suffixForType(c.type).data(), c.keys[i]);
      ASSERT_TRUE(child.Generic);
      EXPECT_EQ(child.Generic->ModelName, generic.ModelName);
      EXPECT_EQ(child.Generic->Type, c.type);
      EXPECT_EQ(generic.Links[i].IsPlaced, 1);
      EXPECT_EQ(generic.Links[i].IsSuppressed, 0);
    }
  }
  // One line per generic listed, naming the generic rather than its instances, in the order of the
  // cases.
  EXPECT_EQ(instanceLog(), "Processing instance: BOLT\nProcessing instance: FRAME\n");
}

TEST_F(ModelChildrenTest, InstanceParentAndMissingLogsDirectory) {
  writeModel("bolt.prt", "PRT", "instance BOLT_SHORT\n");
  fs::remove_all(loadpoint() / "logs");
  startServices();
  common::CadMember instance = memberNamed(u"BOLT_SHORT", common::kTypePart);
  instance.FamilyType = common::kFamilyTypeInstance;
  instance.Generic = std::make_unique<common::CadMember>(memberNamed(u"BOLT", common::kTypePart));
  // The instance must be in session before it can be listed as a parent.
  ASSERT_TRUE(services_->RetrieveInstance(instance));
  std::vector<common::CadMember> children;
  // children is empty after this call, so the second listing below shows only the generic's
  // result.
  services_->GetModelChildren(instance, children);
  EXPECT_THAT(children, IsEmpty()) << "an instance has no table of its own";
  EXPECT_EQ(instance.FamilyType, common::kFamilyTypeInstance);

  common::CadMember generic = open("bolt.prt");
  services_->GetModelChildren(generic, children);
  EXPECT_THAT(docNrs(children), ElementsAre("BOLT_SHORT-PRT")) << "found without a log";
  EXPECT_FALSE(fs::exists(loadpoint() / "logs"));
}

TEST_F(ModelChildrenTest, DrawingModelsAndTheFormatsOfItsSheets) {
  // There are three drawing_model lines with plate.prt repeated, and four sheet lines: one with no
  // format and two with a4.frm.
  writeModel("plate.drw", "DRW",
             "drawing_model plate.prt\n"
             "drawing_model frame.asm\n"
             "drawing_model plate.prt\n"
             "sheet a4.frm\n"
             "sheet\n"
             "sheet a4.frm\n"
             "sheet a3.frm\n"
             "current_sheet 2\n");
  writeModel("plate.prt", "PRT");
  writeModel("frame.asm", "ASM");
  writeModel("a4.frm", "FRM");
  writeModel("a3.frm", "FRM");
  startServices();
  common::CadMember drawing = open("plate.drw");
  std::vector<common::CadMember> children;
  services_->GetModelChildren(drawing, children);
  // A model shown twice, and a format on two sheets, are linked once.
  EXPECT_THAT(received(drawing, children), ElementsAre(Received{"PLATE-PRT", modelPath("plate.prt"), 0, 1},
                                                       Received{"FRAME-ASM", modelPath("frame.asm"), 0, 1},
                                                       Received{"A4-FRM", modelPath("a4.frm"), 0, 1},
                                                       Received{"A3-FRM", modelPath("a3.frm"), 0, 1}));
  EXPECT_EQ(children[2].Type, common::kTypeDrawingFormat);
  int sheet = 0;
  // Listing goes through the sheets' formats, yet the sheet that was current before the call is
  // current again afterwards.
  ASSERT_EQ(kit_->prodrw_get_current_sheet(*inSession(u"plate", toolkit::kMdlDrawing), sheet), toolkit::kOk);
  EXPECT_EQ(sheet, 2) << "the current sheet is restored";
}

TEST_F(ModelChildrenTest, ManufacturingModelAndItsAssembly) {
  writeModel("cut.mfg", "MFG", "mfg_assembly cut_asm.asm\n");
  writeModel("cut_asm.asm.3", "ASM", "component stock.prt\n");
  writeModel("stock.prt", "PRT");
  writeModel("lost.mfg", "MFG", "mfg_assembly absent.asm\n");
  startServices();
  // A manufacturing model cannot be opened by file name; its member comes from the client.
  common::CadMember cut = memberNamed(u"CUT", common::kTypeManufacturing);
  std::vector<common::CadMember> children;
  services_->GetModelChildren(cut, children);
  EXPECT_THAT(received(cut, children), ElementsAre(Received{"CUT_ASM-ASM", modelPath("cut_asm.asm"), 0, 1}));
  // A .4 file would mean the unmodified assembly was saved again.
  EXPECT_FALSE(fs::exists(models() / "cut_asm.asm.4")) << "unmodified and on disk: not saved";

  // The assembly's file went away while it stayed in session: it is saved again.
  fs::remove(models() / "cut_asm.asm.3");
  children.clear();
  services_->GetModelChildren(cut, children);
  EXPECT_THAT(docNrs(children), ElementsAre("CUT_ASM-ASM"));
  EXPECT_TRUE(fs::exists(models() / "cut_asm.asm.1"));

  // absent.asm is never written, so LOST has neither a child nor a link.
  common::CadMember lost = memberNamed(u"LOST", common::kTypeManufacturing);
  children.clear();
  services_->GetModelChildren(lost, children);
  EXPECT_THAT(children, IsEmpty());
  EXPECT_THAT(lost.Links, IsEmpty());
}

// With a workspace, drawing models are first written into the current directory, and
// their members name the copies there.
TEST_F(ModelChildrenTest, WorkspaceBacksDrawingModelsUpIntoTheCurrentDirectory) {
  writeModel("plate.drw", "DRW", "drawing_model plate.prt\n");
  writeModel("plate.prt.4", "PRT", "param V integer = 4\n");
  fs::create_directories(dir_.path() / "current");
  // The configuration line turns the workspace on, which makes childFromModel write each child
  // model into the current directory.
  startServices("workspace main_ws\n");
  common::CadMember drawing = open("plate.drw");
  // The current directory changes after the drawing is opened, so the copy lands in "current" and
  // not where the drawing lives.
  ASSERT_EQ(kit_->ProDirectoryChange(common::toUtf16((dir_.path() / "current").string())), toolkit::kOk);
  std::vector<common::CadMember> children;
  services_->GetModelChildren(drawing, children);
  const std::string copy = (dir_.path() / "current" / "plate.prt").string();
  // The child's file name is the copy's path, not the models directory.
  EXPECT_THAT(received(drawing, children), ElementsAre(Received{"PLATE-PRT", copy, 0, 1}));
  // Writing the copy leaves both an unnumbered file and a ".1" version with the same content.
  EXPECT_EQ(readFile(copy), readFile(copy + ".1"));
  EXPECT_THAT(readFile(copy), ::testing::HasSubstr("param V integer = 4"));
}

TEST_F(ModelChildrenTest, OtherKindsHaveNoChildren) {
  writeModel("plan.lay", "LAY");
  writeModel("a4.frm", "FRM");
  startServices();
  for (const char* file : {"plan.lay", "a4.frm"}) {
    SCOPED_TRACE(file);
    common::CadMember parent = open(file);
    std::vector<common::CadMember> children;
    // A member left from earlier must be cleared, so for these kinds GetModelChildren empties
    // children instead of appending.
    children.push_back(memberNamed(u"LEFTOVER", common::kTypePart));
    services_->GetModelChildren(parent, children);
    EXPECT_THAT(children, IsEmpty());
    EXPECT_THAT(parent.Links, IsEmpty());
  }
  // Neither kind goes through family-table processing, so nothing is logged.
  EXPECT_EQ(instanceLog(), "");
}

}  // namespace
}  // namespace karvo::testing
