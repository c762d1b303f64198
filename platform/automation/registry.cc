#include "platform/automation/registry.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/automation/runtime_settings.h"

namespace automation {

namespace {

constexpr std::string_view kHeader = "AUTOMATION REGISTRY 1";
// Editors on some systems start UTF-8 files with it; it is read past, never written.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// A registry file made where there was none holds only the user's own settings.
constexpr mode_t kNewRegistryMode = 0600;
// mkostemp fills in the Xs: the temporary name cannot be known in advance.
constexpr std::string_view kTemporarySuffix = ".tmp.XXXXXX";
// How much one read() asks for beyond the size the file had when it was opened.
constexpr std::size_t kReadChunkSize = 64 * 1024;

std::string_view withoutByteOrderMark(std::string_view text) {
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  return text;
}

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

// Closes a descriptor when it goes out of scope.
class UniqueFd {
 public:
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() {
    if (fd_ >= 0) close(fd_);
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Reads the rest of fd into text; errno is kept on failure.
bool readAll(int fd, std::string& text) {
  for (;;) {
    const std::size_t used = text.size();
    text.resize(used + kReadChunkSize);
    const ssize_t n = ::read(fd, text.data() + used, kReadChunkSize);
    text.resize(used + (n > 0 ? static_cast<std::size_t>(n) : 0));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n == 0;
  }
}

bool writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Reads the registry file at path into tree; a missing file is an empty registry.
// Only a regular file is read: O_NONBLOCK keeps a FIFO without a writer from
// blocking the open, and the type is checked on the open descriptor, so nothing can
// be swapped in between. mode receives the file's permission bits when it exists.
HRESULT readRegistryFile(const std::string& path, RegistryTree& tree, std::optional<mode_t>& mode) {
  const UniqueFd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) {
    if (errno == ENOENT) {
      tree = RegistryTree{};
      return S_OK;
    }
    // A socket cannot be opened at all; it is refused like every other non-file.
    return errno == ENXIO ? E_ACCESSDENIED : hresultFromErrno(errno);
  }
  struct stat st{};
  if (fstat(fd.get(), &st) != 0) return hresultFromErrno(errno);
  if (!S_ISREG(st.st_mode)) return E_ACCESSDENIED;
  std::string text;
  text.reserve(static_cast<std::size_t>(st.st_size));
  if (!readAll(fd.get(), text)) return hresultFromErrno(errno);
  mode = st.st_mode & 0777;
  if (withoutByteOrderMark(text).empty()) {
    tree = RegistryTree{};
    return S_OK;
  }
  return tree.parse(text);
}

// Replaces the file at path with text. The text goes to a temporary file beside it
// with a unique name, created exclusively, so that no file or link planted in the
// directory is followed or written; it is synced and given its mode before the
// rename, so that the file at path is always whole. On failure nothing is left.
HRESULT replaceFile(const std::string& path, std::string_view text, mode_t mode) {
  std::string temp = path + std::string(kTemporarySuffix);
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return REGDB_E_WRITEREGDB;
  bool written = writeAll(fd, text) && fchmod(fd, mode) == 0 && fsync(fd) == 0;
  written = close(fd) == 0 && written;
  if (written && std::rename(temp.c_str(), path.c_str()) == 0) return S_OK;
  unlink(temp.c_str());
  return REGDB_E_WRITEREGDB;
}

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
  text = withoutByteOrderMark(text);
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
      // A key line must name a key: the root holds no values the file could keep.
      const std::string_view path = line.substr(1, line.size() - 2);
      if (line.back() != ']' || line.size() < 3 || splitPath(path).empty()) return HRESULT_ERROR_BADDB;
      current = &parsed.create(path);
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
  std::optional<mode_t> mode;
  return readRegistryFile(path_, tree, mode);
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
  std::optional<mode_t> mode;
  if (HRESULT hr = readRegistryFile(path_, tree, mode); FAILED(hr)) return hr;
  if (HRESULT hr = edit(tree); FAILED(hr)) return hr;
  return replaceFile(path_, tree.serialize(), mode.value_or(kNewRegistryMode));
}

}  // namespace automation
