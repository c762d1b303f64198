// ProcessTree on Windows: the Toolhelp process list for parents and executable names, a
// process's creation time and token for the rest, and process handles for the pins (a
// handle keeps its process's id from being reused while it is open).
#include <windows.h>
#include <tlhelp32.h>

#include <vector>

#include "platform/system/killed_exit_code_windows.h"
#include "platform/system/process_tree.h"

namespace ktsys {
namespace {

// The users a token can name, as the watchdog compares them: this process's own user and
// any other.
constexpr UserId kSameUser = 0;
constexpr UserId kOtherUser = 1;

class Handle {
 public:
  explicit Handle(HANDLE h = nullptr) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (h_) CloseHandle(h_);
  }
  HANDLE get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }

 private:
  HANDLE h_;
};

LookupError lookupError(DWORD error) {
  return error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_NO_SYSTEM_RESOURCES ? LookupError::kNoDescriptor
                                                                                 : LookupError::kNoProcess;
}

// The user of a process's token: the bytes of its SID.
std::vector<BYTE> tokenUser(HANDLE process) {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &raw)) return {};
  Handle token(raw);
  DWORD size = 0;
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  std::vector<BYTE> buffer(size);
  if (size == 0 || !GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return {};
  const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
  const BYTE* bytes = static_cast<const BYTE*>(sid);
  return std::vector<BYTE>(bytes, bytes + GetLengthSid(sid));
}

const std::vector<BYTE>& ownUser() {
  static const std::vector<BYTE> user = tokenUser(GetCurrentProcess());
  return user;
}

class HandleProcess final : public PinnedProcess {
 public:
  HandleProcess(ProcessId pid, HANDLE process) : pid_(pid), process_(process) {}

  ProcessId pid() const override { return pid_; }
  bool hasEnded() override { return WaitForSingleObject(process_.get(), 0) == WAIT_OBJECT_0; }
  // Suspending needs the native call; where it is missing, the kill that follows ends the
  // process all the same.
  bool stop() override {
    if (hasEnded()) return false;
    using Suspend = LONG(NTAPI*)(HANDLE);
    static const auto suspend =
        reinterpret_cast<Suspend>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtSuspendProcess")));
    if (suspend) suspend(process_.get());
    return true;
  }
  bool kill() override { return !hasEnded() && TerminateProcess(process_.get(), kKilledExitCode); }

 private:
  ProcessId pid_;
  Handle process_;
};

class WindowsProcessTree final : public ProcessTree {
 public:
  std::optional<ProcessFacts> describe(ProcessId pid, LookupError& error) override {
    error = LookupError::kNoProcess;
    if (pid <= 0) return std::nullopt;
    Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid)));
    if (!process) {
      error = lookupError(GetLastError());
      return std::nullopt;
    }
    if (WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0) return std::nullopt;  // ended
    ProcessFacts facts;
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(process.get(), &created, &exited, &kernel, &user)) return std::nullopt;
    facts.startTime = (static_cast<std::uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
    const std::vector<BYTE> owner = tokenUser(process.get());
    if (owner.empty()) return std::nullopt;
    facts.realUser = facts.effectiveUser = owner == ownUser() ? kSameUser : kOtherUser;
    if (!fromProcessList(pid, facts)) return std::nullopt;
    error = LookupError::kNone;
    return facts;
  }

  std::vector<ProcessId> findByName(std::string_view name) override {
    return ProcessControl::platform().findByName(name);
  }

  std::unique_ptr<PinnedProcess> pin(ProcessId pid, LookupError& error) override {
    error = LookupError::kNoProcess;
    if (pid <= 0) return nullptr;
    const HANDLE process = OpenProcess(PROCESS_TERMINATE | PROCESS_SUSPEND_RESUME | SYNCHRONIZE |
                                           PROCESS_QUERY_LIMITED_INFORMATION,
                                       FALSE, static_cast<DWORD>(pid));
    if (!process) {
      error = lookupError(GetLastError());
      return nullptr;
    }
    error = LookupError::kNone;
    return std::make_unique<HandleProcess>(pid, process);
  }

  UserId currentUser() override { return kSameUser; }
  ProcessId self() override { return static_cast<ProcessId>(GetCurrentProcessId()); }

 private:
  // The parent and executable name of pid from the process list.
  static bool fromProcessList(ProcessId pid, ProcessFacts& facts) {
    Handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return false;
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot.get(), &entry); more; more = Process32Next(snapshot.get(), &entry)) {
      if (entry.th32ProcessID != static_cast<DWORD>(pid)) continue;
      facts.parent = static_cast<ProcessId>(entry.th32ParentProcessID);
      facts.executable = entry.szExeFile;
      return true;
    }
    return false;
  }
};

}  // namespace

ProcessTree& ProcessTree::platform() {
  static WindowsProcessTree instance;
  return instance;
}

}  // namespace ktsys
