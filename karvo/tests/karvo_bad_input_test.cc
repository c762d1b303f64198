// karvo across real processes: paths it cannot open and settings files it cannot use. None
// of them may end the server or leave a model current.
#include <gtest/gtest.h>

#include <filesystem>

#include "karvo/tests/karvo_server_fixture.h"

namespace karvo::testing {
namespace {

using automation::Bstr;
using automation::testing::isRunning;
using automation::testing::ScopedEnv;
namespace fs = std::filesystem;

// The message the server log receives each time a start file cannot be used. The test counts its
// occurrences rather than matching the whole log.
constexpr std::string_view kInvalidStartFile =
    "Pro/Engineer Error: Unable to launch Pro/ENGINEER\n\nThe cadStartFile variable does not refer to a valid "
    "executable.\n";

// Counts occurrences that do not overlap, because the search resumes at the end of each match:
// "aaaa" holds "aa" twice.
std::size_t occurrences(const std::string& text, std::string_view part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

TEST_F(KarvoServerTest, OpenRefusesPathsItCannotOpenAndLeavesNoCurrentMember) {
  // The files exist for every case that names one, so those opens fail because of the path's form
  // or extension, not because a file is missing.
  model("bolt.prt", "PRT");
  model("bolt", "PRT");
  model("bolt.mfg", "MFG");
  model("bolt.PRT", "PRT");
  model("bolt.txt", "PRT");
  const struct {
    const char* what;
    Bstr path;
  } cases[] = {
      {"a null path", Bstr()},
      {"an unpaired surrogate", Bstr(modelPath("") + u"\xD800" + u"bolt.prt")},
      {"a path longer than a path may be", Bstr(modelPath(std::string(300, 'x') + ".prt"))},
      {"no separator", Bstr(u"bolt.prt")},
      {"no dot", Bstr(modelPath("bolt"))},
      {"an extension that is not opened", Bstr(modelPath("bolt.mfg"))},
      {"an extension in upper case", Bstr(modelPath("bolt.PRT"))},
      {"an unknown extension", Bstr(modelPath("bolt.txt"))},
  };
  ASSERT_NO_FATAL_FAILURE(start());
  const ktsys::ProcessId karvo = karvoPid();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Opening bolt.prt first makes a model current, so the Close below shows that the failed Open
    // dropped it.
    open("bolt.prt");
    auto member = create<ICoCADMember>(karvo::CLSID_CoCADMember);
    // The name set beforehand shows that the failed Open overwrote the member rather than leaving
    // it alone.
    ASSERT_EQ(member->SetName(Bstr(u"stale").get()), S_OK);
    EXPECT_EQ(adapter_->Open(c.path.get(), member.get()), E_FAIL);
    // The member gets the values of a record that was never filled.
    EXPECT_EQ(textOf(&ICoCADMember::GetName, member.get()), u"");
    EXPECT_EQ(numberOf(&ICoCADMember::GetIsRegenerable, member.get()), 1);
    EXPECT_EQ(adapter_->Close(), E_FAIL) << "the model opened before is no longer current";
  }
  // The same server process survives every case and is not replaced.
  EXPECT_TRUE(isRunning(karvo));
  EXPECT_EQ(karvoPid(), karvo);
}

TEST_F(KarvoServerTest, MissingObjectsOfTheClientDoNotEndTheServer) {
  model("bolt.prt", "PRT", "param LENGTH real = 40\n");
  ASSERT_NO_FATAL_FAILURE(start());
  const ktsys::ProcessId karvo = karvoPid();
  const Bstr path(modelPath("bolt.prt"));
  // Open and GetAttributes accept a null member or list and still report success, while
  // GetChildren, OpenMember, Save and SetParameterValue fail. None of these calls ends the server.
  EXPECT_EQ(adapter_->Open(path.get(), nullptr), S_OK);
  EXPECT_EQ(adapter_->GetAttributes(path.get(), nullptr), S_OK);
  EXPECT_EQ(adapter_->GetChildren(path.get(), nullptr), E_FAIL) << "no list to hand the children to";
  EXPECT_EQ(adapter_->GetMemberChildren(nullptr, nullptr), S_OK);
  EXPECT_EQ(adapter_->OpenMember(nullptr), E_FAIL);
  EXPECT_EQ(adapter_->Save(nullptr), E_FAIL);
  EXPECT_EQ(adapter_->SetParameterValue(nullptr, Bstr(u"LENGTH").get(), Bstr(u"1").get()), E_FAIL);
  LONG initialized = 0;
  // Initialized still answers after the null calls, and the unchanged process id confirms it is
  // the same server.
  EXPECT_EQ(adapter_->Initialized(0, &initialized), S_OK);
  EXPECT_EQ(initialized, 1);
  EXPECT_EQ(karvoPid(), karvo);
}

TEST_F(KarvoServerTest, UnusableSettingsFileGivesTheDefaults) {
  // With the kit's message executable known, an empty start file is named as invalid.
  ScopedEnv messageExecutable{"PRO_COMM_MSG_EXE", (dir_.path() / "proe/i486_nt/obj/pro_comm_msg.exe").c_str()};
  // 131 is odd, so i * 131 + 7 passes through all 256 byte values once every 256 bytes. The 4096
  // bytes repeat that cycle 16 times.
  std::string binary(4096, '\0');
  for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>((i * 131 + 7) % 256);
  fs::create_directories(dir_.path() / "settings.d");
  // The 100000-character line is placed in a section name, a bare line, a value, a key and a
  // comment.
  const std::string longLine(100000, 'x');
  const struct {
    const char* what;
    Bstr path;
  } cases[] = {
      {"a missing file", Bstr((dir_.path() / "absent.ini").u16string())},
      {"a missing file named without a directory", Bstr(u"absent.ini")},
      {"an empty file", Bstr(settingsFile("empty.ini", "").u16string())},
      {"a binary file", Bstr(settingsFile("binary.ini", binary).u16string())},
      {"a directory", Bstr((dir_.path() / "settings.d").u16string())},
      {"lines of 100000 characters",
       Bstr(settingsFile("long.ini", "[" + longLine + "]\n[Initialization]\n" + longLine + "\ninit.file=/" +
                                         longLine + "\n" + longLine + "=60\n[Watchdog]\n;" + longLine + "\n")
                .u16string())},
      {"a null path", Bstr()},
      {"a path longer than a path may be", Bstr((dir_.path() / std::string(300, 'y')).u16string())},
  };
  ASSERT_NO_FATAL_FAILURE(connect());
  const ktsys::ProcessId karvo = karvoPid();
  std::size_t messages = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(adapter_->SetStartFile(c.path.get()), S_OK);
    EXPECT_EQ(adapter_->Init(Bstr(u"/loadpoint").get()), S_OK);
    // Each unusable file must add exactly one message, so the expected count grows by one on each
    // pass.
    EXPECT_EQ(occurrences(serverLog(karvo), kInvalidStartFile), ++messages);
    const auto begins = recordLines(record(), "begin");
    ASSERT_FALSE(begins.empty());
    // The first two fields are copied from the record itself and go unchecked. The init operation
    // must be the one that began, and its last field must be 0.
    EXPECT_EQ(begins.back(), (std::vector<std::string>{"begin", begins.back()[1], begins.back()[2],
                                                       "PROEInitCADSystem", "0"}))
        << "a time limit read as missing is 0";
  }
  // No case started a CAD process.
  EXPECT_TRUE(cadStarts().empty());

  // The same server starts its session from a file it can use.
  ASSERT_EQ(adapter_->SetStartFile(Bstr(settings_.u16string()).get()), S_OK);
  ASSERT_EQ(adapter_->Init(Bstr(u"/loadpoint").get()), S_OK);
  EXPECT_EQ(cadProcessesOf(karvo).size(), 1u);
  EXPECT_EQ(recordLines(record(), "begin").back().back(), "60");
}

}  // namespace
}  // namespace karvo::testing
