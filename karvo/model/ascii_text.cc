/*
 * Lowers and compares letter case in ASCII letters only; every byte outside A to Z, UTF-8
 * sequences included, is left unchanged.
 */
#include "karvo/model/ascii_text.h"

namespace karvo {
namespace {

char lowerLetter(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string asciiLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = lowerLetter(c);
  return lower;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  // Texts of different lengths are unequal at once; "Sp:Part_Nr" and "SP:PART_NR" compare equal.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lowerLetter(a[i]) != lowerLetter(b[i])) return false;
  }
  return true;
}

}  // namespace karvo
