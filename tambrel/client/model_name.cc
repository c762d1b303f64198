/*
 * Joins the base name and the extension of a path's final file name with a dash; for example,
 * "gear.asm" gives "gear-asm".
 */
#include "tambrel/client/model_name.h"

#include "common/path_separator.h"

namespace tambrel::client {

void modelNameFromPath(std::string_view path, std::string& result) {
  const std::size_t separator = path.rfind(common::kPathSeparator);
  const std::string_view file = separator == std::string_view::npos ? path : path.substr(separator + 1);
  const std::size_t dot = file.rfind('.');
  // Returns before `result` is touched when there is no dot, including the empty name left by a
  // trailing separator.
  if (dot == std::string_view::npos) return;
  std::string name(file.substr(0, dot));
  name += '-';
  name += file.substr(dot + 1);
  result = std::move(name);
}

}  // namespace tambrel::client
