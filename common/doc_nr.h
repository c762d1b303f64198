#pragma once

#include <string>
#include <string_view>

namespace common {

// Builds a document number from a file name or path. The file name is the text
// after the last kPathSeparator (or the whole text). When it has a dot, the
// result is its part before the last dot, "-", and the part after it, in ASCII
// upper case ("/dir/model.prt" gives "MODEL-PRT"). Without a dot the whole
// input is returned unchanged, directories included ("/dir.x/noext").
std::string docNrFromFileName(std::string_view fileName);

}  // namespace common
