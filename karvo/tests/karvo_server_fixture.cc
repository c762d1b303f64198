/*
 * Implements the fixture's helpers and its setup. SetUp builds an installation in the temporary
 * directory and registers the karvo and watchdog servers. connect activates an adapter and hands
 * it a watchdog, and start adds the settings and Init, so a test calls start or connect before it
 * drives the adapter. The parsers read the watchdog record, a file of tab-separated lines in which
 * the first field is the kind, fields[2] an operation handle, fields[3] its name and fields[4] its
 * limit. Process lookups go through /proc.
 */
#include "karvo/tests/karvo_server_fixture.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <thread>

#include "common/text.h"
#include "karvo/interfaces/watchdog_client.h"
#include "peers/watchdog/watchdog_class.h"

namespace karvo::testing {

namespace fs = std::filesystem;
using automation::Bstr;
using automation::ComPtr;
using toolkit::testing::readFile;

namespace {

// The parent of a process, from /proc/<pid>/stat (the field after the name, which may
// hold blanks and parentheses itself); 0 when it cannot be read.
ktsys::ProcessId parentOf(ktsys::ProcessId pid) {
  const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
  // The last ')' ends the name even when the name holds one. For "123 (a) b) S 45 ..." the rest is
  // " S 45 ...", so state reads "S" and parent reads 45.
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(stat.substr(close + 1));
  std::string state;
  ktsys::ProcessId parent = 0;
  // A failed extraction leaves parent at 0, the value that means unreadable.
  fields >> state >> parent;
  return parent;
}

std::string executableOf(ktsys::ProcessId pid) {
  std::error_code error;
  const fs::path exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
  // An unreadable link, as for an ended process, gives an empty name, so it matches neither
  // "karvo" nor "xtop.exe".
  return error ? std::string() : ktsys::executableBaseName(exe.string());
}

}  // namespace

void PrintTo(const Attribute& attribute, std::ostream* out) {
  *out << '{' << common::toNarrow(attribute.name) << ", " << common::toNarrow(attribute.value) << ", "
       << attribute.type << '}';
}

std::vector<Attribute> attributesOf(ICoAttributeList* list) {
  std::vector<Attribute> result;
  LONG count = 0;
  // If Size does not write the count, it stays 0 and the result is empty; the item getters'
  // results are not checked.
  list->Size(&count);
  for (LONG i = 0; i < count; ++i) {
    Bstr name, value;
    LONG type = 0;
    list->GetNameAt(i, name.out());
    list->GetValueAt(i, value.out(), &type);
    result.push_back({name.str(), value.str(), type});
  }
  return result;
}

std::u16string textOf(HRESULT (ICoCADMember::*getter)(BSTR*), ICoCADMember* member) {
  Bstr value;
  (member->*getter)(value.out());
  return value.str();
}

LONG numberOf(HRESULT (ICoCADMember::*getter)(LONG*), ICoCADMember* member) {
  // Starts at -1, so a getter that writes nothing yields -1 rather than a token of 0.
  LONG value = -1;
  (member->*getter)(&value);
  return value;
}

std::vector<std::vector<std::string>> recordLines(const std::string& record, std::string_view kind) {
  std::vector<std::vector<std::string>> result;
  std::istringstream lines(record);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream split(line);
    for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
    // An empty line splits into no fields and is skipped.
    if (!fields.empty() && fields[0] == kind) result.push_back(std::move(fields));
  }
  return result;
}

std::vector<std::string> operationsIn(const std::string& record) {
  std::vector<std::string> result;
  // End lines carry only the handle, so the name is looked up from the begin with that handle.
  // "begin\t.\t7\tPROEOpen\t45" followed by "end\t.\t7" gives "+PROEOpen" and then "-PROEOpen".
  std::map<std::string, std::string> names;  // operation handle -> name
  std::istringstream lines(record);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream split(line);
    for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
    if (fields.size() >= 4 && fields[0] == "begin") {
      names[fields[2]] = fields[3];
      result.push_back("+" + fields[3]);
    } else if (fields.size() >= 3 && fields[0] == "end") {
      // An end with no earlier begin gives a bare "-", because operator[] inserts an empty name.
      result.push_back("-" + names[fields[2]]);
    }
  }
  return result;
}

std::string limitOfLast(const std::string& record, const std::string& name) {
  std::string limit;
  for (const auto& fields : recordLines(record, "begin"))
    if (fields.size() >= 5 && fields[3] == name) limit = fields[4];
  return limit;
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    // The condition is checked once more after the deadline, so a change during the last sleep
    // still counts.
    if (std::chrono::steady_clock::now() >= until) return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

std::vector<ktsys::ProcessId> cadProcessesOf(ktsys::ProcessId pid) {
  std::vector<ktsys::ProcessId> result;
  // Only direct children count. The start script execs xtop.exe, so the CAD process keeps the
  // script's pid and karvo as its parent.
  for (ktsys::ProcessId cad : ktsys::ProcessControl::platform().findByName("xtop.exe"))
    if (parentOf(cad) == pid) result.push_back(cad);
  return result;
}

void KarvoServerTest::SetUp() {
  // An installation: the start script, the kit's message executable beside it, a
  // loadpoint and the models.
  startScript_ = dir_.write("proe/bin/start.sh", "#!/bin/sh\necho $$ >> '" + (dir_.path() / "starts.log").string() +
                                                     "'\nexec \"$KT_BIN_DIR/xtop.exe\" \"$@\"\n");
  // The script must be executable for karvo to launch it.
  fs::permissions(startScript_, fs::perms::owner_all);
  dir_.write("proe/i486_nt/obj/pro_comm_msg.exe", "");
  fs::create_directories(dir_.path() / "loadpoint/logs");
  fs::create_directories(dir_.path() / "models");
  settings_ = settingsFile("adapter.ini", "[Initialization]\ninit.file=" + startScript_.string() +
                                              "\n[Watchdog]\ninit.timeout=60\noperation.timeout=45\n");
  sandbox_.registerCadObjects();
  // Both servers must be registered before any activation in connect.
  ASSERT_EQ(automation::testing::run({automation::testing::binary("karvo"), "-RegServer"}), 0);
  ASSERT_EQ(automation::testing::run({automation::testing::binary("watchdog"), "-RegServer"}), 0);
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
}

void KarvoServerTest::TearDown() {
  // References are dropped before the servers are killed.
  adapter_.reset();
  watchdog_.reset();
  // Each pid in starts.log must then stop running or belong to another executable, which allows
  // for the pid having been reused.
  sandbox_.killServers();
  // A CAD process ends when the server that started it goes; none may outlive the test.
  for (ktsys::ProcessId cad : cadStarts())
    EXPECT_TRUE(eventually([cad] { return !automation::testing::isRunning(cad) || executableOf(cad) != "xtop.exe"; }))
        << "CAD process " << cad << " outlived its server";
  CoUninitialize();
}

fs::path KarvoServerTest::model(const std::string& file, std::string_view type, std::string_view body) {
  return dir_.write("models/" + file, toolkit::testing::modelText(type, body));
}

fs::path KarvoServerTest::settingsFile(const std::string& name, std::string_view text) {
  return dir_.write(name, text);
}

void KarvoServerTest::configureCad(std::string_view text) {
  const fs::path config = dir_.write("xtop.cfg", text);
  // noCadConfig_ puts the variable back as it was at the end of the test.
  ::setenv("XTOP_CONFIG", config.c_str(), 1);
}

void KarvoServerTest::connect() {
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromProgID(u"SpecificCADAdapter.ProEngineer", &clsid), S_OK);
  // The adapter comes first, because it is the object that receives the watchdog.
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, ISpecificCADAdapter::iid, adapter_.putVoid()), S_OK);
  ASSERT_EQ(CoCreateInstance(watchdog::CLSID_SarnelProcessWatchdog, nullptr, CLSCTX_LOCAL_SERVER,
                             ISarnelProcessWatchdog::iid, watchdog_.putVoid()),
            S_OK);
  // The adapter must also expose IWatchdogClient, or the test stops here.
  auto client = adapter_.as<IWatchdogClient>();
  ASSERT_TRUE(client);
  // The watchdog is set before start's SetStartFile and Init, so Init's operation already reaches
  // the record.
  ASSERT_EQ(client->SetWatchdog(watchdog_.get()), S_OK);
}

void KarvoServerTest::start() {
  ASSERT_NO_FATAL_FAILURE(connect());
  ASSERT_EQ(adapter_->SetStartFile(Bstr(settings_.u16string()).get()), S_OK);
  ASSERT_EQ(adapter_->Init(Bstr(u"/loadpoint/of/the/client").get()), S_OK);
}

ComPtr<ICoCADMember> KarvoServerTest::open(const std::string& file) {
  auto member = create<ICoCADMember>(karvo::CLSID_CoCADMember);
  EXPECT_EQ(adapter_->Open(Bstr(modelPath(file)).get(), member.get()), S_OK) << file;
  return member;
}

std::string KarvoServerTest::record() const { return readFile(dir_.path() / "watchdog.log"); }

ktsys::ProcessId KarvoServerTest::karvoPid() const {
  // The sandbox may run other servers as well, such as the watchdog, so the match is made by
  // executable name.
  for (pid_t pid : sandbox_.serverPids())
    if (executableOf(pid) == "karvo") return pid;
  return 0;
}

std::vector<ktsys::ProcessId> KarvoServerTest::cadStarts() const {
  std::vector<ktsys::ProcessId> result;
  std::istringstream lines(readFile(dir_.path() / "starts.log"));
  // Reads whitespace-separated pids until an extraction fails.
  for (ktsys::ProcessId pid = 0; lines >> pid;) result.push_back(pid);
  return result;
}

std::string KarvoServerTest::serverLog(ktsys::ProcessId pid) const {
  // Each server logs to its own file, named by pid, under the sandbox's runtime directory.
  return readFile(fs::path(sandbox_.runtimeDir()) / "logs" / ("karvo." + std::to_string(pid) + ".log"));
}

}  // namespace karvo::testing
