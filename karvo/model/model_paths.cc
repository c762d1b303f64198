#include "karvo/model/model_paths.h"

#include <filesystem>
#include <system_error>

#include "common/path_separator.h"

namespace karvo {

// The length of the kind that selects a model type: extensions are three letters, and
// whatever follows them (a version number) is not looked at.
constexpr std::size_t kKindLength = 3;

std::optional<PathParts> splitPath(std::string_view path) {
  const std::size_t separator = path.rfind(common::kPathSeparator);
  if (separator == std::string_view::npos) return std::nullopt;
  PathParts parts{std::string(path.substr(0, separator)), std::string(path.substr(separator + 1))};
  // A file in the root has an empty directory part; the root is the separator itself.
  if (parts.directory.empty()) parts.directory = std::string(1, common::kPathSeparator);
  return parts;
}

std::optional<ModelFileName> splitModelFileName(std::string_view fileName) {
  const std::size_t dot = fileName.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  return ModelFileName{std::string(fileName.substr(0, dot)), std::string(fileName.substr(dot + 1, kKindLength))};
}

bool sameDirectory(const std::string& first, const std::string& second) {
  std::error_code error;
  return std::filesystem::equivalent(first, second, error) && !error;
}

}  // namespace karvo
