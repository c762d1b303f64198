// karvo on the platform's COM: its registration as the server, its class and its type
// library, and a script client that creates the adapter by its program identifier.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "karvo/interfaces/tests/registered_server_test.h"
#include "karvo/tests/registry_entries.h"
#include "platform/automation/registrar.h"
#include "platform/automation/registry.h"
#include "platform/system/tests/scratch_directory.h"

namespace {

using automation::testing::besideTest;
using automation::testing::runToEnd;

class KarvoComTest : public karvo::testing::RegisteredServerTest {
 protected:
  KarvoComTest() : RegisteredServerTest("karvo.exe") {}
};

TEST_F(KarvoComTest, RegistrationWritesTheEntriesAndUnregistrationRemovesThem) {
  const automation::RegistryStore store;
  auto entries = karvo::testing::registeredEntries();
  // The server's path in its short form, as activation starts it; the type library
  // from the program itself.
  entries.push_back({karvo::testing::kAdapterClassKey + "\\LocalServer32", "",
                     automation::registeredModulePath(besideTest("karvo.exe"))});
  for (const auto& e : entries) {
    std::string value;
    EXPECT_EQ(store.getValue(e.key, e.name, value), S_OK) << e.key;
    EXPECT_EQ(value, e.value) << e.key;
  }
  std::string library;
  ASSERT_EQ(store.getValue("TypeLib\\{ABC2F049-8B6B-459A-8DC8-E12482F971AA}\\1.0\\0\\win64", "", library), S_OK);
  const std::string longPathPrefix = "\\\\?\\";  // the platform may note the path in its long form
  if (library.starts_with(longPathPrefix)) library.erase(0, longPathPrefix.size());
  EXPECT_EQ(library, besideTest("karvo.exe"));
  ASSERT_EQ(runToEnd(besideTest("karvo.exe"), {"/unregserver"}), 0);
  for (const auto& e : karvo::testing::registeredEntries()) {
    std::string value;
    EXPECT_EQ(store.getValue(e.key, e.name, value), REGDB_E_KEYMISSING) << e.key;
  }
}

TEST_F(KarvoComTest, ScriptClientsCreateTheAdapterByItsProgramIdentifier) {
  ASSERT_EQ(runToEnd(besideTest("cadobjects.exe"), {"/RegServer"}), 0);
  ASSERT_EQ(runToEnd(besideTest("watchdog.exe"), {"/RegServer"}), 0);
  ktsys::testing::ScratchDirectory scratch("karvo-script");
  const std::string output = (scratch.path() / "script.out").string();
  const char* systemRoot = std::getenv("SystemRoot");
  ASSERT_NE(systemRoot, nullptr);
  const int status =
      runToEnd(std::string(systemRoot) + "\\system32\\cscript.exe", {"//nologo", besideTest("karvo_adapter.vbs")}, output);
  const std::string printed = ktsys::testing::readFile(output);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(printed.find("FAILED"), std::string::npos) << printed;
  EXPECT_NE(printed.find(" passed, 0 failed"), std::string::npos) << printed;
  EXPECT_TRUE(automation::testing::noneLeft("cadobjects.exe", std::chrono::seconds(30)));
  EXPECT_TRUE(automation::testing::noneLeft("watchdog.exe", std::chrono::seconds(30)));
  EXPECT_EQ(runToEnd(besideTest("cadobjects.exe"), {"/UnregServer"}), 0);
  EXPECT_EQ(runToEnd(besideTest("watchdog.exe"), {"/UnregServer"}), 0);
}

}  // namespace
