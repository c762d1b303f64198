// The registry store and registrar scripts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/automation/class_factory.h"
#include "platform/automation/registrar.h"
#include "platform/automation/registry.h"
#include "platform/automation/typelib.h"
#include "platform/automation/tests/sandbox.h"

namespace {

using automation::Replacements;
using automation::RegistryStore;
using automation::RegistryTree;
using automation::testing::binary;
using automation::testing::Sandbox;

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The class and application-identity scripts of an automation server, in the shape that
// servers register.
constexpr const char* kAppScript = R"(
HKCR
{
  NoRemove AppID
  {
    '{8218E28F-CBE0-4CD9-A852-D5C8FD7B75B4}' = s 'Karvo'
    'Karvo.EXE'
    {
      val AppID = s '{8218E28F-CBE0-4CD9-A852-D5C8FD7B75B4}'
    }
  }
}
)";
constexpr const char* kClassScript = R"(
HKCR
{
  SpecificCADAdapter.ProEngineer.1 = s 'PROEAdapter Class'
  {
    CLSID = s '{21AC1658-2F7A-4490-AF1F-4336F0ED2EC3}'
  }
  NoRemove CLSID
  {
    ForceRemove {21AC1658-2F7A-4490-AF1F-4336F0ED2EC3} = s 'PROEAdapter Class'
    {
      val AppID = s '%APPID%'
      ForceRemove 'Programmable'
      LocalServer32 = s '%MODULE%'
    }
  }
}
)";

class RegistryTest : public ::testing::Test {
 protected:
  Sandbox sandbox_;
  RegistryStore store_{sandbox_.registryFile()};
  Replacements replacements_{{"MODULE", "/opt/it's here/karvo"}, {"APPID", "{8218E28F-CBE0-4CD9-A852-D5C8FD7B75B4}"}};
};

TEST_F(RegistryTest, RegisterWritesKeysAndValues) {
  ASSERT_EQ(automation::registerScript(store_, kAppScript, replacements_), S_OK);
  ASSERT_EQ(automation::registerScript(store_, kClassScript, replacements_), S_OK);
  std::string value;
  ASSERT_EQ(store_.getValue("clsid\\{21ac1658-2f7a-4490-af1f-4336f0ed2ec3}\\LocalServer32", "", value), S_OK);
  EXPECT_EQ(value, "/opt/it's here/karvo");
  ASSERT_EQ(store_.getValue("AppID\\Karvo.EXE", "AppID", value), S_OK);
  EXPECT_EQ(value, "{8218E28F-CBE0-4CD9-A852-D5C8FD7B75B4}");
  ASSERT_EQ(store_.getValue("SpecificCADAdapter.ProEngineer.1\\CLSID", "", value), S_OK);
  EXPECT_EQ(value, "{21AC1658-2F7A-4490-AF1F-4336F0ED2EC3}");
  RegistryTree tree;
  ASSERT_EQ(store_.read(tree), S_OK);
  EXPECT_NE(tree.find("CLSID\\{21AC1658-2F7A-4490-AF1F-4336F0ED2EC3}\\Programmable"), nullptr);
  EXPECT_EQ(store_.getValue("CLSID\\{21AC1658-2F7A-4490-AF1F-4336F0ED2EC3}", "Missing", value), REGDB_E_KEYMISSING);
}

TEST_F(RegistryTest, ForceRemoveReplacesAnOldKeyWhole) {
  ASSERT_EQ(store_.update([](RegistryTree& t) {
    t.create("CLSID\\{21AC1658-2F7A-4490-AF1F-4336F0ED2EC3}\\Stale").values["x"] = "old";
    return S_OK;
  }), S_OK);
  ASSERT_EQ(automation::registerScript(store_, kClassScript, replacements_), S_OK);
  RegistryTree tree;
  ASSERT_EQ(store_.read(tree), S_OK);
  EXPECT_EQ(tree.find("CLSID\\{21AC1658-2F7A-4490-AF1F-4336F0ED2EC3}\\Stale"), nullptr);
}

TEST_F(RegistryTest, UnregisterLeavesTheRegistryAsItWasButForNoRemoveParents) {
  ASSERT_EQ(store_.update([](RegistryTree& t) {
    t.create("Unrelated\\Key").values["name"] = "kept \"quoted\" \\ value\nsecond line";
    return S_OK;
  }), S_OK);
  RegistryTree before;
  ASSERT_EQ(store_.read(before), S_OK);
  before.create("AppID");
  before.create("CLSID");
  for (const char* script : {kAppScript, kClassScript}) ASSERT_EQ(automation::registerScript(store_, script, replacements_), S_OK);
  for (const char* script : {kAppScript, kClassScript}) ASSERT_EQ(automation::unregisterScript(store_, script, replacements_), S_OK);
  RegistryTree after;
  ASSERT_EQ(store_.read(after), S_OK);
  EXPECT_EQ(after.serialize(), before.serialize());
}

TEST_F(RegistryTest, CadObjectsRegistersAndUnregistersItself) {
  ASSERT_EQ(automation::testing::run({binary("cadobjects"), "-RegServer"}), 0);
  std::string value;
  ASSERT_EQ(store_.getValue("CLSID\\{86540627-54A7-41FA-9A14-6B1118DB7B29}\\LocalServer32", "", value), S_OK);
  EXPECT_EQ(std::filesystem::canonical(value), std::filesystem::canonical(binary("cadobjects")));
  ASSERT_EQ(automation::testing::run({binary("cadobjects"), "/unregserver"}), 0);
  RegistryTree tree;
  ASSERT_EQ(store_.read(tree), S_OK);
  ASSERT_NE(tree.find("CLSID"), nullptr);
  EXPECT_TRUE(tree.find("CLSID")->subkeys.empty());
}

TEST_F(RegistryTest, BadScriptsChangeNothing) {
  for (const char* script : {"HKCR { Key = s 'unterminated }", "HKLM { Key }", "HKCR { Key = s '%UNKNOWN%' }",
                             "HKCR { Key { Sub }"}) {
    EXPECT_EQ(automation::registerScript(store_, script, replacements_), E_INVALIDARG) << script;
  }
  EXPECT_FALSE(std::filesystem::exists(sandbox_.registryFile()));
}

TEST_F(RegistryTest, CorruptOrUnreadableFileFailsAndIsNeverOverwritten) {
  const std::string corrupt = "AUTOMATION REGISTRY 1\n[CLSID\\{X}]\n@=\"ok\"\nthis line is garbage\n";
  writeFile(sandbox_.registryFile(), corrupt);
  std::string value;
  EXPECT_EQ(store_.getValue("CLSID\\{X}", "", value), HRESULT_ERROR_BADDB);
  EXPECT_EQ(automation::registerScript(store_, kClassScript, replacements_), HRESULT_ERROR_BADDB);
  EXPECT_EQ(fileText(sandbox_.registryFile()), corrupt);

  writeFile(sandbox_.registryFile(), std::string("\0\1\2binary", 9));
  EXPECT_EQ(automation::registerScript(store_, kClassScript, replacements_), HRESULT_ERROR_BADDB);

  std::filesystem::remove(sandbox_.registryFile());
  std::filesystem::create_directory(sandbox_.registryFile());  // cannot be read as a file
  EXPECT_TRUE(FAILED(store_.getValue("CLSID", "", value)));
  EXPECT_TRUE(FAILED(automation::registerScript(store_, kClassScript, replacements_)));
  EXPECT_TRUE(std::filesystem::is_directory(sandbox_.registryFile()));
}

}  // namespace

namespace {

TEST_F(RegistryTest, TypeLibraryRegistersAndUnregistersCleanly) {
  // IClassFactory is known to the runtime in every program that enters an apartment.
  automation::registerClassFactoryInterface();
  const automation::TypeLibrary library{
      "TestLib", automation::guid("11111111-2222-3333-4444-555555555555"), 1, 0, "Test 1.0 Type Library",
      {IClassFactory::iid}, {}};
  ASSERT_EQ(store_.update([](RegistryTree& t) {
    t.create("TypeLib\\{OTHER}\\2.0").values[""] = "another library";
    return S_OK;
  }), S_OK);
  RegistryTree before;
  ASSERT_EQ(store_.read(before), S_OK);
  before.create("Interface");
  ASSERT_EQ(automation::RegisterTypeLib(store_, library, "/opt/test/server"), S_OK);
  std::string value;
  ASSERT_EQ(store_.getValue("TypeLib\\{11111111-2222-3333-4444-555555555555}\\1.0", "", value), S_OK);
  EXPECT_EQ(value, "Test 1.0 Type Library");
  ASSERT_EQ(store_.getValue("TypeLib\\{11111111-2222-3333-4444-555555555555}\\1.0\\HELPDIR", "", value), S_OK);
  EXPECT_EQ(value, "/opt/test");
  ASSERT_EQ(store_.getValue("Interface\\{00000001-0000-0000-C000-000000000046}\\TypeLib", "Version", value), S_OK);
  EXPECT_EQ(value, "1.0");
  ASSERT_EQ(automation::UnRegisterTypeLib(store_, library), S_OK);
  RegistryTree after;
  ASSERT_EQ(store_.read(after), S_OK);
  EXPECT_EQ(after.serialize(), before.serialize());

  const automation::TypeLibrary unknown{"Bad", library.libid, 1, 0, "", {automation::guid("99999999-2222-3333-4444-555555555555")}, {}};
  EXPECT_EQ(automation::RegisterTypeLib(store_, unknown, "/x"), TYPE_E_ELEMENTNOTFOUND);
}

}  // namespace
