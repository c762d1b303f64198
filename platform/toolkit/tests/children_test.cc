// What a model depends on: components, external references, family-table
// instances, drawing models and formats, a manufacturing model's assembly.
#include <gmock/gmock.h>

#include "common/text.h"
#include "platform/toolkit/tests/kit_fixture.h"

namespace toolkit::testing {
namespace {

using common::toNarrow;
using common::toUtf16;
using ::testing::ElementsAre;

// Adds helpers that collect a model's features, names and family-table instances through the kit_
// that KitTest provides.
class ChildrenTest : public KitTest {
 protected:
  // Uses EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in functions
  // returning void. Features come back in visit order, and returning kOk from the callback
  // continues the visit.
  std::vector<ProFeature> features(ProMdl solid) {
    std::vector<ProFeature> found;
    EXPECT_EQ(kit_->ProSolidFeatVisit(solid, nullptr,
                                      [&](const ProFeature& f) {
                                        found.push_back(f);
                                        return kOk;
                                      }),
              kOk);
    return found;
  }

  std::string nameOf(ProMdl mdl) {
    ProMdldata data;
    EXPECT_EQ(kit_->ProMdldataGet(mdl, data), kOk);
    // Joins name and type with a dot, e.g. "BOLT.PRT"; the tests show both come back upper case.
    return toNarrow(data.name) + "." + toNarrow(data.type);
  }

  // Names come back in the order the table visits them.
  std::vector<std::string> instances(ProMdl generic) {
    ProFamtable table;
    EXPECT_EQ(kit_->ProFamtableInit(generic, table), kOk);
    std::vector<std::string> names;
    EXPECT_EQ(kit_->ProFamtableInstanceVisit(table, nullptr,
                                             [&](const ProFaminstance& i) {
                                               names.push_back(toNarrow(i.name));
                                               return kOk;
                                             }),
              kOk);
    return names;
  }
};

TEST_F(ChildrenTest, ComponentsWithTheirTypeStateAndPlacement) {
  // Each line becomes one feature in file order. The raw "feature 917" line gives a non-component
  // feature of type 917, so eight lines yield eight features.
  writeModel("top.asm", "ASM",
             "component bolt.prt\n"
             "feature 917\n"
             "component bolt.prt\n"
             "component nut.prt suppressed\n"
             "component washer.prt unplaced\n"
             "component spring.prt failed\n"
             "component missing.prt\n"
             "component broken.asm\n");
  // missing.prt gets no file, and broken.asm is written with contents that are not a model.
  for (auto name : {"bolt.prt", "nut.prt", "washer.prt", "spring.prt"}) writeModel(name, "PRT");
  writeModel("broken.asm", "ASM", "nonsense\n");
  startInModels();
  ProMdl top = retrieve(u"top", kMdlAssembly);

  struct Expected {
    int type;
    int status;
    const char* model;  // nullptr: no model
    const char* name;
    ProMdlType nameType;
    bool placed;
  };
  // One row per line of top.asm, in the same order.
  const Expected expected[] = {
      {kFeatureComponent, kFeatureActive, "BOLT.PRT", "BOLT", kMdlPart, true},
      {917, kFeatureActive, nullptr, nullptr, 0, false},
      {kFeatureComponent, kFeatureActive, "BOLT.PRT", "BOLT", kMdlPart, true},
      {kFeatureComponent, kFeatureSuppressed, "NUT.PRT", "NUT", kMdlPart, true},
      {kFeatureComponent, kFeatureActive, "WASHER.PRT", "WASHER", kMdlPart, false},
      {kFeatureComponent, kFeatureFailed, "SPRING.PRT", "SPRING", kMdlPart, true},
      {kFeatureComponent, kFeatureActive, nullptr, "MISSING", kMdlPart, true},
      {kFeatureComponent, kFeatureActive, nullptr, "BROKEN", kMdlAssembly, true},
  };
  auto found = features(top);
  // Asserted so that expected[i] below stays in range.
  ASSERT_EQ(found.size(), std::size(expected));
  ProMdl firstBolt;
  for (std::size_t i = 0; i < found.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& e = expected[i];
    int type = 0, status = -1;
    ASSERT_EQ(kit_->ProFeatureTypeGet(found[i], type), kOk);
    EXPECT_EQ(type, e.type);
    ASSERT_EQ(kit_->ProFeatureStatusGet(found[i], status), kOk);
    EXPECT_EQ(status, e.status);
    ProMdl child;
    // A component whose model cannot be loaded (missing or broken) gives kNotFound. Asking a
    // non-component feature for its model gives kBadContext.
    Status got = kit_->ProAsmcompMdlGet(found[i], child);
    if (e.model != nullptr) {
      ASSERT_EQ(got, kOk);
      EXPECT_EQ(nameOf(child), e.model);
      // firstBolt is set at row 0 and read only at row 2; both rows are bolt.prt.
      if (i == 0) firstBolt = child;
      if (i == 2) {
        EXPECT_EQ(child, firstBolt);  // one model, used twice
      }
    } else {
      EXPECT_EQ(got, e.type == kFeatureComponent ? kNotFound : kBadContext);
    }
    ProMdlType nameType = 0;
    std::u16string name;
    // Starts at the opposite of the expected value, so the check fails unless the call writes it.
    bool placed = !e.placed;
    if (e.name != nullptr) {
      ASSERT_EQ(kit_->ProAsmcompMdlNameGet(found[i], nameType, name), kOk);
      EXPECT_EQ(toNarrow(name), e.name);
      EXPECT_EQ(nameType, e.nameType);
      ASSERT_EQ(kit_->ProAsmcompIsPlaced(found[i], placed), kOk);
      EXPECT_EQ(placed, e.placed);
    } else {
      // The non-component feature rejects every component query with kBadContext.
      EXPECT_EQ(kit_->ProAsmcompMdlNameGet(found[i], nameType, name), kBadContext);
      EXPECT_EQ(kit_->ProAsmcompIsPlaced(found[i], placed), kBadContext);
    }
    std::vector<ProExtParent> parents;
    // None of top.asm's features has external parents, whatever the component state.
    ASSERT_EQ(kit_->ProFeatureExternParentsGet(found[i], kExtRefAll, parents), kOk);
    EXPECT_TRUE(parents.empty());
  }
  int type = 0;
  // No feature with id 99 exists in top, so the lookup fails with kNotFound rather than
  // kBadContext.
  EXPECT_EQ(kit_->ProFeatureTypeGet(ProFeature{top, 99}, type), kNotFound);
}

TEST_F(ChildrenTest, ExternalReferences) {
  // Three features: an external reference to skeleton.prt, a suppressed one to gone.prt, which has
  // no file, and a plain feature.
  writeModel("body.prt", "PRT", "extref skeleton.prt\nextref gone.prt suppressed\nfeature 923\n");
  writeModel("skeleton.prt", "PRT");
  startInModels();
  ProMdl body = retrieve(u"body", kMdlPart);
  auto found = features(body);
  ASSERT_EQ(found.size(), 3u);

  std::vector<ProExtParent> parents;
  ASSERT_EQ(kit_->ProFeatureExternParentsGet(found[0], kExtRefAll, parents), kOk);
  ASSERT_EQ(parents.size(), 1u);
  ASSERT_EQ(parents[0].refs.size(), 1u);
  ProMdl target;
  ASSERT_EQ(kit_->ProExtRefMdlGet(parents[0].refs[0], target), kOk);
  EXPECT_EQ(nameOf(target), "SKELETON.PRT");
  int type = 0;
  ASSERT_EQ(kit_->ProFeatureTypeGet(found[0], type), kOk);
  EXPECT_EQ(type, kFeatureExternalRef);
  ProMdl none;
  // An external-reference feature is not a component.
  EXPECT_EQ(kit_->ProAsmcompMdlGet(found[0], none), kBadContext);

  // `parents` still holds the first result, so a size of 1 shows the call replaces its contents
  // instead of appending.
  ASSERT_EQ(kit_->ProFeatureExternParentsGet(found[1], kExtRefAll, parents), kOk);
  ASSERT_EQ(parents.size(), 1u);
  EXPECT_EQ(kit_->ProExtRefMdlGet(parents[0].refs[0], target), kNotFound);  // its file is missing
  int status = 0;
  ASSERT_EQ(kit_->ProFeatureStatusGet(found[1], status), kOk);
  EXPECT_EQ(status, kFeatureSuppressed);

  // 7 is not an accepted reference kind, so the call fails with kBadInputs.
  EXPECT_EQ(kit_->ProFeatureExternParentsGet(found[0], 7, parents), kBadInputs);
}

TEST_F(ChildrenTest, FamilyTableInstancesAreModelsOfTheirOwn) {
  // The ".2" suffix is the file's version, reported later as data.version 2.
  writeModel("bolt.prt.2", "PRT",
             "param LENGTH integer = 10\n"
             "feature 917\n"
             "instance BOLT_SHORT\n"
             "instance BOLT_LONG fails_verification\n");
  writeModel("plain.prt", "PRT");
  startInModels();
  ProMdl bolt = retrieve(u"bolt", kMdlPart);
  // Only a model with instance lines has a family table; plain.prt gives kNotFound.
  EXPECT_EQ(kit_->ProSolidFamtableCheck(bolt), kOk);
  EXPECT_EQ(kit_->ProSolidFamtableCheck(retrieve(u"plain", kMdlPart)), kNotFound);
  EXPECT_THAT(instances(bolt), ElementsAre("BOLT_SHORT", "BOLT_LONG"));

  ProMdl mdl;
  EXPECT_EQ(kit_->ProMdlRetrieve(u"bolt_long", kMdlPart, mdl), kNotFound);  // no file of its own
  ProFamtable table;
  ASSERT_EQ(kit_->ProFamtableInit(bolt, table), kOk);
  ProFaminstance instance;
  // A name not in the table fails. The lookup below shows names match regardless of case, and the
  // fails_verification flag does not stop retrieval.
  EXPECT_EQ(kit_->ProFaminstanceInit(u"BOLT_MEDIUM", table, instance), kNotFound);
  ASSERT_EQ(kit_->ProFaminstanceInit(u"bolt_long", table, instance), kOk);
  ProMdl longBolt;
  ASSERT_EQ(kit_->ProFaminstanceRetrieve(instance, longBolt), kOk);
  ProMdldata data;
  ASSERT_EQ(kit_->ProMdldataGet(longBolt, data), kOk);
  EXPECT_EQ(data.name, u"BOLT_LONG");
  EXPECT_EQ(data.type, u"PRT");
  // The instance reports the generic's directory and version, since it has no file of its own.
  EXPECT_EQ(data.path, kitDirectory(models()));
  EXPECT_EQ(data.version, 2);
  ASSERT_EQ(kit_->ProMdlInit(u"BOLT_LONG", kMdlPart, mdl), kOk);  // now in session
  EXPECT_EQ(mdl, longBolt);
  ProParameter length;
  EXPECT_EQ(kit_->ProParameterInit(itemOf(longBolt), u"LENGTH", length), kOk);  // the generic's
  // The instance carries the generic's single feature but no family table of its own.
  EXPECT_EQ(features(longBolt).size(), 1u);
  EXPECT_EQ(kit_->ProSolidFamtableCheck(longBolt), kNotFound);

  // The generic's own name names the generic.
  ASSERT_EQ(kit_->ProFaminstanceInit(u"BOLT", table, instance), kOk);
  ASSERT_EQ(kit_->ProFaminstanceRetrieve(instance, mdl), kOk);
  EXPECT_EQ(mdl, bolt);

  // Erasing the generic with what it brought takes its instances along.
  ASSERT_EQ(kit_->ProMdlEraseAll(bolt), kOk);
  EXPECT_EQ(kit_->ProMdlInit(u"BOLT_LONG", kMdlPart, mdl), kNotFound);
}

TEST_F(ChildrenTest, SavingAnInstanceSavesItsGeneric) {
  writeModel("bolt.prt", "PRT", "instance BOLT_SHORT\n");
  startInModels();
  ProFamtable table;
  ASSERT_EQ(kit_->ProFamtableInit(retrieve(u"bolt", kMdlPart), table), kOk);
  ProFaminstance instance;
  ASSERT_EQ(kit_->ProFaminstanceInit(u"BOLT_SHORT", table, instance), kOk);
  ProMdl shortBolt;
  ASSERT_EQ(kit_->ProFaminstanceRetrieve(instance, shortBolt), kOk);
  ASSERT_EQ(kit_->ProMdlSave(shortBolt), kOk);
  // The generic had no version suffix and is saved as version 1, with its instance line kept. No
  // file is written for the instance.
  EXPECT_THAT(readFile(models() / "bolt.prt.1"), ::testing::HasSubstr("instance BOLT_SHORT"));
  EXPECT_FALSE(std::filesystem::exists(models() / "bolt_short.prt.1"));
}

TEST_F(ChildrenTest, DrawingModelsSheetsAndFormats) {
  // Three drawing models, one of them without a file; three sheets, the second without a format;
  // sheet 2 current.
  writeModel("plate.drw", "DRW",
             "drawing_model plate.prt\n"
             "drawing_model lost.prt\n"
             "drawing_model frame.asm\n"
             "sheet a3.frm\n"
             "sheet\n"
             "sheet a3.frm\n"
             "current_sheet 2\n");
  writeModel("plate.prt", "PRT");
  writeModel("frame.asm", "ASM");
  writeModel("a3.frm", "FRM");
  writeModel("part.prt", "PRT");
  startInModels();
  ProMdl drawing = retrieve(u"plate", kMdlDrawing);

  std::vector<ProMdl> shown;
  ASSERT_EQ(kit_->prodrw_get_drawing_models(drawing, shown), kOk);
  ASSERT_EQ(shown.size(), 2u);  // the missing one is left out
  EXPECT_EQ(nameOf(shown[0]), "PLATE.PRT");
  EXPECT_EQ(nameOf(shown[1]), "FRAME.ASM");

  int count = 0, sheet = 0;
  ASSERT_EQ(kit_->prodrw_number_sheets(drawing, count), kOk);
  // Counts every sheet line, including the one without a format.
  EXPECT_EQ(count, 3);
  ASSERT_EQ(kit_->prodrw_get_current_sheet(drawing, sheet), kOk);
  EXPECT_EQ(sheet, 2);
  std::u16string format;
  EXPECT_EQ(kit_->prodb_get_dwg_fmt_name(drawing, format), kNotFound);  // sheet 2 has none
  // Sheets are numbered from 1 to the count. 4 and 0 are rejected below and leave the current
  // sheet at 3.
  ASSERT_EQ(kit_->prodrw_set_current_sheet(drawing, 3), kOk);
  ASSERT_EQ(kit_->prodb_get_dwg_fmt_name(drawing, format), kOk);
  // "a3.frm" is reported as the upper-case name without its extension, which retrieves as a format
  // model.
  EXPECT_EQ(format, u"A3");
  ProMdl formatModel;
  ASSERT_EQ(kit_->ProMdlRetrieve(format, kMdlFormat, formatModel), kOk);
  EXPECT_EQ(nameOf(formatModel), "A3.FRM");
  EXPECT_EQ(kit_->prodrw_set_current_sheet(drawing, 4), kBadInputs);
  EXPECT_EQ(kit_->prodrw_set_current_sheet(drawing, 0), kBadInputs);
  ASSERT_EQ(kit_->prodrw_get_current_sheet(drawing, sheet), kOk);
  EXPECT_EQ(sheet, 3);

  ProMdl part = retrieve(u"part", kMdlPart);
  // Sheet queries need a drawing, and feature visits need a solid; each gives kBadContext on the
  // other kind.
  EXPECT_EQ(kit_->prodrw_number_sheets(part, count), kBadContext);
  EXPECT_EQ(kit_->ProSolidFeatVisit(drawing, nullptr, [](const ProFeature&) { return kOk; }), kBadContext);
}

TEST_F(ChildrenTest, ManufacturingModelsAndTheirAssembly) {
  // The mfg_assembly line names the model that ProMfgAssemGet returns.
  writeModel("cut.mfg", "MFG", "mfg_assembly cut_asm.asm\n");
  writeModel("cut_asm.asm", "ASM", "component stock.prt\n");
  writeModel("stock.prt", "PRT");
  writeModel("lost.mfg", "MFG", "mfg_assembly absent.asm\n");
  writeModel("empty.mfg", "MFG");
  startInModels();
  ProMdl assembly;
  ASSERT_EQ(kit_->ProMfgAssemGet(retrieve(u"cut", kMdlManufacturing), assembly), kOk);
  EXPECT_EQ(nameOf(assembly), "CUT_ASM.ASM");
  bool modified = true;
  // Getting the assembly through its manufacturing model does not mark it modified. The flag
  // starts true, so the check fails unless it is written.
  ASSERT_EQ(kit_->ProMdlModifVerify(assembly, modified), kOk);
  EXPECT_FALSE(modified);
  // A named assembly without a file and a manufacturing model without the line both give
  // kNotFound; a part gives kBadContext.
  EXPECT_EQ(kit_->ProMfgAssemGet(retrieve(u"lost", kMdlManufacturing), assembly), kNotFound);
  EXPECT_EQ(kit_->ProMfgAssemGet(retrieve(u"empty", kMdlManufacturing), assembly), kNotFound);
  EXPECT_EQ(kit_->ProMfgAssemGet(retrieve(u"stock", kMdlPart), assembly), kBadContext);
}

TEST_F(ChildrenTest, EveryModelTypeRetrievesWithItsTypeText) {
  struct Case {
    const char* file;
    const char* type;
    ProMdlType kitType;
  };
  const Case cases[] = {{"a.prt", "PRT", kMdlPart},          {"a.asm", "ASM", kMdlAssembly},
                        {"a.drw", "DRW", kMdlDrawing},       {"a.frm", "FRM", kMdlFormat},
                        {"a.mfg", "MFG", kMdlManufacturing}, {"a.lay", "LAY", kMdlLayout},
                        {"a.sec", "SEC", kMdlSection},       {"a.dgm", "DGM", kMdlDiagram},
                        {"a.rep", "REP", kMdlReport},        {"a.mrk", "MRK", kMdlMarkup}};
  // All ten files share the base name "a"; only their types tell them apart.
  for (const auto& c : cases) writeModel(c.file, c.type);
  startInModels();
  for (const auto& c : cases) {
    ProMdl mdl;
    // The upper-case "A" finds files named "a.*", so retrieval ignores case, as BOLT_LONG did
    // above.
    ASSERT_EQ(kit_->ProMdlRetrieve(u"A", c.kitType, mdl), kOk) << c.file;
    EXPECT_EQ(nameOf(mdl), std::string("A.") + c.type);
  }
}

}  // namespace
}  // namespace toolkit::testing
