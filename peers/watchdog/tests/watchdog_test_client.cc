// A client of the watchdog for cross-process tests. It activates the watchdog through the
// registry and runs its arguments as commands, printing one line for each:
//
//   register            RegisterProcess under this executable's name
//                       -> "handle H" | "error HRESULT"
//   register-as NAME    RegisterProcess under NAME -> the same
//   handle H            uses handle H from here on (the registered one, by default) -> "ok"
//   child NAME          RegisterChildProcess -> "ok" | "error HRESULT"
//   spawn PROGRAM       starts "PROGRAM 600" as a child of this process -> "spawned PID"
//   begin NAME LIMIT    BeginOperation -> "op OP" | "error HRESULT"
//   end                 EndOperation of the last operation begun and not yet ended
//                       -> "ok" | "error HRESULT"
//   end-op OP           EndOperation of OP -> the same
//   release             lets go of the watchdog object -> "ok"
//   sleep MS            waits -> "ok"
//   hold                -> "holding", then waits until it is killed
//
// It ends with status 0 after the last command; 2 for a command it does not know.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/text.h"
#include "karvo/interfaces/process_watchdog.h"
#include "peers/watchdog/registration.h"
#include "peers/watchdog/watchdog_class.h"
#include "platform/automation/activation.h"
#include "platform/automation/bstr.h"
#include "platform/system/process.h"

namespace {

constexpr const char* kChildSeconds = "600";

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void sayResult(HRESULT hr, const std::string& success) {
  std::ostringstream error;
  error << "error " << std::hex << std::uppercase << std::setw(8) << std::setfill('0') << static_cast<unsigned>(hr);
  say(SUCCEEDED(hr) ? success : error.str());
}

automation::Bstr bstr(const std::string& text) { return automation::Bstr(common::toUtf16(text)); }

// Starts program as a child that holds none of this process's output, so that a test
// reading that output sees it end when this process ends.
ktsys::ProcessId spawn(const std::string& program) {
  const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  ktsys::LaunchRequest request;
  request.program = program;
  request.arguments = {kChildSeconds};
  request.inheritedDescriptors = {{devNull, STDIN_FILENO}, {devNull, STDOUT_FILENO}, {devNull, STDERR_FILENO}};
  request.closeOtherDescriptors = true;
  ktsys::ProcessId pid = 0;
  const ktsys::SystemError error = ktsys::ProcessControl::platform().launch(request, pid);
  ::close(devNull);
  return error ? -1 : pid;
}

}  // namespace

int main(int argc, char** argv) {
  CoInitialize(nullptr);
  automation::ComPtr<ISarnelProcessWatchdog> watchdog;
  const HRESULT created = CoCreateInstance(watchdog::CLSID_SarnelProcessWatchdog, nullptr, CLSCTX_LOCAL_SERVER,
                                           ISarnelProcessWatchdog::iid, watchdog.putVoid());
  if (FAILED(created)) {
    sayResult(created, "");
    return 1;
  }
  LONG handle = 0;
  std::vector<LONG> operations;
  const std::vector<std::string> args(argv + 1, argv + argc);
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& command = args[i];
    const bool hasValue = i + 1 < args.size();
    if (command == "register" || (command == "register-as" && hasValue)) {
      const std::string name =
          command == "register" ? ktsys::executableBaseName(ktsys::executablePath()) : args[++i];
      const HRESULT hr = watchdog->RegisterProcess(bstr(name).get(), &handle);
      sayResult(hr, "handle " + std::to_string(handle));
    } else if (command == "handle" && hasValue) {
      handle = std::atoi(args[++i].c_str());
      say("ok");
    } else if (command == "child" && hasValue) {
      sayResult(watchdog->RegisterChildProcess(handle, bstr(args[++i]).get()), "ok");
    } else if (command == "spawn" && hasValue) {
      say("spawned " + std::to_string(spawn(args[++i])));
    } else if (command == "begin" && i + 2 < args.size()) {
      const std::string name = args[++i];
      const LONG limit = std::atoi(args[++i].c_str());
      LONG op = 0;
      const HRESULT hr = watchdog->BeginOperation(handle, bstr(name).get(), limit, 0, &op);
      if (SUCCEEDED(hr)) operations.push_back(op);
      sayResult(hr, "op " + std::to_string(op));
    } else if (command == "end") {
      const LONG op = operations.empty() ? 0 : operations.back();
      if (!operations.empty()) operations.pop_back();
      sayResult(watchdog->EndOperation(handle, op), "ok");
    } else if (command == "end-op" && hasValue) {
      sayResult(watchdog->EndOperation(handle, std::atoi(args[++i].c_str())), "ok");
    } else if (command == "release") {
      watchdog.reset();
      say("ok");
    } else if (command == "sleep" && hasValue) {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(args[++i].c_str())));
      say("ok");
    } else if (command == "hold") {
      say("holding");
      ::pause();
    } else {
      say("unknown command " + command);
      return 2;
    }
  }
  watchdog.reset();
  CoUninitialize();
  return 0;
}
