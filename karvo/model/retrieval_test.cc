// Opening models, the member that describes them, the copy of the newest version onto
// the unnumbered file, and bringing family-table instances into session.
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <fstream>

#include "common/cad_vocabulary.h"
#include "common/testing/native_path.h"
#include "common/text.h"
#include "karvo/model/model_services_fixture.h"

namespace karvo::testing {
namespace {

namespace fs = std::filesystem;
using common::toNarrow;
using common::testing::nativePath;

class RetrievalTest : public ModelServicesTest {
 protected:
  unsigned modeOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
  }
  std::string nameOfHandle(std::int32_t handle) {
    toolkit::ProMdldata data;
    EXPECT_EQ(kit_->ProMdldataGet(toolkit::ProMdl{static_cast<std::uint32_t>(handle)}, data), toolkit::kOk);
    return toNarrow(data.name);
  }
  ino_t inodeOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_ino;
  }
  // The files in models() but the CAD process's output, which follows its current directory.
  std::vector<std::string> modelFiles() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(models())) {
      std::string name = entry.path().filename().string();
      if (name != "std.out" && name != "std.err") names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(RetrievalTest, OpensEachKindAndDescribesIt) {
  struct Case {
    const char* open;  // the file name opened
    const char* file;  // on disk
    const char* type;  // its type line
    const char* name;
    const char* docNr;
    const char* modelName;
    common::CadMemberType memberType;
  };
  const Case cases[] = {
      {"bracket.prt", "bracket.prt", "PRT", "bracket.prt", "BRACKET-PRT", "BRACKET", common::kTypePart},
      {"plate.asm", "plate.asm", "ASM", "plate.asm", "PLATE-ASM", "PLATE", common::kTypeAssembly},
      {"sheet.drw", "sheet.drw", "DRW", "sheet.drw", "SHEET-DRW", "SHEET", common::kTypeDrawing},
      {"a4.frm", "a4.frm", "FRM", "a4.frm", "A4-FRM", "A4", common::kTypeDrawingFormat},
      // Kinds that model data does not name get type 0.
      {"plan.lay", "plan.lay", "LAY", "plan.lay", "PLAN-LAY", "PLAN", common::kTypeUnsupported},
      {"cut.sec", "cut.sec", "SEC", "cut.sec", "CUT-SEC", "CUT", common::kTypeUnsupported},
      {"wiring.dgm", "wiring.dgm", "DGM", "wiring.dgm", "WIRING-DGM", "WIRING", common::kTypeUnsupported},
      {"bom.rep", "bom.rep", "REP", "bom.rep", "BOM-REP", "BOM", common::kTypeUnsupported},
      {"notes.mrk", "notes.mrk", "MRK", "notes.mrk", "NOTES-MRK", "NOTES", common::kTypeUnsupported},
      // Only the three characters after the first dot are looked at.
      {"shaft.prt.7", "shaft.prt", "PRT", "shaft.prt", "SHAFT-PRT", "SHAFT", common::kTypePart},
      // The model name's case is the CAD system's; names and files are lower case.
      {"Mixed_Case.prt", "mixed_case.prt", "PRT", "mixed_case.prt", "MIXED_CASE-PRT", "MIXED_CASE",
       common::kTypePart},
  };
  for (const Case& c : cases) writeModel(c.file, c.type);
  startServices();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.open);
    const common::CadMember member = open(c.open);
    EXPECT_EQ(member.Name, c.name);
    EXPECT_EQ(member.FileName, modelPath(c.file));
    EXPECT_EQ(member.DocNr, c.docNr);
    EXPECT_EQ(toNarrow(member.ModelName.text()), c.modelName);
    EXPECT_EQ(member.Type, c.memberType);
    EXPECT_EQ(member.FamilyType, common::kFamilyTypeIndividual);
    EXPECT_EQ(member.CadSystem, common::kCadSystemProe);
    EXPECT_EQ(member.PartNr, "");
    EXPECT_EQ(member.IsRoot, 0);
    EXPECT_EQ(member.Handle, 0);
    EXPECT_FALSE(member.Generic);
    EXPECT_TRUE(member.Attributes.empty());
    EXPECT_TRUE(member.Links.empty());
  }
}

// A symbolic link at the unnumbered file is not written through: a copy of the newest
// version takes its place and what it named stays as it was.
TEST_F(RetrievalTest, LinkAtTheUnnumberedFileGivesWayToTheNewestVersion) {
  writeModel("bracket.prt.2", "PRT", "param V integer = 2\n");
  const fs::path elsewhere = dir_.path() / "elsewhere.prt";
  std::ofstream(elsewhere) << "not to be touched";
  fs::create_symlink(elsewhere, models() / "bracket.prt");
  startServices();
  EXPECT_EQ(open("bracket.prt").FileName, modelPath("bracket.prt"));
  EXPECT_FALSE(fs::is_symlink(models() / "bracket.prt"));
  EXPECT_EQ(readFile(models() / "bracket.prt"), readFile(models() / "bracket.prt.2"));
  EXPECT_EQ(readFile(elsewhere), "not to be touched");
}

// Opening again leaves an unnumbered file that already holds the newest version as it
// is (the same file); a newer version saved since is copied.
TEST_F(RetrievalTest, UnnumberedFileIsWrittenOnlyWhenItIsNotTheNewestVersion) {
  writeModel("bracket.prt.2", "PRT", "param NOTE text = first\n");
  startServices();
  const common::CadMember member = open("bracket.prt");
  const ino_t first = inodeOf(models() / "bracket.prt");
  open("bracket.prt");
  EXPECT_EQ(inodeOf(models() / "bracket.prt"), first);
  ASSERT_TRUE(services_->SetModelParameterValue(member, "NOTE", "saved"));
  ASSERT_TRUE(services_->SaveModel(member));
  ASSERT_TRUE(fs::exists(models() / "bracket.prt.3"));
  open("bracket.prt");
  EXPECT_EQ(readFile(models() / "bracket.prt"), readFile(models() / "bracket.prt.3"));
  EXPECT_NE(readFile(models() / "bracket.prt"), readFile(models() / "bracket.prt.2"));
}

TEST_F(RetrievalTest, NamesThatCannotBeOpened) {
  writeModel("bracket.prt", "PRT");
  writeModel("cut.mfg", "MFG");
  writeModel("broken.prt", "PRT", "colour red\n");
  startServices();
  for (const char* name : {"bracket", "bracket.PRT", "bracket.Prt", "cut.mfg", "bracket.pr", "bracket.", "",
                           ".prt", "absent.prt", "broken.prt", "../models/bracket.prt"})
    EXPECT_FALSE(services_->OpenInCurrentDirectory(models().string(), name).has_value()) << '"' << name << '"';
  EXPECT_TRUE(services_->OpenInCurrentDirectory(models().string(), "bracket.prt").has_value());
}

TEST_F(RetrievalTest, OpensAModelAlreadyInSessionWithoutItsFile) {
  writeModel("bracket.prt", "PRT");
  startServices();
  open("bracket.prt");
  fs::remove(models() / "bracket.prt");
  const common::CadMember member = open("bracket.prt");
  EXPECT_EQ(member.DocNr, "BRACKET-PRT");
}

// Without a workspace the model data names the version loaded; the newest version file
// is copied onto the unnumbered one. A model read from the unnumbered file is its own
// file: nothing is copied, and no file without its extension appears.
TEST_F(RetrievalTest, NewestVersionIsCopiedOntoTheUnnumberedFile) {
  writeModel("bracket.prt.3", "PRT", "param V integer = 3\n");
  writeModel("bracket.prt.12", "PRT", "param V integer = 12\n");
  writeModel("bracket.prt", "PRT", "param V integer = 0\n");
  writeModel("fresh.asm.2", "ASM");
  writeModel("plain.prt", "PRT", "param V integer = 0\n");
  startServices();

  EXPECT_EQ(open("bracket.prt").FileName, modelPath("bracket.prt"));
  EXPECT_EQ(readFile(models() / "bracket.prt"), readFile(models() / "bracket.prt.12"));

  EXPECT_EQ(open("fresh.asm").FileName, modelPath("fresh.asm"));  // created
  EXPECT_EQ(readFile(models() / "fresh.asm"), readFile(models() / "fresh.asm.2"));

  const std::string plainBefore = readFile(models() / "plain.prt");
  EXPECT_EQ(open("plain.prt").FileName, modelPath("plain.prt"));
  EXPECT_EQ(readFile(models() / "plain.prt"), plainBefore);
  EXPECT_THAT(modelFiles(), ::testing::ElementsAre("bracket.prt", "bracket.prt.12", "bracket.prt.3", "fresh.asm",
                                                   "fresh.asm.2", "plain.prt"));
}

// Model data of version 0 (read from the unnumbered file) whose version files appeared
// since: the newest of them is copied, as with a workspace.
TEST_F(RetrievalTest, ModelDataWithoutVersionTakesTheNewestVersionOnDisk) {
  writeModel("plain.prt", "PRT", "param V integer = 0\n");
  startServices();
  open("plain.prt");
  toolkit::ProMdldata data;
  ASSERT_EQ(kit_->ProMdldataGet(*inSession(u"plain", toolkit::kMdlPart), data), toolkit::kOk);
  ASSERT_EQ(data.version, 0);
  writeModel("plain.prt.2", "PRT", "param V integer = 2\n");
  writeModel("plain.prt.10", "PRT", "param V integer = 10\n");
  const common::CadMember member = services_->MemberFromModelData(data).value();
  EXPECT_EQ(member.FileName, modelPath("plain.prt"));
  EXPECT_EQ(readFile(models() / "plain.prt"), readFile(models() / "plain.prt.10"));
  EXPECT_FALSE(fs::exists(models() / "plain"));
}

TEST_F(RetrievalTest, WorkspaceCopiesTheNewestVersionOnDisk) {
  writeModel("bracket.prt.3", "PRT", "param V integer = 3\n");
  writeModel("bracket.prt.12", "PRT", "param V integer = 12\n");
  writeModel("plain.prt", "PRT", "param V integer = 0\n");
  startServices("workspace main_ws\n");
  ASSERT_TRUE(services_->workspace());
  EXPECT_EQ(open("bracket.prt").FileName, modelPath("bracket.prt"));
  EXPECT_EQ(readFile(models() / "bracket.prt"), readFile(models() / "bracket.prt.12"));
  const std::string plainBefore = readFile(models() / "plain.prt");
  EXPECT_EQ(open("plain.prt").FileName, modelPath("plain.prt"));
  EXPECT_EQ(readFile(models() / "plain.prt"), plainBefore);
  EXPECT_THAT(modelFiles(),
              ::testing::ElementsAre("bracket.prt", "bracket.prt.12", "bracket.prt.3", "plain.prt"));
}

// Model data that names a device: without a workspace its letter and a colon go before
// the directory; with one the directory is taken as it is.
TEST_F(RetrievalTest, DeviceLetterGoesBeforeTheDirectoryWithoutAWorkspace) {
  startServices();
  ASSERT_FALSE(services_->workspace());
  const toolkit::ProMdldata data{u"BRACKET", u"PRT", common::toUtf16(nativePath("/models/")), u"dev", 12};
  EXPECT_EQ(services_->MemberFromModelData(data)->FileName, "d:" + nativePath("/models/bracket.prt"));
}

TEST_F(RetrievalTest, DeviceIsNotUsedWithAWorkspace) {
  startServices("workspace main_ws\n");
  ASSERT_TRUE(services_->workspace());
  const toolkit::ProMdldata data{u"BRACKET", u"PRT", common::toUtf16(nativePath("/models/")), u"dev", 12};
  EXPECT_EQ(services_->MemberFromModelData(data)->FileName, nativePath("/models/bracket.prt"));
}

TEST_F(RetrievalTest, UnnumberedFileIsReplacedKeepingItsPermissions) {
  struct Case {
    const char* model;
    unsigned before;
    unsigned after;  // a read-only file is made writable first
  };
  const Case cases[] = {{"readonly", 0444, 0644}, {"ownonly", 0400, 0600}, {"shared", 0664, 0664},
                        {"private", 0600, 0600}};
  for (const Case& c : cases) {
    writeModel(std::string(c.model) + ".prt", "PRT", "param OLD integer = 1\n");
    ::chmod(modelPath(std::string(c.model) + ".prt").c_str(), c.before);
    writeModel(std::string(c.model) + ".prt.2", "PRT", "param NEW integer = 2\n");
  }
  startServices();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    const fs::path unnumbered = models() / (std::string(c.model) + ".prt");
    open(std::string(c.model) + ".prt");
    EXPECT_EQ(readFile(unnumbered), readFile(models() / (std::string(c.model) + ".prt.2")));
    EXPECT_EQ(modeOf(unnumbered), c.after);
  }
}

TEST_F(RetrievalTest, FailedCopyLeavesTheMemberAndTheUnnumberedPathAlone) {
  writeModel("odd.prt.2", "PRT");
  fs::create_directories(models() / "odd.prt");  // not a file: the copy cannot replace it
  startServices();
  const common::CadMember member = open("odd.prt");
  EXPECT_EQ(member.FileName, modelPath("odd.prt"));
  EXPECT_EQ(member.DocNr, "ODD-PRT");
  EXPECT_TRUE(fs::is_directory(models() / "odd.prt"));
}

class RetrieveInstanceTest : public RetrievalTest {
 protected:
  static common::CadMember instanceMember(std::u16string_view name, std::u16string_view generic) {
    common::CadMember member = memberNamed(name, common::kTypePart);
    member.FamilyType = common::kFamilyTypeInstance;
    if (!generic.empty()) {
      member.Generic = std::make_unique<common::CadMember>(memberNamed(generic, common::kTypePart));
    }
    return member;
  }
};

TEST_F(RetrieveInstanceTest, ThroughItsGenericThenByItsOwnName) {
  writeModel("bolt.prt", "PRT", "instance BOLT_SHORT\ninstance BOLT_LONG\n");
  startServices();
  common::CadMember viaGeneric = instanceMember(u"BOLT_LONG", u"BOLT");
  ASSERT_TRUE(services_->RetrieveInstance(viaGeneric));
  EXPECT_EQ(nameOfHandle(viaGeneric.Handle), "BOLT_LONG");
  EXPECT_EQ(inSession(u"BOLT_LONG", toolkit::kMdlPart)->id, static_cast<std::uint32_t>(viaGeneric.Handle));

  // Now in session, it is found by its own name; no generic is needed.
  common::CadMember ownName = instanceMember(u"BOLT_LONG", u"");
  ASSERT_TRUE(services_->RetrieveInstance(ownName));
  EXPECT_EQ(ownName.Handle, viaGeneric.Handle);
}

TEST_F(RetrieveInstanceTest, FailsLeavingTheHandle) {
  writeModel("bolt.prt", "PRT", "instance BOLT_SHORT\n");
  startServices();
  struct Case {
    const char* what;
    std::u16string name;
    std::u16string generic;
  };
  const Case cases[] = {
      {"neither is found", u"NUT_SHORT", u"NUT"},
      {"no generic", u"BOLT_SHORT", u""},
      {"not in the generic's table", u"BOLT_MEDIUM", u"BOLT"},
      {"no name", u"", u"BOLT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    common::CadMember member = instanceMember(c.name, c.generic);
    member.Handle = 77;
    EXPECT_FALSE(services_->RetrieveInstance(member));
    EXPECT_EQ(member.Handle, 77);
  }
}

}  // namespace
}  // namespace karvo::testing
