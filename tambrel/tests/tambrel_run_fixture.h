// tambrel run as a user runs it: the real program in a temporary installation directory
// (tambrel.ini, lists, templates), against the whole chain of servers: genericcad, karvo
// with the watchdog, cadobjects and the CAD stand-in, in a private registry and runtime
// directory. Built on the generic adapter's fixture, which holds the CAD start script,
// the models and the watchdog's record. Ending a test ends every process it started.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "peers/genericcad/tests/genericcad_server_fixture.h"
#include "peers/xtop/xtop_process_testing.h"

namespace tambrel::testing {

// Lines of a text, without their line breaks.
std::vector<std::string> linesOf(std::string_view text);
// Success when every expected line is a line of text, in this order (others may come
// between them).
::testing::AssertionResult containsInOrder(std::string_view text, const std::vector<std::string>& expected);

// How long a test waits for what a running tambrel is to show (a console line, a file):
// long enough for a loaded machine, and only reached when something is wrong.
inline constexpr std::chrono::milliseconds kUntilThere{60000};

class TambrelRunTest : public genericcad::testing::GenericCadServerTest {
 protected:
  void SetUp() override;
  // Ends, after the checks of the servers' fixture, any CAD process the start script
  // started that still runs: a replay of a run that was cut short has no server to end it.
  void TearDown() override;

  struct Run {
    int status = -1;      // exit status; 255 stands for -1
    std::string console;  // standard output
    std::string errors;   // standard error
  };

  // Writes tambrel.ini into the installation: section "Tambrel Options" with `options`,
  // section Initialization with the CAD start script and the name pass 2's CAD processes
  // run under (cadName_), section Watchdog with `watchdog`.
  void writeIni(std::string_view options, std::string_view watchdog = "init.timeout=60\noperation.timeout=45\n");
  // Writes a file of the installation directory.
  std::filesystem::path installFile(const std::string& name, std::string_view text);
  // Runs tambrel in the installation directory with these arguments, to its end.
  Run runTambrel(const std::vector<std::string>& arguments = {});
  // The same, calling during(tambrel's process id) once it has started, while it runs.
  Run runTambrel(const std::vector<std::string>& arguments, const std::function<void(ktsys::ProcessId)>& during);
  // What the running tambrel has written to its standard output so far.
  std::string consoleSoFar() const;
  // The processes of the run still running, as "name pid": every genericcad, karvo and
  // watchdog of the sandbox and every CAD process the start script started.
  std::vector<std::string> leftRunning() const;
  // Expects leftRunning() to become empty within the time genericcad and the watchdog
  // linger after their last client.
  void expectNothingLeftRunning() const;
  // A file of the installation directory (a log), empty when missing.
  std::string installed(const std::string& name) const;
  // The path of a model of the models directory, as lists name it.
  std::string modelFile(const std::string& file) const { return (dir_.path() / "models" / file).string(); }
  // A CAD process of this test, of either pass, that still runs.
  bool isCadProcess(ktsys::ProcessId pid) const;

  std::filesystem::path install_;
  // The name of this test's own under which the start script runs pass 2's replays, so
  // that no other test's CAD processes count as this run's; pass 1's session runs as
  // xtop.exe, the name karvo's watchdog knows its CAD process by.
  const std::string cadName_ = xtop::testing::ownCadProcessName();
};

}  // namespace tambrel::testing
