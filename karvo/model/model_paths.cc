#include "karvo/model/model_paths.h"

#include <filesystem>
#include <system_error>

#include "common/path_separator.h"
#include "platform/system/absolute_path.h"

namespace karvo {

// The length of the kind that selects a model type: extensions are three letters, and
// whatever follows them (a version number) is not looked at.
constexpr std::size_t kKindLength = 3;

std::optional<PathParts> splitPath(std::string_view path) {
  const std::size_t separator = path.rfind(common::kPathSeparator);
  if (separator == std::string_view::npos) return std::nullopt;
  const std::size_t root = ktsys::pathRootLength(path);
  if (separator < root) return PathParts{std::string(path.substr(0, root)), std::string(path.substr(root))};
  return PathParts{std::string(path.substr(0, separator)), std::string(path.substr(separator + 1))};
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
