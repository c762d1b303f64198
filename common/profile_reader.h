#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace common {

// Buffer sizes the callers read settings with. A found value keeps at most
// size - 1 characters, as the profile functions of the original platform do.
inline constexpr std::size_t kPathBufferSize = 260;          // paths and text settings
inline constexpr std::size_t kTimeoutBufferSize = 1024;      // watchdog time limits
inline constexpr std::size_t kDmsSettingBufferSize = 256;    // "qxcad.ini" flags
inline constexpr std::size_t kBatchLookupBufferSize = 8192;  // the batch tool's lookup

// The largest settings file that is read; a larger one reads as missing, so that
// a wrong path never makes a caller read without end.
inline constexpr std::size_t kMaxProfileFileSize = std::size_t{16} << 20;  // 16 MiB

// Looks up one value in `text`, the whole content of an INI file, the
// profile-string way.
//
// File format: a UTF-8 byte-order mark (EF BB BF) at the very start is skipped.
// Lines end with LF or CRLF; the last line needs no line end. A line whose
// first character after blanks (space, tab) is '[' starts a section: its name
// is the text up to the first ']' (or to the end of the line when there is no
// ']'), without blanks around it; the rest of the line is ignored. A line
// "key = value" sets a key (split at its first '='). Lines that are blank, have
// no '=', or start with ';' or '#' after blanks are ignored; a ';' after a
// value belongs to the value. Lines before the first section belong to none.
//
// Lookup: section and key names compare without ASCII case. Only the first
// section of the name is searched; a later section of the same name is
// ignored. Within it the first line of the key wins.
//
// The value of a found key, in this order:
//   1. a NUL byte ends it, as it ends a C string;
//   2. blanks around it are dropped;
//   3. one pair of matching quotes around it is removed: it must be at least two
//      characters long and start and end with the same quote, ' or ". An
//      unbalanced quote ('abc, abc") or a quote inside (a"b) stays as it is;
//   4. it is cut to bufferSize - 1 characters (to nothing for a buffer of 0);
//   5. trailing space, tab, CR, LF, FF, VT and DEL (127) are removed, also
//      those that were inside the quotes.
// So a key with an empty value (k=, k=  or k='') gives "", not the default.
//
// Result: `defaultValue` unchanged (neither cut nor trimmed) when the section
// or the key is missing, otherwise the value as above. Lengths are in bytes.
std::string lookupProfileString(std::string_view text, std::string_view section, std::string_view key,
                                std::string_view defaultValue, std::size_t bufferSize);

// Converts text to a number like the C `atol` of a platform with a 32-bit long:
// leading white space skipped, an optional sign, then decimal digits up to the
// first other character; no digits give 0. A value beyond the 32-bit range is
// clamped: overflow gives 2147483647, underflow -2147483648.
long parseLong(std::string_view text);

// Converts like parseLong, for a reader that keeps only the first `kept`
// characters of the value: nothing when the number's characters (the white
// space before it, its sign and its digits) run on past them, because cutting
// the value there could make another number of it ("0000...0005" cut before
// its 5 would read as 0). A number that ends within them is exact, whatever
// follows it.
std::optional<long> parseLongWithin(std::string_view text, std::size_t kept);

}  // namespace common
