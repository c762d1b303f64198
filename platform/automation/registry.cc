#include "platform/automation/registry.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/automation/runtime_settings.h"

namespace automation {

namespace {

constexpr std::string_view kHeader = "AUTOMATION REGISTRY 1";

std::vector<std::string_view> splitPath(std::string_view path) {
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    const auto cut = path.find('\\');
    const auto part = path.substr(0, cut);
    if (!part.empty()) parts.push_back(part);
    if (cut == std::string_view::npos) break;
    path.remove_prefix(cut + 1);
  }
  return parts;
}

std::string quote(std::string_view s) {
  std::string q = "\"";
  for (char c : s) {
    if (c == '\\' || c == '"') q += '\\';
    if (c == '\n') {
      q += "\\n";
      continue;
    }
    q += c;
  }
  return q + "\"";
}

// Reads a quoted string starting at text[at] == '"'; returns false when malformed.
bool unquote(std::string_view text, std::size_t& at, std::string& out) {
  if (at >= text.size() || text[at] != '"') return false;
  out.clear();
  for (++at; at < text.size(); ++at) {
    char c = text[at];
    if (c == '"') {
      ++at;
      return true;
    }
    if (c == '\\') {
      if (++at >= text.size()) return false;
      c = text[at] == 'n' ? '\n' : text[at];
    }
    out += c;
  }
  return false;
}

void serializeKey(const RegistryKey& key, const std::string& path, std::string& out) {
  if (!path.empty()) {
    out += "[" + path + "]\n";
    for (const auto& [name, value] : key.values) out += (name.empty() ? "@" : quote(name)) + "=" + quote(value) + "\n";
  }
  for (const auto& [name, sub] : key.subkeys) serializeKey(sub, path.empty() ? name : path + "\\" + name, out);
}

// Holds an exclusive lock on the store's lock file.
class FileLock {
 public:
  explicit FileLock(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (fd_ >= 0)
      while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
  }
  ~FileLock() {
    if (fd_ >= 0) close(fd_);
  }
  bool held() const { return fd_ >= 0; }

 private:
  int fd_;
};

HRESULT ensureParentDirectory(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return S_OK;
  const std::string dir = path.substr(0, slash);
  struct stat st{};
  if (stat(dir.c_str(), &st) == 0) return S_OK;
  if (HRESULT hr = ensureParentDirectory(dir); FAILED(hr)) return hr;
  return mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST ? S_OK : hresultFromErrno(errno);
}

}  // namespace

bool CaseInsensitiveLess::operator()(std::string_view a, std::string_view b) const {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const int x = std::tolower(static_cast<unsigned char>(a[i]));
    const int y = std::tolower(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

RegistryKey* RegistryTree::find(std::string_view path) {
  RegistryKey* key = &root_;
  for (auto part : splitPath(path)) {
    const auto it = key->subkeys.find(part);
    if (it == key->subkeys.end()) return nullptr;
    key = &it->second;
  }
  return key;
}

const RegistryKey* RegistryTree::find(std::string_view path) const {
  return const_cast<RegistryTree*>(this)->find(path);
}

RegistryKey& RegistryTree::create(std::string_view path) {
  RegistryKey* key = &root_;
  for (auto part : splitPath(path)) {
    auto it = key->subkeys.find(part);
    if (it == key->subkeys.end()) it = key->subkeys.emplace(std::string(part), RegistryKey{}).first;
    key = &it->second;
  }
  return *key;
}

bool RegistryTree::remove(std::string_view path) {
  auto parts = splitPath(path);
  if (parts.empty()) return false;
  const auto last = parts.back();
  parts.pop_back();
  RegistryKey* parent = &root_;
  for (auto part : parts) {
    const auto it = parent->subkeys.find(part);
    if (it == parent->subkeys.end()) return false;
    parent = &it->second;
  }
  const auto it = parent->subkeys.find(last);
  if (it == parent->subkeys.end()) return false;
  parent->subkeys.erase(it);
  return true;
}

std::string RegistryTree::serialize() const {
  std::string out = std::string(kHeader) + "\n";
  serializeKey(root_, "", out);
  return out;
}

HRESULT RegistryTree::parse(std::string_view text) {
  RegistryTree parsed;  // keys stay in place while it grows, so current stays valid
  RegistryKey* current = nullptr;
  bool headerSeen = false;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    if (!headerSeen) {
      if (line != kHeader) return HRESULT_ERROR_BADDB;
      headerSeen = true;
      continue;
    }
    if (line.front() == '[') {
      if (line.back() != ']' || line.size() < 3) return HRESULT_ERROR_BADDB;
      current = &parsed.create(line.substr(1, line.size() - 2));
      continue;
    }
    if (!current) return HRESULT_ERROR_BADDB;
    std::string name, value;
    std::size_t at = 0;
    if (line.front() == '@') {
      at = 1;
    } else if (!unquote(line, at, name)) {
      return HRESULT_ERROR_BADDB;
    }
    if (at >= line.size() || line[at] != '=') return HRESULT_ERROR_BADDB;
    ++at;
    if (!unquote(line, at, value) || at != line.size()) return HRESULT_ERROR_BADDB;
    current->values[name] = value;
  }
  if (!headerSeen) return HRESULT_ERROR_BADDB;
  root_ = std::move(parsed.root_);
  return S_OK;
}

RegistryStore::RegistryStore() : path_(registryPath()) {}

HRESULT RegistryStore::read(RegistryTree& tree) const {
  const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT) return hresultFromErrno(errno);
    tree = RegistryTree{};
    return S_OK;
  }
  std::string text;
  char chunk[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      close(fd);
      return error == EISDIR ? E_ACCESSDENIED : hresultFromErrno(error);
    }
    if (n == 0) break;
    text.append(chunk, static_cast<std::size_t>(n));
  }
  close(fd);
  if (text.empty()) {
    tree = RegistryTree{};
    return S_OK;
  }
  return tree.parse(text);
}

HRESULT RegistryStore::getValue(std::string_view key, std::string_view name, std::string& value) const {
  RegistryTree tree;
  if (HRESULT hr = read(tree); FAILED(hr)) return hr;
  const RegistryKey* k = tree.find(key);
  if (!k) return REGDB_E_KEYMISSING;
  const auto it = k->values.find(name);
  if (it == k->values.end()) return REGDB_E_KEYMISSING;
  value = it->second;
  return S_OK;
}

HRESULT RegistryStore::update(const std::function<HRESULT(RegistryTree&)>& edit) {
  if (HRESULT hr = ensureParentDirectory(path_); FAILED(hr)) return hr;
  FileLock lock(path_ + ".lock");
  if (!lock.held()) return hresultFromErrno(errno);
  RegistryTree tree;
  if (HRESULT hr = read(tree); FAILED(hr)) return hr;
  if (HRESULT hr = edit(tree); FAILED(hr)) return hr;
  const std::string temp = path_ + ".new";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << tree.serialize();
    out.flush();
    if (!out) {
      unlink(temp.c_str());
      return REGDB_E_WRITEREGDB;
    }
  }
  const int fd = open(temp.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
  if (std::rename(temp.c_str(), path_.c_str()) != 0) {
    unlink(temp.c_str());
    return REGDB_E_WRITEREGDB;
  }
  return S_OK;
}

}  // namespace automation
