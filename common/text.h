#pragma once

#include <string>
#include <string_view>

namespace common {

// Narrow text stands for the system's ANSI code page; in this build it is UTF-8.
// Wide text is UTF-16, as at the automation boundary and towards the CAD toolkit.

// Converts narrow (UTF-8) text to UTF-16. Every byte that does not belong to a
// well-formed UTF-8 sequence (stray continuation byte, truncated or overlong
// sequence, encoded surrogate, value above U+10FFFF) becomes one '?'.
// Embedded NUL characters are kept.
std::u16string toUtf16(std::string_view narrow);

// Converts UTF-16 text to narrow (UTF-8) text. A surrogate that is not part of
// a high-low pair becomes one '?'. Embedded NUL characters are kept.
std::string toNarrow(std::u16string_view wide);

// True when the text converts to the other form and back unchanged: every byte belongs to
// a well-formed UTF-8 sequence, every surrogate to a high-low pair. Text that is not would
// be turned into other text (with '?' in place of what could not be carried).
bool isWellFormedUtf8(std::string_view narrow);
bool isWellFormedUtf16(std::u16string_view wide);

// The number of characters of well-formed narrow text (its code points).
std::size_t characterCount(std::string_view narrow);

}  // namespace common
