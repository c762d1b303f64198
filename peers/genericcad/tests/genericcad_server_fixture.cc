/*
 * Implements the fixture that drives genericcad across real processes. SetUp registers the
 * genericcad executable once karvo's installation is ready. The helpers create the adapter through
 * activation, start CAD system 7 with the test's settings and open models. The process queries
 * read the sandbox's servers and the watchdog's record.
 */
#include "peers/genericcad/tests/genericcad_server_fixture.h"

#include <filesystem>

#include "platform/system/process.h"

namespace genericcad::testing {

namespace fs = std::filesystem;
using automation::Bstr;
using automation::ComPtr;
using automation::testing::binary;

// Either answer means the call reached no live server behind its proxy.
bool isServerGone(HRESULT hr) { return hr == RPC_E_DISCONNECTED || hr == RPC_S_SERVER_UNAVAILABLE; }

void GenericCadServerTest::SetUp() {
  KarvoServerTest::SetUp();
  // Nothing is registered once the base setup has failed fatally.
  if (HasFatalFailure()) return;
  ASSERT_EQ(automation::testing::run({binary("genericcad"), "-RegServer"}), 0);
}

void GenericCadServerTest::TearDown() {
  // The adapter reference is released first, while the servers the base teardown ends are still
  // running.
  generic_.reset();
  KarvoServerTest::TearDown();
}

void GenericCadServerTest::connectGeneric() {
  ASSERT_EQ(CoCreateInstance(karvo::CLSID_GenericCADAdapter, nullptr, CLSCTX_LOCAL_SERVER, IGenericCADAdapter::iid,
                             generic_.putVoid()),
            S_OK);
}

void GenericCadServerTest::startGeneric() {
  ASSERT_NO_FATAL_FAILURE(connectGeneric());
  ASSERT_EQ(generic_->SetLoadPoint(Bstr(u"/loadpoint/of/the/batch").get()), S_OK);
  // The settings file is handed over as CAD system 7's start file before that system is started.
  ASSERT_EQ(generic_->SetStartFile(7, Bstr(settings_.u16string()).get()), S_OK);
  ASSERT_EQ(generic_->InitCADSystem(7), S_OK);
}

ComPtr<ICoCADMember> GenericCadServerTest::openThroughGeneric(const std::string& file, HRESULT expected) {
  auto member = create<ICoCADMember>(karvo::CLSID_CoCADMember);
  EXPECT_EQ(generic_->Open(Bstr(modelPath(file)).get(), member.get()), expected) << file;
  return member;
}

ktsys::ProcessId GenericCadServerTest::genericPid() const {
  for (pid_t pid : sandbox_.serverPids()) {
    std::error_code error;
    // A server is known by the base name of the executable its /proc entry links to; an unreadable
    // or vanished entry sets error and is skipped.
    const fs::path exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
    if (!error && ktsys::executableBaseName(exe.string()) == "genericcad") return pid;
  }
  return 0;
}

std::vector<ktsys::ProcessId> GenericCadServerTest::registeredAdapters() const {
  std::vector<ktsys::ProcessId> pids;
  for (const auto& fields : karvo::testing::recordLines(record(), "register"))
    if (fields.size() >= 4 && fields[3] == "karvo") pids.push_back(std::stoi(fields[1]));
  return pids;
}

}  // namespace genericcad::testing
