/*
 * Works out, from environment variables with fallbacks, where the runtime keeps its registry file,
 * its directory of endpoint sockets and class links, and the logs of started servers, and reads
 * its two time limits. runtimeDirectory creates the directory when it is missing. It then checks
 * with lstat that the entry is a directory owned by the effective user with no group or other
 * permission bits, and prints a refusal to standard error at most once per process. logDirectory
 * calls runtimeDirectory only when no log directory is set, so a refused runtime directory fails
 * it only then. Endpoint and class-link names come from shared prefix and suffix constants, so
 * endpointOwner parses what endpointPath builds.
 */
#include "platform/automation/runtime_settings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace automation {

namespace {

// These defaults, in milliseconds, are used when the variable is unset, empty or out of range.
constexpr int kDefaultActivationTimeoutMs = 30000;
constexpr int kDefaultConnectTimeoutMs = 5000;
// This is the exclusive upper bound of an accepted timeout: 24 * 3600 * 1000 = 86,400,000 ms,
// which fits an int, so the cast in timeoutFrom cannot overflow.
constexpr long kLongestTimeoutMs = 24L * 3600 * 1000;

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

int timeoutFrom(const char* variable, int fallback) {
  const std::string v = env(variable);
  if (v.empty()) return fallback;
  // strtol stops at the first non-digit, so "250ms" is read as 250, while "abc" gives 0 and falls
  // back; only 1 to 86,399,999 is taken, and a negative or larger value falls back.
  const long ms = std::strtol(v.c_str(), nullptr, 10);
  return ms > 0 && ms < kLongestTimeoutMs ? static_cast<int>(ms) : fallback;
}

// Why a directory may not hold endpoints, or empty when it may.
std::string refusal(const struct stat& st) {
  // The checks run in this order, and only the first failing one is reported: a plain file is
  // refused as not a directory before its owner is looked at.
  if (!S_ISDIR(st.st_mode)) return "it is not a directory";
  if (st.st_uid != geteuid())
    return "it belongs to user " + std::to_string(st.st_uid) + ", not to user " + std::to_string(geteuid());
  // 077 covers every group and other bit: mode 0755 masks to 055 and is refused, and the message
  // prints it as "0755"; setuid, setgid and sticky bits show in the message but cause no refusal.
  if ((st.st_mode & 077) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return std::string("other users may use it (mode ") + mode + ", must be 0700)";
  }
  return {};
}

// Says once per process why the runtime cannot work, where a person running a client or
// a server will see it.
void reportRefusal(const std::string& dir, const std::string& why) {
  // The flag is static and shared by every call, so a second refusal in the same process prints
  // nothing, even for another directory or another reason.
  static std::once_flag once;
  std::call_once(once, [&] {
    std::fprintf(stderr, "automation: the runtime directory %s was refused: %s\n", dir.c_str(), why.c_str());
  });
}

}  // namespace

std::string registryPath() {
  if (auto p = env("AUTOMATION_REGISTRY"); !p.empty()) return p;
  if (auto c = env("XDG_CONFIG_HOME"); !c.empty()) return c + "/automation/registry";
  return env("HOME") + "/.config/automation/registry";
}

HRESULT runtimeDirectory(std::string& path) {
  // With no variables set and euid 1000, this gives /tmp/automation-1000;
  // XDG_RUNTIME_DIR=/run/user/1000 would give /run/user/1000/automation instead.
  path = env("AUTOMATION_RUNTIME_DIR");
  if (path.empty()) {
    if (auto r = env("XDG_RUNTIME_DIR"); !r.empty()) {
      path = r + "/automation";
    } else {
      std::string tmp = env("TMPDIR");
      if (tmp.empty()) tmp = "/tmp";
      path = tmp + "/automation-" + std::to_string(geteuid());
    }
  }
  // mkdir creates only the last component, so a missing parent fails with ENOENT. EEXIST is
  // accepted because whatever already exists is judged by the lstat check below.
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    // errno is saved before reportRefusal, whose output calls may change it before
    // hresultFromErrno reads it.
    const int error = errno;
    reportRefusal(path, std::strerror(error));
    return hresultFromErrno(error);
  }
  struct stat st{};
  // lstat rather than stat: a symbolic link at the path is examined itself, is not a directory,
  // and is refused instead of being followed.
  if (lstat(path.c_str(), &st) != 0) {
    const int error = errno;
    reportRefusal(path, std::strerror(error));
    return hresultFromErrno(error);
  }
  if (const std::string why = refusal(st); !why.empty()) {
    reportRefusal(path, why);
    return E_ACCESSDENIED;
  }
  return S_OK;
}

HRESULT logDirectory(std::string& path) {
  path = env("AUTOMATION_LOG_DIR");
  if (path.empty()) {
    std::string runtime;
    // The runtime directory is needed only for the default; its failure, E_ACCESSDENIED included,
    // is passed on unchanged.
    if (HRESULT hr = runtimeDirectory(runtime); FAILED(hr)) return hr;
    path = runtime + "/logs";
  }
  // Only a failure to create the directory is reported; an entry already there is accepted as it
  // is.
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return hresultFromErrno(errno);
  return S_OK;
}

namespace {
// endpointPath and endpointOwner share these constants, so a name made by one is parsed by the
// other.
constexpr std::string_view kEndpointPrefix = "p";
constexpr std::string_view kEndpointSuffix = ".sock";
constexpr std::string_view kClassLinkSuffix = ".class";
}  // namespace

std::string endpointPath(const std::string& dir, pid_t pid) {
  return dir + "/" + std::string(kEndpointPrefix) + std::to_string(pid) + std::string(kEndpointSuffix);
}

pid_t endpointOwner(std::string_view fileName) {
  // "p4242.sock" yields 4242, while "p.sock", "p42x.sock", "x4242.sock" and any "{...}.class" link
  // yield 0. Both tests must pass first, so the substring length below is never negative.
  if (!fileName.starts_with(kEndpointPrefix) || !fileName.ends_with(kEndpointSuffix)) return 0;
  const std::string digits(fileName.substr(kEndpointPrefix.size(), fileName.size() - kEndpointPrefix.size() -
                                                                         kEndpointSuffix.size()));
  // This accepts digits only, refusing a sign or blank that strtol would otherwise accept.
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
  return static_cast<pid_t>(std::strtol(digits.c_str(), nullptr, 10));
}

std::string classLinkPath(const std::string& dir, const CLSID& clsid) {
  return dir + "/" + toString(clsid) + std::string(kClassLinkSuffix);
}

// The environment is read on every call, so a change to it takes effect at the next activation.
int activationTimeoutMs() { return timeoutFrom("AUTOMATION_ACTIVATION_TIMEOUT_MS", kDefaultActivationTimeoutMs); }

int connectTimeoutMs() { return timeoutFrom("AUTOMATION_CONNECT_TIMEOUT_MS", kDefaultConnectTimeoutMs); }

}  // namespace automation
