// Directories, retrieval, model data, versions, save, backup, erase and bad
// model files.
#include <gmock/gmock.h>

#include "common/text.h"
#include "platform/system/path_separator.h"
#include "platform/toolkit/tests/kit_fixture.h"

namespace toolkit::testing {
namespace {

using common::toNarrow;
using common::toUtf16;
using ::testing::HasSubstr;

class ModelTest : public KitTest {
 protected:
  std::u16string modelsDir() const { return kitDirectory(models()); }
};

// Covers absolute and relative changes, and checks that failing changes (kNotFound for a missing
// directory, kBadInputs for an empty path) leave the current directory as it was.
TEST_F(ModelTest, DirectoryChangeAndCurrentDirectory) {
  // The sub directory must exist before the relative change to "sub" below; create_directories
  // also creates models() itself.
  std::filesystem::create_directories(models() / "sub");
  ASSERT_EQ(start(), kOk);
  std::u16string current;
  EXPECT_EQ(kit_->ProDirectoryChange(toUtf16(models().string())), kOk);
  EXPECT_EQ(kit_->ProDirectoryCurrentGet(current), kOk);
  EXPECT_EQ(current, modelsDir());
  EXPECT_EQ(kit_->ProDirectoryChange(u"sub"), kOk);  // relative to the current one
  EXPECT_EQ(kit_->ProDirectoryCurrentGet(current), kOk);
  EXPECT_EQ(current, kitDirectory(models() / "sub"));
  // From models/sub, "../absent" names a sibling that was never created, so the change fails and
  // the current directory stays at sub.
  EXPECT_EQ(kit_->ProDirectoryChange(u"../absent"), kNotFound);
  EXPECT_EQ(kit_->ProDirectoryChange(u""), kBadInputs);
  EXPECT_EQ(kit_->ProDirectoryCurrentGet(current), kOk);
  EXPECT_EQ(current, kitDirectory(models() / "sub"));  // unchanged by the failures
  // Given with its trailing separator, a directory still ends in exactly one.
  EXPECT_EQ(kit_->ProDirectoryChange(kitDirectory(models())), kOk);
  EXPECT_EQ(kit_->ProDirectoryCurrentGet(current), kOk);
  EXPECT_EQ(current, modelsDir());
}

// The version is picked by number, not as text: "12" beats "3" although "3" sorts after "12" as a
// string. The value of V shows which file was read, and the suffix "x" is not a number, so its -1
// must never appear.
TEST_F(ModelTest, RetrievalTakesTheNewestVersion) {
  writeModel("bracket.prt.3", "PRT", "param V integer = 3\n");
  writeModel("bracket.prt.12", "PRT", "param V integer = 12\n");
  writeModel("bracket.prt", "PRT", "param V integer = 0\n");
  writeModel("bracket.prt.x", "PRT", "param V integer = -1\n");  // not a version
  writeModel("plain.prt", "PRT");
  startInModels();

  // The upper-case name finds the lower-case files because model names are compared ignoring ASCII
  // case; the name is reported back in upper case.
  ProMdl bracket = retrieve(u"BRACKET", kMdlPart);  // names ignore case
  ProMdldata data;
  ASSERT_EQ(kit_->ProMdldataGet(bracket, data), kOk);
  EXPECT_EQ(data.name, u"BRACKET");
  EXPECT_EQ(data.type, u"PRT");
  // The path is only the directory, ending in the separator, so it equals modelsDir(); the device
  // is empty.
  EXPECT_EQ(data.path, modelsDir());
  EXPECT_EQ(data.device, u"");
  EXPECT_EQ(data.version, 12);
  ProParameter v;
  ProParamvalue value;
  ASSERT_EQ(kit_->ProParameterInit(itemOf(bracket), u"V", v), kOk);
  ASSERT_EQ(kit_->ProParameterValueGet(v, value), kOk);
  EXPECT_EQ(value.integer, 12);

  // plain has only an unnumbered file, so its version is 0 rather than 1.
  ASSERT_EQ(kit_->ProMdldataGet(retrieve(u"plain", kMdlPart), data), kOk);
  EXPECT_EQ(data.version, 0);  // only the unnumbered file

  ProMdl again;
  // A second retrieve of a model already in session returns the same handle instead of loading the
  // file again.
  EXPECT_EQ(kit_->ProMdlRetrieve(u"bracket", kMdlPart, again), kOk);
  EXPECT_EQ(again, bracket);                                                    // from the session
  // The same name asked for as an assembly is not found: the part in session does not match, and
  // there is no bracket.asm file.
  EXPECT_EQ(kit_->ProMdlRetrieve(u"bracket", kMdlAssembly, again), kNotFound);  // type counts
}

// The text passed to startInModels turns on a workspace; with it, data.version is 0 even though
// the file read was bracket.prt.2.
TEST_F(ModelTest, WorkspaceHidesVersionsFromModelData) {
  writeModel("bracket.prt.2", "PRT");
  startInModels("workspace main_ws\n");
  std::u16string workspace;
  EXPECT_EQ(kit_->ProCurrentWorkspaceGet(workspace), kOk);
  EXPECT_EQ(workspace, u"main_ws");
  ProMdldata data;
  ASSERT_EQ(kit_->ProMdldataGet(retrieve(u"bracket", kMdlPart), data), kOk);
  EXPECT_EQ(data.version, 0);
}

// With no workspace the call fails, and the out-parameter keeps its old text because
// out-parameters are written only on success.
TEST_F(ModelTest, NoWorkspaceByDefault) {
  ASSERT_EQ(start(), kOk);
  std::u16string workspace = u"untouched";
  EXPECT_EQ(kit_->ProCurrentWorkspaceGet(workspace), kNotFound);
  EXPECT_EQ(workspace, u"untouched");
}

// secret.prt lies one level above the models directory, so "../secret" would reach a real file if
// path-like names were accepted; kBadInputs has to come before any file lookup.
TEST_F(ModelTest, RetrieveRejectsNamesThatAreNotModelNames) {
  dir_.write("secret.prt", modelText("PRT"));  // beside the models directory
  startInModels();
  ProMdl mdl;
  // An empty name, a parent step, a separator, a name with an extension and a 32-letter name are
  // each refused as model names.
  const std::vector<std::u16string> badNames = {u"", u"../secret", u"sub/part", u"a.prt",
                                                std::u16string(32, u'A')};
  for (const auto& name : badNames)
    EXPECT_EQ(kit_->ProMdlRetrieve(name, kMdlPart, mdl), kBadInputs) << toNarrow(name);
  EXPECT_EQ(kit_->ProMdlRetrieve(u"absent", kMdlPart, mdl), kNotFound);
  // Type 7 is refused before the file is looked for, so the answer is kBadInputs rather than the
  // kNotFound the line before gets.
  EXPECT_EQ(kit_->ProMdlRetrieve(u"absent", 7, mdl), kBadInputs);  // not a model type
}

// ProMdlInit only looks in the session and never loads from disk, unlike ProMdlRetrieve.
TEST_F(ModelTest, InitFindsOnlyModelsInSession) {
  writeModel("part.prt", "PRT");
  startInModels();
  ProMdl mdl;
  EXPECT_EQ(kit_->ProMdlInit(u"part", kMdlPart, mdl), kNotFound);
  ProMdl retrieved = retrieve(u"part", kMdlPart);
  ASSERT_EQ(kit_->ProMdlInit(u"PART", kMdlPart, mdl), kOk);
  EXPECT_EQ(mdl, retrieved);
  // After the erase the name is gone from the session and the old handle itself answers
  // kBadInputs.
  ASSERT_EQ(kit_->ProMdlErase(mdl), kOk);
  EXPECT_EQ(kit_->ProMdlInit(u"part", kMdlPart, mdl), kNotFound);
  ProMdldata data;
  EXPECT_EQ(kit_->ProMdldataGet(retrieved, data), kBadInputs);  // the handle is gone
  // A default ProMdl is the null handle and is refused.
  EXPECT_EQ(kit_->ProMdlErase(ProMdl{}), kBadInputs);
}

// The retrieve reads part.prt.4, the highest version; saving writes 4+1 = 5 into the models
// directory even after the current directory has moved to elsewhere.
TEST_F(ModelTest, SaveWritesTheNextVersionIntoTheModelsOwnDirectory) {
  writeModel("part.prt.4", "PRT", "param NOTE text = first\n");
  writeModel("part.prt.2", "PRT");
  std::filesystem::create_directories(dir_.path() / "elsewhere");
  startInModels();
  ProMdl part = retrieve(u"part", kMdlPart);
  // modified starts as true, so the expectation of false shows the call really wrote it.
  bool modified = true;
  ASSERT_EQ(kit_->ProMdlModifVerify(part, modified), kOk);
  EXPECT_FALSE(modified);
  ProParameter note;
  ASSERT_EQ(kit_->ProParameterInit(itemOf(part), u"NOTE", note), kOk);
  ProParamvalue value;
  value.type = kParamText;
  value.text = u"second";
  // Changing one value is enough to set the modified state.
  ASSERT_EQ(kit_->ProParameterValueSet(note, value), kOk);
  ASSERT_EQ(kit_->ProMdlModifVerify(part, modified), kOk);
  EXPECT_TRUE(modified);

  // The current directory does not decide where a model is saved.
  ASSERT_EQ(kit_->ProDirectoryChange(toUtf16((dir_.path() / "elsewhere").string())), kOk);
  ASSERT_EQ(kit_->ProMdlSave(part), kOk);
  EXPECT_THAT(readFile(models() / "part.prt.5"), HasSubstr("param NOTE text = second"));
  // Nothing but the session's output, which follows the current directory.
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path() / "elsewhere"))
    EXPECT_THAT(entry.path().filename().string(), ::testing::AnyOf("std.out", "std.err"));
  // The save cleared the modified state and moved the model to version 5, so the next save writes
  // part.prt.6.
  ASSERT_EQ(kit_->ProMdlModifVerify(part, modified), kOk);
  EXPECT_FALSE(modified);
  ProMdldata data;
  ASSERT_EQ(kit_->ProMdldataGet(part, data), kOk);
  EXPECT_EQ(data.version, 5);
  ASSERT_EQ(kit_->ProMdlSave(part), kOk);
  EXPECT_TRUE(std::filesystem::exists(models() / "part.prt.6"));
}

// backups already holds part.prt.7, so the backup becomes part.prt.8: the next version in the
// target directory, not the model's own 3+1.
TEST_F(ModelTest, BackupWritesACopyIntoTheGivenDirectory) {
  writeModel("part.prt.3", "PRT", "param COST real = 2.5\n");
  auto backups = dir_.path() / "backups";
  std::filesystem::create_directories(backups);
  dir_.write("backups/part.prt.7", modelText("PRT"));
  startInModels();
  ProMdl part = retrieve(u"part", kMdlPart);
  ProMdldata data;
  ASSERT_EQ(kit_->ProMdldataGet(part, data), kOk);
  // Only the path is replaced; the other fields come from ProMdldataGet.
  data.path = kitDirectory(backups);
  ASSERT_EQ(kit_->ProMdlBackup(part, data), kOk);
  EXPECT_THAT(readFile(backups / "part.prt.8"), HasSubstr("param COST real = 2.5"));
  ASSERT_EQ(kit_->ProMdldataGet(part, data), kOk);
  // After the backup the model still reports the models directory and version 3.
  EXPECT_EQ(data.path, modelsDir());  // the model stays where it was
  EXPECT_EQ(data.version, 3);
  // A directory that does not exist gives kNotFound.
  data.path = toUtf16((dir_.path() / "absent").string());
  EXPECT_EQ(kit_->ProMdlBackup(part, data), kNotFound);
}

// top.asm brings in bolt and sub, and sub brings in nut; erasing all from top removes those four,
// while other, retrieved on its own, keeps its place and handle.
TEST_F(ModelTest, EraseAllTakesWhatTheModelBroughtIn) {
  writeModel("top.asm", "ASM", "component bolt.prt\ncomponent sub.asm\n");
  writeModel("sub.asm", "ASM", "component nut.prt\n");
  writeModel("bolt.prt", "PRT");
  writeModel("nut.prt", "PRT");
  writeModel("other.prt", "PRT");
  startInModels();
  ProMdl other = retrieve(u"other", kMdlPart);
  ProMdl top = retrieve(u"top", kMdlAssembly);
  ProMdl mdl;
  // nut is reached only through sub, so retrieving top loads components at every depth.
  ASSERT_EQ(kit_->ProMdlInit(u"nut", kMdlPart, mdl), kOk);  // brought in with the assembly
  ASSERT_EQ(kit_->ProMdlEraseAll(top), kOk);
  for (auto [name, type] :
       {std::pair{u"top", kMdlAssembly}, {u"sub", kMdlAssembly}, {u"bolt", kMdlPart}, {u"nut", kMdlPart}})
    EXPECT_EQ(kit_->ProMdlInit(name, type, mdl), kNotFound) << toNarrow(name);
  EXPECT_EQ(kit_->ProMdlInit(u"other", kMdlPart, mdl), kOk);
  EXPECT_EQ(mdl, other);
}

// The view line lists 16 numbers rows first, so the second gives m[0][1] = 1 and the fifth gives
// m[1][0] = -1.
TEST_F(ModelTest, ViewMatrixOfAModelOrOfTheCurrentOne) {
  writeModel("turned.prt", "PRT", "view 0 1 0 0 -1 0 0 0 0 0 1 0 0 0 0 1\n");
  writeModel("plain.prt", "PRT");
  startInModels();
  ProMatrix m;
  // A null model means the current model, and before any retrieve there is none, hence
  // kBadContext.
  EXPECT_EQ(kit_->ProViewMatrixGet(ProMdl{}, m), kBadContext);  // no current model yet
  ProMdl turned = retrieve(u"turned", kMdlPart);
  ASSERT_EQ(kit_->ProViewMatrixGet(ProMdl{}, m), kOk);
  EXPECT_EQ(m[0][1], 1.0);
  EXPECT_EQ(m[1][0], -1.0);
  // Retrieving plain makes it current; it has no view line, so the identity matrix is read.
  retrieve(u"plain", kMdlPart);
  ASSERT_EQ(kit_->ProViewMatrixGet(ProMdl{}, m), kOk);
  EXPECT_EQ(m[0][0], 1.0);  // identity by default
  // An explicit handle reads that model whatever the current one is.
  ASSERT_EQ(kit_->ProViewMatrixGet(turned, m), kOk);
  EXPECT_EQ(m[0][0], 0.0);
  ProMdl found;
  // A look-up with ProMdlInit makes turned current again.
  ASSERT_EQ(kit_->ProMdlInit(u"turned", kMdlPart, found), kOk);  // a look-up makes it current
  ASSERT_EQ(kit_->ProViewMatrixGet(ProMdl{}, m), kOk);
  EXPECT_EQ(m[1][0], -1.0);
}

// ProPathCreate works without the CAD process. For example, "/m/" with BRACKET, PRT and 12 gives
// "/m/bracket.prt.12": no separator is added, the name and type are lower-cased and ".12" is
// appended. "/m" gets the platform separator, and an empty directory leaves a bare "x.drw.1".
TEST_F(ModelTest, PathCreate) {
  // Either separator ends a directory; the one added is the platform's.
  const std::u16string sep(1, char16_t(ktsys::kPathSeparator));
  struct Case {
    std::u16string dir, name, type;
    int version;
    Status status;
    std::u16string path;
  };
  // On a failing case the expected path is empty, because the out-parameter is left untouched.
  const Case cases[] = {
      {u"/m/", u"BRACKET", u"PRT", 12, kOk, u"/m/bracket.prt.12"},
      {u"/m" + sep, u"nut", u"PRT", 0, kOk, u"/m" + sep + u"nut.prt"},
      {u"/m", u"Bolt", u"ASM", 0, kOk, u"/m" + sep + u"bolt.asm"},
      {u"", u"x", u"DRW", 1, kOk, u"x.drw.1"},
      {u"/m/", u"x", u"XYZ", 1, kBadInputs, u""},
      {u"/m/", u"", u"PRT", 1, kBadInputs, u""},
      {u"/" + std::u16string(255, u'd') + u"/", u"x", u"PRT", 1, kTextTooLong, u""},
  };
  for (const auto& c : cases) {
    std::u16string path;
    EXPECT_EQ(kit_->ProPathCreate(c.dir, c.name, c.type, c.version, path), c.status) << toNarrow(c.name);
    EXPECT_EQ(path, c.path) << toNarrow(c.name);
  }
}

// Each broken file must give kInvalidFile and leave its file name and reason in std.err, and the
// session must keep answering afterwards.
TEST_F(ModelTest, BadModelFilesFailAloneAndTheSessionGoesOn) {
  struct Case {
    const char* file;
    ProMdlType type;
    std::string text;
    const char* message;
  };
  const Case cases[] = {
      {"truncated.prt", kMdlPart, "xtop-model 1\ntype PRT\nparam A integer = 1\n", "truncated"},
      {"unknown.prt", kMdlPart, modelText("PRT", "colour red\n"), "unknown key 'colour'"},
      {"twice.prt", kMdlPart, modelText("PRT", "param A integer = 1\nparam A real = 2\n"),
       "duplicate parameter 'A'"},
      {"long.prt", kMdlPart, modelText("PRT", "param A text = " + std::string(100000, 'x') + "\n"),
       "longer than 4096"},
      {"wrongtype.prt", kMdlPart, modelText("ASM"), "does not match"},
      {"garbage.prt", kMdlPart,
       std::string("\x7f"
                   "ELF\x01\x02",
                   6),
       "does not start with"},
      {"ring1.asm", kMdlAssembly, modelText("ASM", "component ring2.asm\n"), "cycle between models"},
  };
  // ring2 and ring3 are written directly and are not retrieved on their own; only ring1 is
  // retrieved, so ring1 → ring2 → ring3 → ring1 is found while its components load.
  dir_.write("models/ring2.asm", modelText("ASM", "component ring3.asm\n"));
  dir_.write("models/ring3.asm", modelText("ASM", "component ring1.asm\n"));
  writeModel("good.prt", "PRT");
  for (const auto& c : cases) dir_.write(std::filesystem::path("models") / c.file, c.text);
  startInModels();
  for (const auto& c : cases) {
    // The model name is the file name up to the first dot; for example, "wrongtype.prt" gives
    // "wrongtype".
    std::string name(c.file, std::string_view(c.file).find('.'));
    ProMdl mdl;
    EXPECT_EQ(kit_->ProMdlRetrieve(toUtf16(name), c.type, mdl), kInvalidFile) << c.file;
    // The whole std.err is read after each retrieve, so each case looks for its file name and
    // message in everything written so far.
    std::string errors = readFile(models() / "std.err");
    EXPECT_THAT(errors, HasSubstr(c.file)) << c.file;
    EXPECT_THAT(errors, HasSubstr(c.message)) << c.file;
  }
  ProMdl mdl;
  // No partly loaded member of the cycle is left in session.
  EXPECT_EQ(kit_->ProMdlInit(u"ring2", kMdlAssembly, mdl), kNotFound);  // nothing of the cycle stays
  // The session still answers and an intact model still loads after all the failures.
  EXPECT_EQ(kit_->ProSessionStatusGet(), kOk);
  retrieve(u"good", kMdlPart);
}

}  // namespace
}  // namespace toolkit::testing
