/*
 * Reads facts about other processes from /proc text files. statusField scans a status file for a
 * "Name:" line and hands back the rest of that line; childNamed, statusKb and everyThreadTraced
 * turn that text into numbers. processName reads comm, which processNamed and childNamed compare
 * against a wanted name. A process that has gone, or a file that cannot be opened, gives an empty
 * string, 0, -1, false or an empty set rather than an error.
 */
#include "bench/karvo/process_info.h"

#include <filesystem>
#include <fstream>

namespace bench {
namespace {

namespace fs = std::filesystem;

std::string procPath(pid_t pid, const std::string& rest) { return "/proc/" + std::to_string(pid) + "/" + rest; }

// The value of a "Name:\tvalue" line of a status file, or empty.
std::string statusField(const std::string& file, const std::string& field) {
  std::ifstream status(file);
  std::string line;
  // Matches on a prefix with the colon, so "PPid" never matches "PPidX". The text returned keeps
  // the tab, e.g. "\t123", which stol skips.
  while (std::getline(status, line))
    if (line.rfind(field + ":", 0) == 0) return line.substr(field.size() + 1);
  return {};
}

}  // namespace

std::string processName(pid_t pid) {
  std::ifstream comm(procPath(pid, "comm"));
  std::string name;
  std::getline(comm, name);
  return name;
}

pid_t processNamed(const std::vector<pid_t>& pids, const std::string& name) {
  for (pid_t pid : pids)
    if (processName(pid) == name) return pid;
  // Zero also when pids is empty.
  return 0;
}

pid_t childNamed(pid_t parent, const std::string& name) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string file = entry.path().filename().string();
    // Skips entries such as "self" that are not process directories.
    if (file.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = std::stoi(file);
    const std::string ppid = statusField(procPath(pid, "status"), "PPid");
    // ppid is empty when the process ended after the listing. The name is read only for children
    // of parent.
    if (!ppid.empty() && std::stol(ppid) == parent && processName(pid) == name) return pid;
  }
  return 0;
}

long statusKb(pid_t pid, const std::string& field) {
  const std::string value = statusField(procPath(pid, "status"), field);
  // For "VmRSS:\t  5120 kB" the value is "\t  5120 kB", and stol stops at the blank, giving 5120.
  return value.empty() ? -1 : std::stol(value);
}

bool everyThreadTraced(pid_t pid) {
  std::error_code error;
  bool any = false;
  for (const auto& task : fs::directory_iterator(procPath(pid, "task"), error)) {
    const std::string tracer = statusField((task.path() / "status").string(), "TracerPid");
    // One untraced or unreadable thread is enough for false.
    if (tracer.empty() || std::stol(tracer) == 0) return false;
    any = true;
  }
  // False when the task directory cannot be listed, i.e. the process has gone.
  return any;
}

std::set<unsigned long> socketInodes(pid_t pid) {
  std::set<unsigned long> inodes;
  std::error_code error;
  for (const auto& fd : fs::directory_iterator(procPath(pid, "fd"), error)) {
    const std::string target = fs::read_symlink(fd.path(), error).string();
    // substr(8) skips "socket:[" and stoul stops at "]", so "socket:[4242]" gives 4242.
    if (!error && target.rfind("socket:[", 0) == 0) inodes.insert(std::stoul(target.substr(8)));
  }
  return inodes;
}

}  // namespace bench
