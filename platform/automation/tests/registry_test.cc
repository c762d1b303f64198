// The registry store and registrar scripts.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <set>
#include <sstream>

#include "platform/automation/activation.h"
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

// Returns the file's bytes unchanged, NULs included; a file that cannot be opened gives an empty
// string.
std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeFile(const std::string& path, const std::string& text) {
  // Binary mode keeps bytes such as NUL and the byte order mark exactly as given, which later
  // tests rely on.
  std::ofstream(path, std::ios::binary) << text;
}

// Permission bits of the file at path.
mode_t modeOf(const std::string& path) {
  struct stat st{};
  // The mask keeps permission, setuid, setgid and sticky bits; a failed stat gives 0.
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Names in dir that start with prefix.
std::set<std::string> namesStartingWith(const std::string& dir, const std::string& prefix) {
  std::set<std::string> names;
  // Throws filesystem_error if dir cannot be listed, which fails the calling test.
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(prefix)) names.insert(name);
  }
  return names;
}

// Limits the size of files this process writes, for one scope, so that a write fails
// midway; the signal that would end the process is ignored meanwhile.
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of ending the process.
    oldHandler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    // Only the soft limit changes; the hard limit stays as it was, so the destructor can raise it
    // again.
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~ScopedFileSizeLimit() {
    // Restores the limit before the handler, so no write can pass the old limit while SIGXFSZ is
    // still ignored.
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, oldHandler_);
  }
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

 private:
  rlimit old_{};
  sighandler_t oldHandler_;
};

// How long a registry operation may take before the test counts it as hung.
constexpr auto kHangLimit = std::chrono::seconds(3);

// hr is what the call returned; hung tells whether it took longer than kHangLimit.
struct TimedResult {
  HRESULT hr;
  bool hung;
};

// Runs call on a thread. When it has not returned within kHangLimit (a reader
// waiting for a writer of the FIFO at fifo), opens that FIFO for writing until the
// call returns, so that the test fails instead of hanging.
TimedResult callNextToFifo(const std::string& fifo, const std::function<HRESULT()>& call) {
  // std::launch::async forces a separate thread, so wait_for measures real elapsed time rather
  // than deferring the call.
  auto result = std::async(std::launch::async, call);
  const bool hung = result.wait_for(kHangLimit) != std::future_status::ready;
  // A nonblocking write-only open of a FIFO succeeds only while a reader has it open; it releases
  // that reader, and closing at once gives it end of file. The open is repeated every 10 ms in
  // case the call opens the FIFO again.
  while (result.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
    const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) close(fd);
  }
  // get rethrows any exception the call raised.
  return {result.get(), hung};
}

HRESULT setTestValue(RegistryStore& store, const std::string& value) {
  // Creates the Test key if needed and sets its value v; update hands back the callback's HRESULT,
  // as the E_FAIL case later shows.
  return store.update([&](RegistryTree& t) {
    t.create("Test").values["v"] = value;
    return S_OK;
  });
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
// %APPID% and %MODULE% are filled from the fixture's Replacements. ForceRemove on the class key
// makes registration replace an old key whole, and NoRemove keeps the CLSID parent when
// unregistering.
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
  // Declared before store_ because members are built in declaration order and store_ needs the
  // sandbox's registry path.
  Sandbox sandbox_;
  RegistryStore store_{sandbox_.registryFile()};
  // The module path holds a quote and a space, so the tests see both survive the script's quoting
  // unchanged.
  Replacements replacements_{{"MODULE", "/opt/it's here/karvo"}, {"APPID", "{8218E28F-CBE0-4CD9-A852-D5C8FD7B75B4}"}};
};

TEST_F(RegistryTest, RegisterWritesKeysAndValues) {
  ASSERT_EQ(automation::registerScript(store_, kAppScript, replacements_), S_OK);
  ASSERT_EQ(automation::registerScript(store_, kClassScript, replacements_), S_OK);
  std::string value;
  // The lowercase path checks that key names match without regard to case.
  ASSERT_EQ(store_.getValue("clsid\\{21ac1658-2f7a-4490-af1f-4336f0ed2ec3}\\LocalServer32", "", value), S_OK);
  EXPECT_EQ(value, "/opt/it's here/karvo");
  ASSERT_EQ(store_.getValue("AppID\\Karvo.EXE", "AppID", value), S_OK);
  EXPECT_EQ(value, "{8218E28F-CBE0-4CD9-A852-D5C8FD7B75B4}");
  ASSERT_EQ(store_.getValue("SpecificCADAdapter.ProEngineer.1\\CLSID", "", value), S_OK);
  EXPECT_EQ(value, "{21AC1658-2F7A-4490-AF1F-4336F0ED2EC3}");
  RegistryTree tree;
  ASSERT_EQ(store_.read(tree), S_OK);
  // Programmable is a key with no value, so it is found through the tree rather than through
  // getValue.
  EXPECT_NE(tree.find("CLSID\\{21AC1658-2F7A-4490-AF1F-4336F0ED2EC3}\\Programmable"), nullptr);
  // Asking for a value that does not exist on an existing key gives REGDB_E_KEYMISSING.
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
    // Quotes, a backslash and a newline check that serialize and parse round-trip the escaping.
    t.create("Unrelated\\Key").values["name"] = "kept \"quoted\" \\ value\nsecond line";
    return S_OK;
  }), S_OK);
  RegistryTree before;
  ASSERT_EQ(store_.read(before), S_OK);
  // Unregistering leaves the NoRemove parents AppID and CLSID as empty keys, so they are added to
  // the expected tree before comparing.
  before.create("AppID");
  before.create("CLSID");
  for (const char* script : {kAppScript, kClassScript}) ASSERT_EQ(automation::registerScript(store_, script, replacements_), S_OK);
  for (const char* script : {kAppScript, kClassScript}) ASSERT_EQ(automation::unregisterScript(store_, script, replacements_), S_OK);
  RegistryTree after;
  ASSERT_EQ(store_.read(after), S_OK);
  EXPECT_EQ(after.serialize(), before.serialize());
}

TEST_F(RegistryTest, CadObjectsRegistersAndUnregistersItself) {
  // cadobjects inherits the sandbox's environment, so it registers into this test's registry.
  ASSERT_EQ(automation::testing::run({binary("cadobjects"), "-RegServer"}), 0);
  std::string value;
  ASSERT_EQ(store_.getValue("CLSID\\{86540627-54A7-41FA-9A14-6B1118DB7B29}\\LocalServer32", "", value), S_OK);
  // canonical resolves relative paths and links, because binary may return a path under the
  // working directory.
  EXPECT_EQ(std::filesystem::canonical(value), std::filesystem::canonical(binary("cadobjects")));
  // Each class has its program identifiers, which name it for script clients.
  for (const char16_t* progId : {u"CADObjects.CoCADMember", u"CADObjects.CoAttributeList.1", u"CADObjects.CoCADMemberList"}) {
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(progId, &clsid), S_OK);
  }
  ASSERT_EQ(store_.getValue("CADObjects.CoAttributeList", "", value), S_OK);
  EXPECT_EQ(value, "CoAttributeList Class");
  // A differently spelled switch is also expected to succeed.
  ASSERT_EQ(automation::testing::run({binary("cadobjects"), "/unregserver"}), 0);
  RegistryTree tree;
  ASSERT_EQ(store_.read(tree), S_OK);
  ASSERT_NE(tree.find("CLSID"), nullptr);
  EXPECT_TRUE(tree.find("CLSID")->subkeys.empty());
  // After unregistering, only the empty CLSID parent may remain at the top level.
  EXPECT_EQ(tree.root().subkeys.size(), 1u) << tree.serialize();
}

TEST_F(RegistryTest, BadScriptsChangeNothing) {
  // Each script fails for its own reason: an unterminated string, a root other than HKCR, an
  // unknown replacement, and a missing closing brace.
  for (const char* script : {"HKCR { Key = s 'unterminated }", "HKLM { Key }", "HKCR { Key = s '%UNKNOWN%' }",
                             "HKCR { Key { Sub }"}) {
    EXPECT_EQ(automation::registerScript(store_, script, replacements_), E_INVALIDARG) << script;
  }
  // The file is absent, so a rejected script never writes even an empty registry.
  EXPECT_FALSE(std::filesystem::exists(sandbox_.registryFile()));
}

TEST(RegistryTreeTest, KeyLineNamingNoKeyDoesNotParse) {
  // Both key lines name nothing but separators; the value after them must not land on the root.
  for (const char* keyLine : {"[\\]", "[\\\\\\]"}) {
    RegistryTree tree;
    const std::string text = std::string("AUTOMATION REGISTRY 1\n") + keyLine + "\n\"name\"=\"lost\"\n";
    EXPECT_EQ(tree.parse(text), HRESULT_ERROR_BADDB) << keyLine;
    EXPECT_TRUE(tree.root().values.empty()) << keyLine;
  }
}

TEST_F(RegistryTest, CorruptOrUnreadableFileFailsAndIsNeverOverwritten) {
  // One unparseable line makes the whole file bad, even though the key before it is well formed.
  const std::string corrupt = "AUTOMATION REGISTRY 1\n[CLSID\\{X}]\n@=\"ok\"\nthis line is garbage\n";
  writeFile(sandbox_.registryFile(), corrupt);
  std::string value;
  EXPECT_EQ(store_.getValue("CLSID\\{X}", "", value), HRESULT_ERROR_BADDB);
  EXPECT_EQ(automation::registerScript(store_, kClassScript, replacements_), HRESULT_ERROR_BADDB);
  EXPECT_EQ(fileText(sandbox_.registryFile()), corrupt);

  // The length 9 is given explicitly because the literal starts with a NUL.
  writeFile(sandbox_.registryFile(), std::string("\0\1\2binary", 9));
  EXPECT_EQ(automation::registerScript(store_, kClassScript, replacements_), HRESULT_ERROR_BADDB);

  std::filesystem::remove(sandbox_.registryFile());
  // The store must neither read this directory nor remove or replace it.
  std::filesystem::create_directory(sandbox_.registryFile());  // cannot be read as a file
  EXPECT_TRUE(FAILED(store_.getValue("CLSID", "", value)));
  EXPECT_TRUE(FAILED(automation::registerScript(store_, kClassScript, replacements_)));
  EXPECT_TRUE(std::filesystem::is_directory(sandbox_.registryFile()));
}

TEST_F(RegistryTest, UpdateKeepsTheFileModeAndMakesANewFilePrivate) {
  const std::string& registry = sandbox_.registryFile();
  ASSERT_EQ(setTestValue(store_, "1"), S_OK);
  // A file the store creates is owner-only (0600), while a later update keeps whatever mode the
  // file has, here 0640.
  EXPECT_EQ(modeOf(registry), 0600u);
  ASSERT_EQ(chmod(registry.c_str(), 0640), 0);
  ASSERT_EQ(setTestValue(store_, "2"), S_OK);
  EXPECT_EQ(modeOf(registry), 0640u);
  std::string value;
  ASSERT_EQ(store_.getValue("Test", "v", value), S_OK);
  EXPECT_EQ(value, "2");
}

TEST_F(RegistryTest, UpdateNeverFollowsALinkPlantedAtAPredictableName) {
  const std::string& registry = sandbox_.registryFile();
  // A writer might choose this name for its temporary file; the link planted there must stay
  // unfollowed and in place.
  const std::string planted = registry + ".new";
  const std::string elsewhere = sandbox_.dir() + "/elsewhere";
  std::filesystem::create_directory(elsewhere);
  const std::string target = elsewhere + "/target";
  writeFile(target, "precious\n");
  std::filesystem::create_symlink(target, planted);
  ASSERT_EQ(setTestValue(store_, "1"), S_OK);
  EXPECT_EQ(fileText(target), "precious\n");
  EXPECT_TRUE(std::filesystem::is_symlink(planted));
  // symlink_status checks that the registry itself became a regular file, not a link.
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(registry)));
  std::string value;
  ASSERT_EQ(store_.getValue("Test", "v", value), S_OK);
  EXPECT_EQ(value, "1");

  // Nor is a file created where a dangling link points.
  const std::string missing = elsewhere + "/missing";
  std::filesystem::remove(planted);
  std::filesystem::create_symlink(missing, planted);
  ASSERT_EQ(setTestValue(store_, "2"), S_OK);
  EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(RegistryTest, UpdatesLeaveNoFilesOfTheirOwnBehind) {
  const std::string& registry = sandbox_.registryFile();
  // A leftover of some other writer is not the store's to take or remove.
  writeFile(registry + ".new", "stale\n");
  for (const char* value : {"1", "2", "3"}) ASSERT_EQ(setTestValue(store_, value), S_OK);
  // A failing callback leaves no temporary file, and update returns its HRESULT as is.
  EXPECT_EQ(store_.update([](RegistryTree&) { return E_FAIL; }), E_FAIL);
  {
    // A write that fails midway removes its temporary file and keeps the old registry.
    constexpr rlim_t kFileSizeLimit = 4096;
    ScopedFileSizeLimit limit(kFileSizeLimit);
    // The value is 16 × 4096 bytes, far past the 4096-byte limit, so the write fails with EFBIG
    // partway through.
    EXPECT_EQ(setTestValue(store_, std::string(16 * kFileSizeLimit, 'x')), REGDB_E_WRITEREGDB);
  }
  const std::string name = std::filesystem::path(registry).filename().string();
  // Only the registry, its lock file and the other writer's .new file may remain.
  EXPECT_EQ(namesStartingWith(sandbox_.dir(), name), (std::set<std::string>{name, name + ".lock", name + ".new"}));
  EXPECT_EQ(fileText(registry + ".new"), "stale\n");
  std::string value;
  ASSERT_EQ(store_.getValue("Test", "v", value), S_OK);
  EXPECT_EQ(value, "3");
}

TEST_F(RegistryTest, ReadsAndUpdatesAFileWithAByteOrderMark) {
  const std::string& registry = sandbox_.registryFile();
  // A UTF-8 byte order mark before the header line is accepted when reading.
  writeFile(registry, "\xEF\xBB\xBF" "AUTOMATION REGISTRY 1\n[CLSID\\{X}]\n@=\"ok\"\n");
  std::string value;
  ASSERT_EQ(store_.getValue("CLSID\\{X}", "", value), S_OK);
  EXPECT_EQ(value, "ok");
  ASSERT_EQ(setTestValue(store_, "1"), S_OK);
  EXPECT_TRUE(fileText(registry).starts_with("AUTOMATION REGISTRY 1\n")) << "no mark is written";
  ASSERT_EQ(store_.getValue("CLSID\\{X}", "", value), S_OK);
  EXPECT_EQ(value, "ok");
  ASSERT_EQ(store_.getValue("Test", "v", value), S_OK);
  EXPECT_EQ(value, "1");

  // The mark alone is an empty file, so an empty registry.
  writeFile(registry, "\xEF\xBB\xBF");
  RegistryTree tree;
  ASSERT_EQ(store_.read(tree), S_OK);
  EXPECT_TRUE(tree.root().subkeys.empty());
}

TEST_F(RegistryTest, NonRegularFileAtTheRegistryPathFailsAtOnceAndIsKept) {
  const std::string& registry = sandbox_.registryFile();
  std::string value;
  const struct {
    const char* name;
    std::function<HRESULT()> call;
  } operations[] = {
      {"read", [&] { return store_.getValue("CLSID", "", value); }},
      {"update", [&] { return automation::registerScript(store_, kClassScript, replacements_); }},
  };

  // Opening a FIFO for reading blocks until a writer appears; callNextToFifo notices the hang and
  // releases it.
  ASSERT_EQ(mkfifo(registry.c_str(), 0600), 0);
  for (const auto& operation : operations) {
    const TimedResult result = callNextToFifo(registry, operation.call);
    EXPECT_FALSE(result.hung) << "fifo, " << operation.name;
    EXPECT_EQ(result.hr, E_ACCESSDENIED) << "fifo, " << operation.name;
    EXPECT_TRUE(std::filesystem::is_fifo(registry)) << "fifo, " << operation.name;
  }

  std::filesystem::remove(registry);
  // The link leads to a character device; both operations must refuse it rather than read nothing
  // or write into it, and must leave the link in place.
  std::filesystem::create_symlink("/dev/null", registry);
  for (const auto& operation : operations) {
    EXPECT_EQ(operation.call(), E_ACCESSDENIED) << "device, " << operation.name;
    EXPECT_TRUE(std::filesystem::is_symlink(registry)) << "device, " << operation.name;
  }
}

}  // namespace

namespace {

TEST_F(RegistryTest, TypeLibraryRegistersAndUnregistersCleanly) {
  // IClassFactory is known to the runtime in every program that enters an apartment.
  automation::registerClassFactoryInterface();
  // The library lists one interface, IClassFactory, so registration writes an Interface key for
  // its IID.
  const automation::TypeLibrary library{
      "TestLib", automation::guid("11111111-2222-3333-4444-555555555555"), 1, 0, "Test 1.0 Type Library",
      {IClassFactory::iid}, {}, {}};
  ASSERT_EQ(store_.update([](RegistryTree& t) {
    t.create("TypeLib\\{OTHER}\\2.0").values[""] = "another library";
    return S_OK;
  }), S_OK);
  RegistryTree before;
  ASSERT_EQ(store_.read(before), S_OK);
  // Unregistering leaves Interface as an empty parent, so it is added to the expected tree.
  before.create("Interface");
  ASSERT_EQ(automation::RegisterTypeLib(store_, library, "/opt/test/server"), S_OK);
  std::string value;
  ASSERT_EQ(store_.getValue("TypeLib\\{11111111-2222-3333-4444-555555555555}\\1.0", "", value), S_OK);
  EXPECT_EQ(value, "Test 1.0 Type Library");
  ASSERT_EQ(store_.getValue("TypeLib\\{11111111-2222-3333-4444-555555555555}\\1.0\\HELPDIR", "", value), S_OK);
  // HELPDIR is the directory part of the path given to RegisterTypeLib: /opt/test from
  // /opt/test/server.
  EXPECT_EQ(value, "/opt/test");
  ASSERT_EQ(store_.getValue("Interface\\{00000001-0000-0000-C000-000000000046}\\TypeLib", "Version", value), S_OK);
  EXPECT_EQ(value, "1.0");
  ASSERT_EQ(automation::UnRegisterTypeLib(store_, library), S_OK);
  RegistryTree after;
  ASSERT_EQ(store_.read(after), S_OK);
  EXPECT_EQ(after.serialize(), before.serialize());

  const automation::TypeLibrary unknown{"Bad", library.libid, 1, 0, "", {automation::guid("99999999-2222-3333-4444-555555555555")}, {}, {}};
  // An interface unknown to the runtime makes registration fail.
  EXPECT_EQ(automation::RegisterTypeLib(store_, unknown, "/x"), TYPE_E_ELEMENTNOTFOUND);
}

}  // namespace
