/*
 * Turns a file name or path into an upper-case document number. The last dot of the file name
 * becomes a hyphen, and input with no dot comes back whole.
 */
#include "common/doc_nr.h"

#include "common/path_separator.h"

namespace common {
namespace {

char asciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::string docNrFromFileName(std::string_view fileName) {
  const std::size_t separator = fileName.rfind(kPathSeparator);
  const std::string_view name =
      separator == std::string_view::npos ? fileName : fileName.substr(separator + 1);
  const std::size_t dot = name.rfind('.');
  // With no dot, fileName rather than name is returned, so directories stay: "/dir.x/noext" comes
  // back unchanged.
  if (dot == std::string_view::npos) return std::string(fileName);

  std::string docNr;
  docNr.reserve(name.size());
  for (char c : name.substr(0, dot)) docNr += asciiUpper(c);
  docNr += '-';
  for (char c : name.substr(dot + 1)) docNr += asciiUpper(c);
  return docNr;
}

}  // namespace common
