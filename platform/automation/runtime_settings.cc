#include "platform/automation/runtime_settings.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace automation {

namespace {

constexpr int kDefaultActivationTimeoutMs = 30000;

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

}  // namespace

std::string registryPath() {
  if (auto p = env("AUTOMATION_REGISTRY"); !p.empty()) return p;
  if (auto c = env("XDG_CONFIG_HOME"); !c.empty()) return c + "/automation/registry";
  return env("HOME") + "/.config/automation/registry";
}

HRESULT runtimeDirectory(std::string& path) {
  path = env("AUTOMATION_RUNTIME_DIR");
  if (path.empty()) {
    if (auto r = env("XDG_RUNTIME_DIR"); !r.empty())
      path = r + "/automation";
    else
      path = "/tmp/automation-" + std::to_string(geteuid());
  }
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return hresultFromErrno(errno);
  struct stat st{};
  if (lstat(path.c_str(), &st) != 0) return hresultFromErrno(errno);
  if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0) return E_ACCESSDENIED;
  return S_OK;
}

namespace {
constexpr std::string_view kEndpointPrefix = "p";
constexpr std::string_view kEndpointSuffix = ".sock";
constexpr std::string_view kClassLinkSuffix = ".class";
}  // namespace

std::string endpointPath(const std::string& dir, pid_t pid) {
  return dir + "/" + std::string(kEndpointPrefix) + std::to_string(pid) + std::string(kEndpointSuffix);
}

pid_t endpointOwner(std::string_view fileName) {
  if (!fileName.starts_with(kEndpointPrefix) || !fileName.ends_with(kEndpointSuffix)) return 0;
  const std::string digits(fileName.substr(kEndpointPrefix.size(), fileName.size() - kEndpointPrefix.size() -
                                                                         kEndpointSuffix.size()));
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
  return static_cast<pid_t>(std::strtol(digits.c_str(), nullptr, 10));
}

std::string classLinkPath(const std::string& dir, const CLSID& clsid) {
  return dir + "/" + toString(clsid) + std::string(kClassLinkSuffix);
}

int activationTimeoutMs() {
  const std::string v = env("AUTOMATION_ACTIVATION_TIMEOUT_MS");
  if (v.empty()) return kDefaultActivationTimeoutMs;
  const long ms = std::strtol(v.c_str(), nullptr, 10);
  return ms > 0 && ms < 24L * 3600 * 1000 ? static_cast<int>(ms) : kDefaultActivationTimeoutMs;
}

}  // namespace automation
