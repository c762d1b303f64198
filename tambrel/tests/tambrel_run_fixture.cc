/*
 * Runs the real tambrel program in a private installation and reports what it did. SetUp builds
 * the install directory with the example trail templates and a start script that records each CAD
 * start's pid before handing over to xtop.exe or the replayer. writeIni and installFile write the
 * inputs, and runTambrel launches the program with its console sent to files. It calls a hook
 * while the program runs, then polls until it ends or hits the time limit. TearDown, leftRunning
 * and expectNothingLeftRunning use the recorded CAD pids and the sandbox's server pids to find
 * processes still alive.
 */
#include "tambrel/tests/tambrel_run_fixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <thread>

#include "platform/system/process.h"

namespace tambrel::testing {

namespace fs = std::filesystem;
using automation::testing::binary;
using toolkit::testing::readFile;

namespace {

// The longest a run may take; a run that is still going then has hung, and is ended.
constexpr std::chrono::seconds kRunLimit{90};

// The base name of a running process's executable; empty when it has ended.
std::string executableOf(ktsys::ProcessId pid) {
  std::error_code error;
  // A pid whose /proc link cannot be read, or which isRunning rejects, gives an empty name, so
  // callers treat it as not running.
  const fs::path exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
  if (error || !automation::testing::isRunning(pid)) return {};
  return ktsys::executableBaseName(exe.string());
}

}  // namespace

::testing::AssertionResult containsInOrder(std::string_view text, const std::vector<std::string>& expected) {
  const std::vector<std::string> lines = linesOf(text);
  auto at = lines.begin();
  for (const std::string& line : expected) {
    // Each expected line must equal a whole line at or after the previous match. For example,
    // expected {"a","a"} against lines "a","b" fails.
    at = std::find(at, lines.end(), line);
    if (at == lines.end())
      return ::testing::AssertionFailure() << "no line \"" << line << "\" (in this order) in:\n" << text;
    // Stepping past the match keeps one line from satisfying two expectations.
    ++at;
  }
  return ::testing::AssertionSuccess();
}

std::vector<std::string> linesOf(std::string_view text) {
  std::vector<std::string> lines;
  std::istringstream in{std::string(text)};
  // getline drops only the '\n'; a last line without one is still kept.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void TambrelRunTest::SetUp() {
  GenericCadServerTest::SetUp();
  if (HasFatalFailure()) return;
  install_ = dir_.path() / "install";
  fs::create_directories(install_);
  // The trail templates the example installation ships.
  for (const char* name : {"wildfire_trail_template.txt", "wildfire_verify_template.txt", "2001_trail_template.txt",
                           "2001_verify_template.txt"})
    fs::copy_file(fs::path(KT_EXAMPLES_DIR) / name, install_ / name);
  const fs::path replayer = xtop::testing::xtopNamed(dir_.path() / "proe" / "bin", cadName_);
  // exec keeps the shell's pid, so the pid echoed to starts.log is the CAD process itself. The
  // spaces around $* make -i:rpc_input match only as a whole argument.
  dir_.write("proe/bin/start.sh", "#!/bin/sh\necho $$ >> '" + (dir_.path() / "starts.log").string() +
                                      "'\ncase \" $* \" in *\" -i:rpc_input \"*) exec \"$KT_BIN_DIR/xtop.exe\" \"$@\" ;; esac\n"
                                      "exec \"" + replayer.string() + "\" \"$@\"\n");
}

bool TambrelRunTest::isCadProcess(ktsys::ProcessId pid) const {
  const std::string name = executableOf(pid);
  // Checking the name keeps a recorded pid that the system has since reused for another program
  // from being counted or killed.
  return name == "xtop.exe" || name == cadName_;
}

void TambrelRunTest::TearDown() {
  GenericCadServerTest::TearDown();
  for (ktsys::ProcessId cad : cadStarts())
    if (isCadProcess(cad)) ktsys::ProcessControl::platform().kill(cad);
}

void TambrelRunTest::writeIni(std::string_view options, std::string_view watchdog) {
  installFile("tambrel.ini", "[Initialization]\ninit.file=" + startScript_.string() + "\nprocess.name=" + cadName_ +
                                 "\n[Tambrel Options]\n" +
                                 std::string(options) + "\n[Watchdog]\n" + std::string(watchdog));
}

fs::path TambrelRunTest::installFile(const std::string& name, std::string_view text) {
  return dir_.write(fs::path("install") / name, text);
}

TambrelRunTest::Run TambrelRunTest::runTambrel(const std::vector<std::string>& arguments) {
  return runTambrel(arguments, [](ktsys::ProcessId) {});
}

TambrelRunTest::Run TambrelRunTest::runTambrel(const std::vector<std::string>& arguments,
                                               const std::function<void(ktsys::ProcessId)>& during) {
  Run result;
  const fs::path out = dir_.path() / "console.txt", err = dir_.path() / "errors.txt";
  // O_CLOEXEC limits the child to the descriptors mapped in inheritedDescriptors. The parent
  // closes its own copies right after launch.
  const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int inFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ktsys::LaunchRequest request;
  request.program = binary("tambrel");
  request.arguments = arguments;
  request.workingDirectory = install_.string();
  // Verification runs the CAD system in the temporary directory: a private one.
  fs::create_directories(dir_.path() / "tmp");
  request.environment = {"TMPDIR=" + (dir_.path() / "tmp").string()};
  request.inheritedDescriptors = {{inFd, 0}, {outFd, 1}, {errFd, 2}};
  request.closeOtherDescriptors = true;
  ktsys::ProcessControl& processes = ktsys::ProcessControl::platform();
  ktsys::ProcessId pid = 0;
  const ktsys::SystemError error = processes.launch(request, pid);
  ::close(outFd);
  ::close(errFd);
  ::close(inFd);
  EXPECT_FALSE(error) << error.message;
  if (error) return result;
  // The hook runs while tambrel is still going; tests wait on consoleSoFar there and send signals.
  during(pid);
  const auto until = std::chrono::steady_clock::now() + kRunLimit;
  std::optional<int> status;
  // reap is polled without blocking every 20 ms. Past kRunLimit the run is killed and then reaped
  // with blocking.
  while (!(status = processes.reap(pid, false))) {
    if (std::chrono::steady_clock::now() >= until) {
      ADD_FAILURE() << "tambrel did not end within " << kRunLimit.count() << " s";
      processes.kill(pid);
      status = processes.reap(pid, true);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // -1 stands for no status obtained.
  result.status = status.value_or(-1);
  result.console = readFile(out);
  result.errors = readFile(err);
  return result;
}

// The child writes this file as it runs, so it can be read mid-run.
std::string TambrelRunTest::consoleSoFar() const { return readFile(dir_.path() / "console.txt"); }

void TambrelRunTest::expectNothingLeftRunning() const {
  // genericcad and the watchdog linger 5 s after their last client.
  constexpr std::chrono::milliseconds kServersEnd{12000};
  std::vector<std::string> left;
  // left is refreshed on each poll, so a failure prints the last survivors seen.
  EXPECT_TRUE(karvo::testing::eventually([&] { return (left = leftRunning()).empty(); }, kServersEnd))
      << ::testing::PrintToString(left);
}

std::vector<std::string> TambrelRunTest::leftRunning() const {
  std::vector<std::string> running;
  for (pid_t pid : sandbox_.serverPids()) {
    const std::string name = executableOf(pid);
    // Only these server names count as left running; other sandbox pids are ignored.
    if (name == "genericcad" || name == "karvo" || name == "watchdog")
      running.push_back(name + " " + std::to_string(pid));
  }
  for (ktsys::ProcessId cad : cadStarts())
    if (isCadProcess(cad)) running.push_back(executableOf(cad) + " " + std::to_string(cad));
  return running;
}

std::string TambrelRunTest::installed(const std::string& name) const { return readFile(install_ / name); }

}  // namespace tambrel::testing
