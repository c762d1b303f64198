// karvo across real processes: work that did not happen is never answered as done. A save
// the CAD system refused or could not finish, changes made in a session that was lost
// since, and a model of the same name that the session holds from another directory all
// fail, and nothing is written for them.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <filesystem>

#include "karvo/tests/karvo_server_fixture.h"

namespace karvo::testing {
namespace {

using automation::Bstr;
using automation::testing::isRunning;
using toolkit::testing::readFile;
namespace fs = std::filesystem;

bool holds(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// Every version file of a model in a directory.
std::vector<std::string> versionsOf(const fs::path& directory, const std::string& file) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(file + ".", 0) == 0) found.push_back(name);
  }
  std::sort(found.begin(), found.end());
  return found;
}

void killCad(ktsys::ProcessId karvo) {
  for (ktsys::ProcessId cad : cadProcessesOf(karvo)) {
    ASSERT_EQ(::kill(cad, SIGKILL), 0);
    ASSERT_TRUE(eventually([cad] { return !isRunning(cad); }));
  }
}

TEST_F(KarvoServerTest, SaveThatWritesNothingFails) {
  model("refused.prt", "PRT", "fault ProMdlSave refuse\n");
  model("crashing.prt", "PRT", "fault ProMdlSave crash\n");
  model("orphan.prt", "PRT");
  model("bolt.prt", "PRT");
  // A disk that takes no more: the CAD process may write no file past 64 KiB.
  std::string parameters;
  for (int i = 0; parameters.size() < 128 * 1024; ++i)
    parameters += "param P" + std::to_string(i) + " text = " + std::string(60, 'x') + "\n";
  model("large.prt", "PRT", parameters);
  const fs::path limited = dir_.write("proe/bin/limited.sh", "#!/bin/sh\ntrap '' XFSZ\nulimit -f 128\nexec \"" +
                                                                 startScript_.string() + "\" \"$@\"\n");
  fs::permissions(limited, fs::perms::owner_all);
  settings_ = settingsFile("limited.ini", "[Initialization]\ninit.file=" + limited.string() + "\n");
  ASSERT_NO_FATAL_FAILURE(start());
  const ktsys::ProcessId karvo = karvoPid();
  const fs::path models = dir_.path() / "models";

  const struct {
    const char* file;
    bool killBeforeSaving;
  } cases[] = {{"refused.prt", false}, {"crashing.prt", false}, {"orphan.prt", true}, {"large.prt", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    auto member = open(c.file);  // a lost session is started again by the open
    if (c.killBeforeSaving) {
      ASSERT_NO_FATAL_FAILURE(killCad(karvo));
    }
    EXPECT_EQ(adapter_->Save(member.get()), E_FAIL);
    EXPECT_EQ(versionsOf(models, c.file), std::vector<std::string>{}) << "nothing was written";
  }
  // The server goes on, and a save that writes its model still succeeds.
  auto bolt = open("bolt.prt");
  EXPECT_EQ(adapter_->Save(bolt.get()), S_OK);
  EXPECT_EQ(versionsOf(models, "bolt.prt"), std::vector<std::string>{"bolt.prt.1"});
  EXPECT_EQ(karvoPid(), karvo);
}

TEST_F(KarvoServerTest, ChangesOfALostSessionFailAndAreNeverSavedWithoutThem) {
  model("bolt.prt", "PRT", "param LENGTH real = 40\n");
  ASSERT_NO_FATAL_FAILURE(start());
  const ktsys::ProcessId karvo = karvoPid();
  auto member = open("bolt.prt");
  ASSERT_EQ(adapter_->CreateParameter(member.get(), Bstr(u"NOTE").get()), S_OK);
  ASSERT_NO_FATAL_FAILURE(killCad(karvo));

  // The change above died with the session: nothing may be reported as done on top of it,
  // not even once a new session runs.
  for (const bool restarted : {false, true}) {
    SCOPED_TRACE(restarted ? "after a restart" : "with the session gone");
    if (restarted) {
      ASSERT_EQ(adapter_->Restart(), S_OK);
    }
    EXPECT_EQ(adapter_->SetParameterValue(member.get(), Bstr(u"NOTE").get(), Bstr(u"x").get()), E_FAIL);
    EXPECT_EQ(adapter_->CreateParameter(member.get(), Bstr(u"OTHER").get()), E_FAIL);
    EXPECT_EQ(adapter_->DesignateParameter(member.get(), Bstr(u"LENGTH").get()), E_FAIL);
    EXPECT_EQ(adapter_->Save(member.get()), E_FAIL);
  }
  EXPECT_EQ(versionsOf(dir_.path() / "models", "bolt.prt"), std::vector<std::string>{});

  // Opened again in the new session, the model is changed and saved as usual.
  member = open("bolt.prt");
  EXPECT_EQ(adapter_->CreateParameter(member.get(), Bstr(u"NOTE").get()), S_OK);
  EXPECT_EQ(adapter_->Save(member.get()), S_OK);
  EXPECT_TRUE(holds(readFile(dir_.path() / "models/bolt.prt.1"), "param NOTE text"));
}

TEST_F(KarvoServerTest, DesignationTheCadSystemRefusesFails) {
  model("bolt.prt", "PRT", "param LENGTH real = 40\nfault ProParameterDesignationAdd refuse\n");
  model("nut.prt", "PRT", "param LENGTH real = 40\n");
  ASSERT_NO_FATAL_FAILURE(start());
  auto bolt = open("bolt.prt");
  EXPECT_EQ(adapter_->DesignateParameter(bolt.get(), Bstr(u"LENGTH").get()), E_FAIL);
  EXPECT_EQ(adapter_->DesignateParameter(bolt.get(), Bstr(u"*").get()), E_FAIL);
  // A name no parameter has designates nothing, and that is no failure.
  EXPECT_EQ(adapter_->DesignateParameter(bolt.get(), Bstr(u"MISSING").get()), S_OK);
  auto nut = open("nut.prt");
  EXPECT_EQ(adapter_->DesignateParameter(nut.get(), Bstr(u"LENGTH").get()), S_OK);
  EXPECT_EQ(adapter_->DesignateParameter(nut.get(), nullptr), E_FAIL);
}

class KarvoSameNameTest : public KarvoServerTest {
 protected:
  void SetUp() override {
    KarvoServerTest::SetUp();
    // projA's assembly brings projA's bolt into session; projB has a bolt of its own.
    dir_.write("models/projA/plate.asm", toolkit::testing::modelText("ASM", "component bolt.prt\n"));
    dir_.write("models/projA/bolt.prt", toolkit::testing::modelText("PRT", "param SIDE text = A\n"));
    dir_.write("models/projB/bolt.prt", toolkit::testing::modelText("PRT", "param SIDE text = B\n"));
  }
  std::vector<std::string> projectFiles(const char* project) const {
    std::vector<std::string> files;
    // std.out and std.err follow the session's current directory; only models count.
    for (const auto& entry : fs::directory_iterator(dir_.path() / "models" / project))
      if (const std::string name = entry.path().filename().string(); name.rfind("std.", 0) != 0)
        files.push_back(name);
    std::sort(files.begin(), files.end());
    return files;
  }
};

TEST_F(KarvoSameNameTest, OpenOfAModelWhoseNameTheSessionHoldsFromElsewhereFails) {
  ASSERT_NO_FATAL_FAILURE(start());
  open("projA/plate.asm");
  ASSERT_EQ(adapter_->Erase(), S_OK);  // the assembly goes; the bolt it brought stays

  auto member = create<ICoCADMember>(karvo::CLSID_CoCADMember);
  EXPECT_EQ(adapter_->Open(Bstr(modelPath("projB/bolt.prt")).get(), member.get()), E_FAIL);
  EXPECT_EQ(textOf(&ICoCADMember::GetFilename, member.get()), u"") << "not projA's bolt";
  EXPECT_EQ(adapter_->Save(member.get()), E_FAIL) << "no model is current";
  EXPECT_EQ(projectFiles("projA"), (std::vector<std::string>{"bolt.prt", "plate.asm"}));
  EXPECT_EQ(projectFiles("projB"), (std::vector<std::string>{"bolt.prt"}));
}

TEST_F(KarvoSameNameTest, ChangesActOnlyOnTheModelTheMemberNames) {
  ASSERT_NO_FATAL_FAILURE(start());
  auto bolt = open("projB/bolt.prt");
  ASSERT_EQ(adapter_->CreateParameter(bolt.get(), Bstr(u"NOTE").get()), S_OK);

  // Another client of the same server erases projB's bolt and brings in projA's.
  automation::ComPtr<ISpecificCADAdapter> first = adapter_;
  ASSERT_NO_FATAL_FAILURE(connect());
  ASSERT_EQ(adapter_->SetStartFile(Bstr(settings_.u16string()).get()), S_OK);
  ASSERT_EQ(adapter_->Init(Bstr(u"/loadpoint").get()), S_OK);
  open("projB/bolt.prt");
  ASSERT_EQ(adapter_->Erase(), S_OK);
  open("projA/plate.asm");

  EXPECT_EQ(first->SetParameterValue(bolt.get(), Bstr(u"SIDE").get(), Bstr(u"changed").get()), E_FAIL);
  EXPECT_EQ(first->Save(bolt.get()), E_FAIL);
  EXPECT_EQ(projectFiles("projA"), (std::vector<std::string>{"bolt.prt", "plate.asm"})) << "projA is untouched";
  EXPECT_EQ(projectFiles("projB"), (std::vector<std::string>{"bolt.prt"}));
}

TEST_F(KarvoServerTest, PathsThatCannotCrossUnchangedAreRefused) {
  // A directory whose name is what an unpaired surrogate would turn into.
  dir_.write("models/x?y/bolt.prt", toolkit::testing::modelText("PRT"));
  // A path whose numbered version file is one character longer than the kit's limit.
  const std::string tail = "/bolt.prt";
  const std::size_t pad = 259 - 1 - modelPath("").size() - tail.size();
  const std::string longDirectory(pad, 'd');
  ASSERT_LE(longDirectory.size(), 255u);
  dir_.write("models/" + longDirectory + tail, toolkit::testing::modelText("PRT"));
  dir_.write("models/" + longDirectory + tail + ".1", toolkit::testing::modelText("PRT"));
  ASSERT_EQ(modelPath(longDirectory + tail).size(), 258u);
  ASSERT_NO_FATAL_FAILURE(start());

  const struct {
    const char* what;
    Bstr path;
  } cases[] = {
      {"an unpaired surrogate", Bstr(modelPath("x") + u"\xD800" + u"y/bolt.prt")},
      {"a version file past the path limit", Bstr(modelPath(longDirectory + tail))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto member = create<ICoCADMember>(karvo::CLSID_CoCADMember);
    EXPECT_EQ(adapter_->Open(c.path.get(), member.get()), E_FAIL);
    EXPECT_EQ(textOf(&ICoCADMember::GetFilename, member.get()), u"");
    EXPECT_EQ(adapter_->Close(), E_FAIL) << "no model is current";
  }
  EXPECT_EQ(readFile(dir_.path() / "models" / longDirectory / "bolt.prt"), toolkit::testing::modelText("PRT"))
      << "the unnumbered file is left alone";
}

TEST_F(KarvoServerTest, PathLimitCountsCharacters) {
  // 249 characters, more than 259 bytes in the narrow form.
  std::string directory;
  for (int i = 0; i < 90; ++i) directory += "\xC3\xA9";  // é
  dir_.write("models/" + directory + "/" + directory + "/bolt.prt", toolkit::testing::modelText("PRT"));
  const std::u16string path = modelPath("") + std::u16string(90, u'\u00E9') + u"/" +
                              std::u16string(90, u'\u00E9') + u"/bolt.prt";
  ASSERT_LE(path.size(), 259u);
  ASSERT_NO_FATAL_FAILURE(start());
  auto member = create<ICoCADMember>(karvo::CLSID_CoCADMember);
  EXPECT_EQ(adapter_->Open(Bstr(path).get(), member.get()), S_OK);
  EXPECT_EQ(textOf(&ICoCADMember::GetFilename, member.get()), path);
}

TEST_F(KarvoServerTest, OpenMemberOfNothingFailsAndLeavesNothingCurrent) {
  model("bolt.prt", "PRT");
  ASSERT_NO_FATAL_FAILURE(start());
  auto bolt = open("bolt.prt");
  EXPECT_EQ(adapter_->OpenMember(nullptr), E_FAIL);
  EXPECT_EQ(adapter_->Close(), E_FAIL) << "the model opened before is no longer current";
  EXPECT_EQ(adapter_->Save(bolt.get()), E_FAIL);
}

TEST_F(KarvoServerTest, FirstCadProcessAlreadyHasTheRecipe) {
  ASSERT_NO_FATAL_FAILURE(start());
  const std::vector<ktsys::ProcessId> starts = cadStarts();
  ASSERT_EQ(starts.size(), 1u);
  const std::string environment = readFile("/proc/" + std::to_string(starts[0]) + "/environ");
  const std::string expected =
      std::string("PVIEW_DEFAULT_RECIPE=") + (dir_.path() / "loadpoint/recipe/default.rcp").string() + '\0';
  EXPECT_TRUE(holds(environment, expected));
}

}  // namespace
}  // namespace karvo::testing
