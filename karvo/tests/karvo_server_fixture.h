// karvo across real processes: a client activates it by its program identifier, hands it
// a watchdog and a settings file, and drives it; karvo starts the CAD stand-in through
// the installation's start script; member and list objects come from cadobjects; the
// watchdog's record shows every operation karvo reported.
//
// Everything lives in a temporary directory and a private registry and runtime
// directory: the installation (proe/bin/start.sh, which notes the process id of every
// CAD process it starts in starts.log), the loadpoint, the models, the settings and the
// watchdog's record. Ending a test ends every server and CAD process it started.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "karvo/interfaces/cad_adapter.h"
#include "karvo/interfaces/class_ids.h"
#include "karvo/interfaces/process_watchdog.h"
#include "platform/automation/activation.h"
#include "platform/automation/tests/sandbox.h"
#include "platform/system/process.h"
#include "platform/toolkit/tests/kit_fixture.h"

namespace karvo::testing {

struct Attribute {
  std::u16string name, value;
  LONG type;
  bool operator==(const Attribute&) const = default;
};
void PrintTo(const Attribute& attribute, std::ostream* out);

// What a client's attribute list received, read back from cadobjects.
std::vector<Attribute> attributesOf(ICoAttributeList* list);

std::u16string textOf(HRESULT (ICoCADMember::*getter)(BSTR*), ICoCADMember* member);
LONG numberOf(HRESULT (ICoCADMember::*getter)(LONG*), ICoCADMember* member);

// The operation names of the watchdog's record, in order: "+NAME" for a begin, "-NAME"
// for the end of that operation.
std::vector<std::string> operationsIn(const std::string& record);
// The lines of the watchdog's record whose first field is kind, split into fields.
std::vector<std::vector<std::string>> recordLines(const std::string& record, std::string_view kind);
// The time limit of the latest operation of that name begun in the record; empty when none.
std::string limitOfLast(const std::string& record, const std::string& name);

// Polls until the condition holds or the time is up; the condition's last answer.
bool eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::milliseconds(3000));

// The running processes named xtop.exe whose parent is pid.
std::vector<ktsys::ProcessId> cadProcessesOf(ktsys::ProcessId pid);

class KarvoServerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::filesystem::path model(const std::string& file, std::string_view type, std::string_view body = "");
  std::u16string modelPath(const std::string& file) const { return (dir_.path() / "models" / file).u16string(); }
  // A settings file below the test directory.
  std::filesystem::path settingsFile(const std::string& name, std::string_view text);
  // A configuration of the CAD stand-in, which the CAD processes started after this
  // call read (through XTOP_CONFIG, for the life of the test).
  void configureCad(std::string_view text);

  // An adapter of a (new or running) karvo, given a watchdog.
  void connect();
  // connect, then the settings and Init.
  void start();
  // Opens a model of the models directory into a new member object.
  automation::ComPtr<ICoCADMember> open(const std::string& file);

  template <class I>
  automation::ComPtr<I> create(const CLSID& clsid) {
    automation::ComPtr<I> object;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, I::iid, object.putVoid()), S_OK);
    return object;
  }

  std::string record() const;
  // The process id of the running karvo; 0 when none runs.
  ktsys::ProcessId karvoPid() const;
  // The process ids of every CAD process the start script started, in order.
  std::vector<ktsys::ProcessId> cadStarts() const;
  // What a server that activation started wrote to its standard error and output.
  std::string serverLog(ktsys::ProcessId pid) const;

  toolkit::testing::TempDir dir_;
  automation::testing::ScopedEnv loadpoint_{"KARVO_LOADPOINT", (dir_.path() / "loadpoint").c_str()};
  automation::testing::ScopedEnv record_{"WATCHDOG_LOG", (dir_.path() / "watchdog.log").c_str()};
  automation::testing::ScopedEnv noMessageExecutable_{"PRO_COMM_MSG_EXE", nullptr};
  automation::testing::ScopedEnv noCadConfig_{"XTOP_CONFIG", nullptr};
  // Server logs go to the sandbox; bare settings names are looked up here, not at home.
  automation::testing::ScopedEnv logDir_{"AUTOMATION_LOG_DIR", nullptr};
  automation::testing::ScopedEnv profileDir_{"KT_PROFILE_DIR", dir_.path().c_str()};
  automation::testing::Sandbox sandbox_{10000};
  std::filesystem::path startScript_;
  std::filesystem::path settings_;
  automation::ComPtr<ISpecificCADAdapter> adapter_;
  automation::ComPtr<ISarnelProcessWatchdog> watchdog_;
};

}  // namespace karvo::testing
