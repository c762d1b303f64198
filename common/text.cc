/*
 * Converts text between UTF-8 and UTF-16 and checks whether text is well formed. decodeSequence
 * validates and decodes one UTF-8 sequence, and both toUtf16 and isWellFormedUtf8 use it, so the
 * two always agree on what is ill-formed. appendUtf8 encodes one code point for toNarrow. A
 * conversion never stops on bad input: each byte or unpaired surrogate that cannot be carried
 * becomes one '?'.
 */
#include "common/text.h"

namespace common {
namespace {

constexpr char16_t kReplacement = u'?';

// Continuation bytes have the form 10xxxxxx. characterCount counts every byte that is not one.
bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }
bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Decodes the well-formed sequence starting at narrow[pos]. Returns its length
// and stores the code point, or returns 0 when the sequence is ill-formed.
std::size_t decodeSequence(std::string_view narrow, std::size_t pos, char32_t& codePoint) {
  const auto lead = static_cast<unsigned char>(narrow[pos]);
  std::size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;  // smallest value allowed for this length (rejects overlongs)
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  // The length is checked before any continuation byte is read. For "a\xC3" at pos 1: 2 - 1 = 1 <
  // 2, so 0 is returned.
  if (narrow.size() - pos < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(narrow[pos + i]);
    if (!isContinuation(byte)) return 0;
    value = (value << 6) | (byte & 0x3F);
  }
  // A decoded value is rejected when it is overlong, too large, or a surrogate. "\xC0\xAF" gives
  // 0x2F < 0x80. "\xF4\x90\x80\x80" gives 0x110000 > 0x10FFFF. "\xED\xA0\x80" gives 0xD800, a
  // surrogate.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  codePoint = value;
  return length;
}

void appendUtf8(std::string& out, char32_t codePoint) {
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (codePoint >> 18));
    out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

}  // namespace

std::u16string toUtf16(std::string_view narrow) {
  std::u16string wide;
  // Each byte yields at most one unit, and a four-byte sequence yields two, so narrow.size() is an
  // upper bound.
  wide.reserve(narrow.size());
  std::size_t pos = 0;
  while (pos < narrow.size()) {
    char32_t codePoint = 0;
    const std::size_t length = decodeSequence(narrow, pos, codePoint);
    if (length == 0) {
      // Only the offending byte is dropped; the next byte may start a good sequence.
      wide += kReplacement;
      ++pos;
      continue;
    }
    pos += length;
    if (codePoint < 0x10000) {
      wide += static_cast<char16_t>(codePoint);
    } else {
      // Worked example for U+1F600: subtracting 0x10000 gives 0xF600. Its top ten bits, 0x3D, give
      // 0xD83D, and its low ten bits, 0x200, give 0xDE00.
      codePoint -= 0x10000;
      wide += static_cast<char16_t>(0xD800 + (codePoint >> 10));
      wide += static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
    }
  }
  return wide;
}

std::string toNarrow(std::u16string_view wide) {
  std::string narrow;
  // This is only a lower bound: a unit takes one to three bytes and a pair takes four.
  narrow.reserve(wide.size());
  for (std::size_t pos = 0; pos < wide.size(); ++pos) {
    const char16_t unit = wide[pos];
    // A high surrogate pairs only with the unit right after it. A high surrogate at the end, or
    // one followed by anything but a low surrogate, falls to the '?' branch.
    if (isHighSurrogate(unit) && pos + 1 < wide.size() && isLowSurrogate(wide[pos + 1])) {
      const char32_t high = unit - 0xD800;
      const char32_t low = wide[pos + 1] - 0xDC00;
      appendUtf8(narrow, 0x10000 + ((high << 10) | low));
      // This skips the low surrogate that was just consumed.
      ++pos;
    } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
      narrow += static_cast<char>(kReplacement);
    } else {
      appendUtf8(narrow, unit);
    }
  }
  return narrow;
}

bool isWellFormedUtf8(std::string_view narrow) {
  for (std::size_t pos = 0; pos < narrow.size();) {
    char32_t codePoint = 0;
    const std::size_t length = decodeSequence(narrow, pos, codePoint);
    if (length == 0) return false;
    pos += length;
  }
  return true;
}

bool isWellFormedUtf16(std::u16string_view wide) {
  for (std::size_t i = 0; i < wide.size(); ++i) {
    // The ++i below skips each paired low surrogate, so any low surrogate reached here is
    // unpaired.
    if (isLowSurrogate(wide[i])) return false;
    if (isHighSurrogate(wide[i])) {
      if (i + 1 == wide.size() || !isLowSurrogate(wide[i + 1])) return false;
      ++i;
    }
  }
  return true;
}

std::size_t characterCount(std::string_view narrow) {
  std::size_t count = 0;
  // The result is a code point count only for well-formed text. Ill-formed bytes that are not
  // continuations are counted too.
  for (const char c : narrow)
    if (!isContinuation(static_cast<unsigned char>(c))) ++count;
  return count;
}

}  // namespace common
