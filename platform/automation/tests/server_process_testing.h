// For tests of local servers on the platform's COM: programs beside the test, run to their
// end, and the wait for a server to end by itself.
#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/system/file_access.h"
#include "platform/system/process.h"

namespace automation::testing {

inline std::string besideTest(const std::string& name) {
  return (std::filesystem::path(ktsys::executablePath()).parent_path() / name).string();
}

// Runs a program to its end: its exit code, or -1000 when it could not start. Standard
// output goes to outputFile when one is named.
inline int runToEnd(const std::string& program, std::vector<std::string> arguments,
                    const std::string& outputFile = {}) {
  ktsys::LaunchRequest request;
  request.program = program;
  request.arguments = std::move(arguments);
  std::FILE* output = outputFile.empty() ? nullptr : ktsys::createForAppending(outputFile);
  if (output) request.inheritedDescriptors = {{fileno(output), 1}};
  ktsys::ProcessId pid = 0;
  const bool started = !ktsys::ProcessControl::platform().launch(request, pid);
  if (output) std::fclose(output);
  if (!started) return -1000;
  return ktsys::ProcessControl::platform().reap(pid, true).value_or(-1001);
}

// Waits up to limit until no process of the executable name is left.
inline bool noneLeft(const std::string& executable, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!ktsys::ProcessControl::platform().findByName(executable).empty()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

}  // namespace automation::testing
