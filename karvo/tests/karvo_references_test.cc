// karvo across real processes: what a server process must not take from an earlier one
// or misread from its settings. A member kept by a client from a karvo that has ended
// names no model in the next karvo, and a time limit that means "no limit" says so in
// the server's log.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "common/profile_reader.h"
#include "common/text.h"
#include "karvo/tests/karvo_server_fixture.h"

namespace karvo::testing {
namespace {

using automation::Bstr;
using automation::ComPtr;
using toolkit::testing::readFile;
namespace fs = std::filesystem;

std::string lowerAscii(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return text;
}

// The attributes whose name or value holds `part`, compared without letter case.
std::vector<Attribute> mentioning(const std::vector<Attribute>& attributes, std::string_view part) {
  std::vector<Attribute> result;
  const std::string wanted = lowerAscii(std::string(part));
  for (const Attribute& attribute : attributes) {
    const std::string text = lowerAscii(common::toNarrow(attribute.name) + "=" + common::toNarrow(attribute.value));
    if (text.find(wanted) != std::string::npos) result.push_back(attribute);
  }
  return result;
}

// The names of the files of a directory, sorted.
std::vector<std::string> filesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class KarvoReferencesTest : public KarvoServerTest {
 protected:
  // Ends the running karvo by Exit and waits until it has gone.
  void exitServer() {
    const ktsys::ProcessId karvo = karvoPid();
    ASSERT_GT(karvo, 0);
    EXPECT_EQ(adapter_->Exit(), RPC_E_DISCONNECTED) << "the call does not return";
    adapter_.reset();
    ASSERT_TRUE(eventually([&] { return !automation::testing::isRunning(karvo); }));
  }

  // The first child of the current member (listed by GetChildren), in a new member object.
  ComPtr<ICoCADMember> firstChild(const std::string& file) {
    auto list = create<ICoCADMemberList>(karvo::CLSID_CoCADMemberList);
    EXPECT_EQ(adapter_->GetChildren(Bstr(modelPath(file)).get(), list.get()), S_OK);
    auto child = create<ICoCADMember>(karvo::CLSID_CoCADMember);
    EXPECT_EQ(list->GetAt(0, child.get()), S_OK) << file;
    return child;
  }

  // What GetAttributes hands a client for the current member.
  std::vector<Attribute> attributesFor(const std::string& file) {
    auto list = create<ICoAttributeList>(karvo::CLSID_CoAttributeList);
    adapter_->GetAttributes(Bstr(modelPath(file)).get(), list.get());
    return attributesOf(list.get());
  }

  // The reference tokens a member carries.
  static std::set<LONG> referencesOf(ICoCADMember* member) {
    std::set<LONG> tokens{numberOf(&ICoCADMember::GetReference, member),
                          numberOf(&ICoCADMember::GetGenericRef, member)};
    tokens.erase(0);
    return tokens;
  }
};

TEST_F(KarvoReferencesTest, MemberKeptFromAnEarlierServerNamesNoModelOfTheNext) {
  // The second server opens its models in the same order as the first, so that a
  // numbering that starts afresh in every process gives them the kept members' tokens.
  model("plate.prt", "PRT", "param MATERIAL text = aluminium\n");
  model("flange.prt", "PRT", "param HOLES integer = 8\ninstance FLANGE_SHORT\n");
  model("washer.prt", "PRT", "param FINISH text = zinc\n");
  model("bracket.prt", "PRT", "param SLOTS integer = 4\nparam COLOUR text = red\ninstance BRACKET_SHORT\n");

  ASSERT_NO_FATAL_FAILURE(start());
  const ktsys::ProcessId first = karvoPid();
  const ComPtr<ICoCADMember> plate = open("plate.prt");
  open("flange.prt");
  const ComPtr<ICoCADMember> flangeShort = firstChild("flange.prt");
  ASSERT_EQ(textOf(&ICoCADMember::GetFamilyType, flangeShort.get()), u"instance");
  ASSERT_NO_FATAL_FAILURE(exitServer());

  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NE(karvoPid(), first);
  const ComPtr<ICoCADMember> washer = open("washer.prt");
  open("bracket.prt");
  const ComPtr<ICoCADMember> bracketShort = firstChild("bracket.prt");

  std::set<LONG> kept = referencesOf(plate.get()), issued = referencesOf(washer.get());
  kept.merge(referencesOf(flangeShort.get()));
  issued.merge(referencesOf(bracketShort.get()));
  ASSERT_EQ(kept.size(), 3u);
  ASSERT_EQ(issued.size(), 3u);
  for (LONG token : kept) {
    EXPECT_GT(token, 0) << "tokens are positive";
    EXPECT_EQ(issued.count(token), 0u) << "token " << token << " of the first server issued again by the second";
  }

  // Whether the adapter takes such a member or refuses it, nothing of another model may
  // come back, and no other model may be changed.
  const fs::path models = dir_.path() / "models";
  const std::vector<std::string> filesBefore = filesIn(models);
  const std::string washerBefore = readFile(models / "washer.prt");

  adapter_->OpenMember(plate.get());
  const std::vector<Attribute> ofPlate = attributesFor("plate.prt");
  EXPECT_EQ(mentioning(ofPlate, "washer"), std::vector<Attribute>{});
  EXPECT_EQ(mentioning(ofPlate, "finish"), std::vector<Attribute>{});
  EXPECT_EQ(adapter_->SetParameterValue(plate.get(), Bstr(u"FINISH").get(), Bstr(u"paint").get()), E_FAIL);
  EXPECT_EQ(adapter_->CreateParameter(plate.get(), Bstr(u"NOTE").get()), E_FAIL);
  adapter_->DesignateParameter(plate.get(), Bstr(u"*").get());
  adapter_->Save(plate.get());
  EXPECT_EQ(filesIn(models), filesBefore) << "no model was saved";
  EXPECT_EQ(readFile(models / "washer.prt"), washerBefore);

  // An instance is looked for by its own name and its generic's: neither names the
  // second server's instance.
  adapter_->OpenMember(flangeShort.get());
  const std::vector<Attribute> ofFlangeShort = attributesFor("flange.prt");
  EXPECT_EQ(mentioning(ofFlangeShort, "bracket"), std::vector<Attribute>{});
  EXPECT_EQ(mentioning(ofFlangeShort, "slots"), std::vector<Attribute>{})
      << "an instance kept from the first server has no handle in the second";
  EXPECT_EQ(mentioning(ofFlangeShort, "colour"), std::vector<Attribute>{});
  EXPECT_EQ(adapter_->SetParameterValue(flangeShort.get(), Bstr(u"COLOUR").get(), Bstr(u"blue").get()), E_FAIL);
  EXPECT_EQ(filesIn(models), filesBefore);
}

TEST_F(KarvoReferencesTest, TimeLimitThatMeansNoLimitIsNamedInTheServerLog) {
  model("bolt.prt", "PRT");
  const std::string initialization = "[Initialization]\ninit.file=" + startScript_.string() + "\n[Watchdog]\n";
  // A number whose digits run past what the settings buffer keeps.
  const std::string longNumber = std::string(common::kTimeoutBufferSize, '0') + "5";
  const struct {
    const char* what;
    std::string watchdog;
    std::string initLimit, operationLimit;
    std::string named;  // what the log line names; empty: no line
  } cases[] = {
      {"two limits", "init.timeout=60\noperation.timeout=45\n", "60", "45", ""},
      {"a number longer than the buffer", "init.timeout=60\noperation.timeout=" + longNumber + "\n", "60", "0",
       "operation.timeout read as 0"},
      {"limits of 0 and less", "init.timeout=0\noperation.timeout=-3\n", "0", "-3",
       "init.timeout read as 0, operation.timeout read as -3"},
      {"no limits at all", "", "0", "0", "init.timeout read as 0, operation.timeout read as 0"},
      {"limits again", "init.timeout=90\noperation.timeout=30\n", "90", "30", ""},
  };
  ASSERT_NO_FATAL_FAILURE(connect());
  const ktsys::ProcessId karvo = karvoPid();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = settingsFile("limits.ini", initialization + c.watchdog);
    const std::size_t logged = serverLog(karvo).size();
    ASSERT_EQ(adapter_->SetStartFile(Bstr(file.u16string()).get()), S_OK);
    ASSERT_EQ(adapter_->Init(Bstr(u"/loadpoint").get()), S_OK);
    open("bolt.prt");
    EXPECT_EQ(limitOfLast(record(), "PROEInitCADSystem"), c.initLimit);
    EXPECT_EQ(limitOfLast(record(), "PROEOpen"), c.operationLimit);
    EXPECT_EQ(serverLog(karvo).substr(logged),
              c.named.empty() ? std::string()
                              : "karvo: no watchdog time limit from \"" + file.string() + "\": " + c.named +
                                    "; an operation that hangs will not be ended\n");
  }
  EXPECT_EQ(cadStarts().size(), 1u) << "one session served every case";
}

}  // namespace
}  // namespace karvo::testing
