// ProcessControl on Windows: CreateProcess, job objects for process groups,
// WaitForSingleObject, TerminateProcess and the Toolhelp process list.
#include <windows.h>
#include <io.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/system/killed_exit_code_windows.h"
#include "platform/system/process.h"

namespace ktsys {
namespace {

// What reap reads kKilledExitCode as: the kill signal, as on POSIX.
constexpr int kKillSignal = 9;
// A program ended by an exception or any code outside 0-255 ended abnormally: it reads
// as ended by this signal number (the abort signal of POSIX).
constexpr int kAbnormalEndSignal = 6;
// An access violation reads as the segmentation-fault signal, as the same fault does on
// POSIX, so that a crash is told from other abnormal ends on both platforms.
constexpr int kSegmentationFaultSignal = 11;
constexpr int kHighestExitCode = 255;

SystemError lastError(std::string_view call) {
  const DWORD code = GetLastError();
  return SystemError{static_cast<int>(code == 0 ? ERROR_GEN_FAILURE : code),
                     std::string(call) + ": error " + std::to_string(code)};
}

// One argument as the C runtime of the new program splits it back: quoted when it holds
// blanks or quotes (or is empty), backslashes before a quote doubled.
void appendQuoted(std::string& line, const std::string& argument) {
  if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) {
    line += argument;
    return;
  }
  line += '"';
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    line.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, '\\');
  line += '"';
}

bool sameName(std::string_view a, std::string_view b) {
  return CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()), b.data(),
                        static_cast<int>(b.size())) == CSTR_EQUAL;
}

// The caller's environment with the request's entries added or replaced, as the block
// CreateProcess takes: NUL-ended "NAME=value" texts and one more NUL.
std::string environmentBlock(const std::vector<std::string>& additions) {
  std::vector<std::string> entries;
  if (char* block = GetEnvironmentStringsA()) {
    for (const char* at = block; *at != '\0'; at += std::strlen(at) + 1) entries.emplace_back(at);
    FreeEnvironmentStringsA(block);
  }
  for (const std::string& addition : additions) {
    const std::string_view name = std::string_view(addition).substr(0, addition.find('='));
    bool replaced = false;
    for (std::string& entry : entries) {
      // Entries of the drive's current directories start with '=' and are kept as they are.
      if (!entry.empty() && entry[0] != '=' && sameName(std::string_view(entry).substr(0, entry.find('=')), name)) {
        entry = addition;
        replaced = true;
      }
    }
    if (!replaced) entries.push_back(addition);
  }
  std::string block;
  for (const std::string& entry : entries) {
    block += entry;
    block += '\0';
  }
  block += '\0';
  return block;
}

// Closes a handle when it goes.
class OwnedHandle {
 public:
  OwnedHandle() = default;
  explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
  ~OwnedHandle() { reset(); }
  OwnedHandle(OwnedHandle&& other) noexcept : handle_(other.release()) {}
  OwnedHandle& operator=(OwnedHandle&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = other.release();
    }
    return *this;
  }
  HANDLE get() const { return handle_; }
  HANDLE release() {
    HANDLE handle = handle_;
    handle_ = nullptr;
    return handle;
  }
  void reset() {
    if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  HANDLE handle_ = nullptr;
};

class WindowsProcessControl final : public ProcessControl {
 public:
  SystemError launch(const LaunchRequest& request, ProcessId& pid) override {
    if (request.program.empty()) return SystemError{ERROR_FILE_NOT_FOUND, "launch: no program"};
    std::string commandLine;
    appendQuoted(commandLine, request.program);
    for (const std::string& argument : request.arguments) {
      commandLine += ' ';
      appendQuoted(commandLine, argument);
    }

    // Standard input, output and error of the new process: the handed descriptors, else
    // the caller's own; descriptors above standard error have no place on this platform.
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    std::vector<OwnedHandle> handed;
    HANDLE standard[3] = {GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE),
                          GetStdHandle(STD_ERROR_HANDLE)};
    bool redirected = false;
    for (const auto& [from, to] : request.inheritedDescriptors) {
      if (to < 0 || to > 2) return SystemError{ERROR_NOT_SUPPORTED, "launch: only standard handles can be handed over"};
      const HANDLE source = reinterpret_cast<HANDLE>(_get_osfhandle(from));
      if (source == INVALID_HANDLE_VALUE) return SystemError{ERROR_INVALID_HANDLE, "launch: descriptor not open"};
      standard[to] = source;
      redirected = true;
    }
    if (redirected) {
      for (HANDLE& handle : standard) {
        HANDLE copy = nullptr;
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE &&
            DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS)) {
          handed.emplace_back(copy);
          handle = copy;
        }
      }
      startup.dwFlags |= STARTF_USESTDHANDLES;
      startup.hStdInput = standard[0];
      startup.hStdOutput = standard[1];
      startup.hStdError = standard[2];
    }

    std::string environment = environmentBlock(request.environment);
    const bool searchPath = request.program.find_first_of("/\\") == std::string::npos;
    DWORD flags = CREATE_SUSPENDED;
    if (request.ownProcessGroup) flags |= CREATE_NEW_PROCESS_GROUP;
    PROCESS_INFORMATION started{};
    if (!CreateProcessA(searchPath ? nullptr : request.program.c_str(), commandLine.data(), nullptr, nullptr,
                        redirected ? TRUE : FALSE, flags, environment.data(),
                        request.workingDirectory.empty() ? nullptr : request.workingDirectory.c_str(), &startup,
                        &started))
      return lastError("CreateProcess " + request.program);
    OwnedHandle process(started.hProcess), thread(started.hThread);

    // A group is a job object: ending it ends every process started inside it.
    OwnedHandle job;
    if (request.ownProcessGroup) {
      job = OwnedHandle(CreateJobObjectA(nullptr, nullptr));
      if (job.get() == nullptr || !AssignProcessToJobObject(job.get(), process.get())) {
        const SystemError error = lastError("AssignProcessToJobObject");
        TerminateProcess(process.get(), kKilledExitCode);
        return error;
      }
    }
    ResumeThread(thread.get());
    pid = static_cast<ProcessId>(started.dwProcessId);
    std::lock_guard<std::mutex> lock(mutex_);
    children_[pid] = Child{std::move(process), std::move(job)};
    return {};
  }

  bool isRunning(ProcessId pid) override {
    HANDLE handle = handleOf(pid);
    OwnedHandle opened;
    if (handle == nullptr) {
      opened = OwnedHandle(OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid)));
      handle = opened.get();
    }
    return handle != nullptr && WaitForSingleObject(handle, 0) == WAIT_TIMEOUT;
  }

  void kill(ProcessId pid) override {
    if (HANDLE handle = handleOf(pid)) {
      TerminateProcess(handle, kKilledExitCode);
      return;
    }
    OwnedHandle opened(OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid)));
    if (opened.get() != nullptr) TerminateProcess(opened.get(), kKilledExitCode);
  }

  void killGroup(ProcessId leader) override {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = children_.find(leader);
    if (it == children_.end()) return;
    if (it->second.job.get() != nullptr) {
      TerminateJobObject(it->second.job.get(), kKilledExitCode);
    } else {
      TerminateProcess(it->second.process.get(), kKilledExitCode);
    }
  }

  std::optional<int> reap(ProcessId child, bool wait) override {
    HANDLE handle = handleOf(child);
    if (handle == nullptr) return std::nullopt;
    if (WaitForSingleObject(handle, wait ? INFINITE : 0) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(handle, &code);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      children_.erase(child);
    }
    if (code == kKilledExitCode) return -kKillSignal;
    if (code == static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION)) return -kSegmentationFaultSignal;
    if (code > kHighestExitCode) return -kAbnormalEndSignal;
    return static_cast<int>(code);
  }

  bool waitForEnd(ProcessId child, std::chrono::milliseconds limit) override {
    HANDLE handle = handleOf(child);
    if (handle == nullptr) return true;
    const auto milliseconds = std::max<std::chrono::milliseconds::rep>(limit.count(), 0);
    return WaitForSingleObject(handle, static_cast<DWORD>(std::min<std::chrono::milliseconds::rep>(milliseconds, INFINITE - 1))) ==
           WAIT_OBJECT_0;
  }

  std::vector<ProcessId> findByName(std::string_view name) override {
    std::vector<ProcessId> found;
    OwnedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (snapshot.get() == INVALID_HANDLE_VALUE) return found;
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot.get(), &entry); more; more = Process32Next(snapshot.get(), &entry)) {
      // Case-sensitive, as the name is compared everywhere else.
      if (name == executableBaseName(entry.szExeFile) && isRunning(static_cast<ProcessId>(entry.th32ProcessID)))
        found.push_back(static_cast<ProcessId>(entry.th32ProcessID));
    }
    return found;
  }

 private:
  struct Child {
    OwnedHandle process;
    OwnedHandle job;
  };

  HANDLE handleOf(ProcessId pid) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = children_.find(pid);
    return it == children_.end() ? nullptr : it->second.process.get();
  }

  std::mutex mutex_;
  std::map<ProcessId, Child> children_;
};

}  // namespace

std::string executablePath() {
  for (DWORD size = MAX_PATH;; size *= 2) {
    std::string path(size, '\0');
    const DWORD length = GetModuleFileNameA(nullptr, path.data(), size);
    if (length == 0) return {};
    if (length < size) {
      path.resize(length);
      return path;
    }
  }
}

ProcessId currentProcessId() { return static_cast<ProcessId>(GetCurrentProcessId()); }

ProcessControl& ProcessControl::platform() {
  static WindowsProcessControl instance;
  return instance;
}

}  // namespace ktsys
