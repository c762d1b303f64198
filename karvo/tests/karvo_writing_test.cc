// karvo across real processes: creating, setting and designating parameters, saving,
// erasing and closing, always on the current member.
#include <gtest/gtest.h>

#include <filesystem>

#include "karvo/tests/karvo_server_fixture.h"

namespace karvo::testing {
namespace {

using automation::Bstr;
using toolkit::testing::readFile;
namespace fs = std::filesystem;

// Checks, through the fixture's real server processes, the adapter methods that change a model:
// parameters, designation, saving, erasing and closing. Each test opens a model with open(), works
// on it and reads back the numbered version files that saving writes, then compares the operations
// in the record, whose first four entries are the initialization and open pairs from start() and
// open(). holds() tells whether a saved file's text contains a given piece.
bool holds(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

TEST_F(KarvoServerTest, ParametersChangeTheCurrentMemberAndSaveWritesTheNextVersion) {
  model("bracket.prt", "PRT", "param MASS real = 1\n");
  // A numbered version beside the plain file; opening copies the newest one, .2, over bracket.prt.
  model("bracket.prt.2", "PRT", "param MASS real = 1.5\n");
  ASSERT_NO_FATAL_FAILURE(start());
  auto member = open("bracket.prt");
  const fs::path models = dir_.path() / "models";
  EXPECT_EQ(readFile(models / "bracket.prt"), readFile(models / "bracket.prt.2")) << "the newest version is copied";

  EXPECT_EQ(adapter_->CreateParameter(member.get(), Bstr(u"NOTE").get()), S_OK);
  EXPECT_EQ(adapter_->SetParameterValue(member.get(), Bstr(u"NOTE").get(), Bstr(u"hello").get()), S_OK);
  // Setting a parameter that does not exist fails but still begins and ends its operation.
  EXPECT_EQ(adapter_->SetParameterValue(member.get(), Bstr(u"MISSING").get(), Bstr(u"x").get()), E_FAIL);
  // A null member makes creation fail, yet its operation is still reported, as the list below
  // shows.
  EXPECT_EQ(adapter_->CreateParameter(nullptr, Bstr(u"OTHER").get()), E_FAIL);
  // The member passed is not read: designation works on the current member.
  EXPECT_EQ(adapter_->DesignateParameter(nullptr, Bstr(u"MASS").get()), S_OK);
  EXPECT_EQ(adapter_->Save(member.get()), S_OK);

  // Saving writes the version after the newest: .2 leads to .3.
  const std::string saved = readFile(models / "bracket.prt.3");
  // The designated mark follows the type, and the value 1.5 comes from version .2.
  EXPECT_TRUE(holds(saved, "param MASS real designated = 1.5\n")) << saved;
  EXPECT_TRUE(holds(saved, "param NOTE text = hello\n")) << saved;
  EXPECT_FALSE(holds(saved, "MISSING")) << saved;
  EXPECT_FALSE(holds(saved, "OTHER")) << saved;

  open("bracket.prt");
  EXPECT_EQ(readFile(models / "bracket.prt"), saved) << "the next open copies the saved version";

  const std::vector<std::string> operations = operationsIn(record());
  // Skips the four initialization and open entries at the front and drops the pair of the second
  // open at the end.
  EXPECT_EQ(std::vector<std::string>(operations.begin() + 4, operations.end() - 2),
            (std::vector<std::string>{"+PROECreateParameter", "-PROECreateParameter", "+PROESetParameterValue",
                                      "-PROESetParameterValue", "+PROESetParameterValue", "-PROESetParameterValue",
                                      "+PROECreateParameter", "-PROECreateParameter", "+PROEDesignate",
                                      "-PROEDesignate", "+PROESave", "-PROESave"}));
}

TEST_F(KarvoServerTest, EraseDropsUnsavedChangesFromTheSession) {
  model("bolt.prt", "PRT", "param LENGTH real = 40\n");
  ASSERT_NO_FATAL_FAILURE(start());
  auto member = open("bolt.prt");
  ASSERT_EQ(adapter_->CreateParameter(member.get(), Bstr(u"TEMP").get()), S_OK);
  EXPECT_EQ(adapter_->Erase(), S_OK);
  // Saving loads the model again, as its file has it.
  ASSERT_EQ(adapter_->Save(member.get()), S_OK);
  // With no numbered version yet, saving writes .1.
  const std::string saved = readFile(dir_.path() / "models/bolt.prt.1");
  EXPECT_TRUE(holds(saved, "param LENGTH real = 40\n")) << saved;
  EXPECT_FALSE(holds(saved, "TEMP")) << saved;
  const std::vector<std::string> operations = operationsIn(record());
  // The Erase pair comes right before the Save pair that ends the record.
  EXPECT_EQ(std::vector<std::string>(operations.end() - 4, operations.end() - 2),
            (std::vector<std::string>{"+PROEErase", "-PROEErase"}));
}

TEST_F(KarvoServerTest, CloseTwiceAndWorkWithoutACurrentMember) {
  model("bolt.prt", "PRT");
  ASSERT_NO_FATAL_FAILURE(start());
  auto member = open("bolt.prt");
  EXPECT_EQ(adapter_->Close(), S_OK);
  // The first Close clears the current member, so the second has nothing to close.
  EXPECT_EQ(adapter_->Close(), E_FAIL);

  auto attributes = create<ICoAttributeList>(karvo::CLSID_CoAttributeList);
  // Fails with no current member and reports no operation.
  EXPECT_EQ(adapter_->GetAttributes(Bstr(modelPath("bolt.prt")).get(), attributes.get()), E_FAIL);
  EXPECT_EQ(adapter_->Erase(), E_FAIL);
  EXPECT_EQ(adapter_->CreateParameter(member.get(), Bstr(u"NOTE").get()), E_FAIL);
  EXPECT_EQ(adapter_->SetParameterValue(member.get(), Bstr(u"NOTE").get(), Bstr(u"x").get()), E_FAIL);
  EXPECT_EQ(adapter_->Save(member.get()), E_FAIL);
  EXPECT_FALSE(fs::exists(dir_.path() / "models/bolt.prt.1")) << "nothing to save";
  // Each of them ended the operation it began.
  const std::vector<std::string> operations = operationsIn(record());
  // Close adds no entry, whether it succeeds or fails; the other four failing calls each add a
  // pair.
  EXPECT_EQ(std::vector<std::string>(operations.begin() + 4, operations.end()),
            (std::vector<std::string>{"+PROEErase", "-PROEErase", "+PROECreateParameter", "-PROECreateParameter",
                                      "+PROESetParameterValue", "-PROESetParameterValue", "+PROESave",
                                      "-PROESave"}));
}

}  // namespace
}  // namespace karvo::testing
