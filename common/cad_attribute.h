#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace common {

// One attribute of a model: a request (read this attribute) and its result.
struct CadAttribute {
  std::string Name;   // as the client sees it, e.g. "SP:DOC_NR"
  std::string Value;  // value text
  // Type code supplied with a request; becomes the result's ValueType when no
  // model parameter supplies the value. 0 for requests the system makes itself.
  std::int32_t RequestedType = 0;
  // 0 text, 1 yes/no, 2 integer, 3 real number.
  std::int32_t ValueType = 0;
  // Model parameter names to try, in order; when empty, Name itself is tried.
  std::vector<std::string> AltNames;
};

}  // namespace common
