#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace common {

// Buffer sizes the callers read settings with. A found value keeps at most
// size - 1 characters, as the profile functions of the original platform do.
inline constexpr std::size_t kPathBufferSize = 260;          // paths and text settings
inline constexpr std::size_t kTimeoutBufferSize = 1024;      // watchdog time limits
inline constexpr std::size_t kDmsSettingBufferSize = 256;    // "qxcad.ini" flags
inline constexpr std::size_t kBatchLookupBufferSize = 8192;  // the batch tool's lookup

// Reads one value of the INI file at `path`, the profile-string way.
//
// File format: "[section]" lines (blanks allowed around the line and inside
// the brackets; the rest of the line after ']' is ignored, and a line missing
// its ']' names the section by the rest of the line), "key = value" lines; lines that are blank, have no "=", or
// start with ';' or '#' after blanks are ignored. CRLF and LF line ends are
// both accepted and the last line needs no line end.
//
// Lookup: section and key names are compared ignoring ASCII case; the first
// matching key in file order wins, across every section of that name. Blanks
// (space, tab) around the key and the value are ignored; a NUL byte ends the
// value.
//
// Result: when the file cannot be read, or the section or key is missing,
// `defaultValue` is returned unchanged (neither cut nor trimmed). A found
// value is cut to bufferSize - 1 characters and then loses its trailing white
// space (space, tab, CR, LF, FF, VT and DEL); it may be empty.
//
// Reads the file once, front to back, up to the matching line.
std::string readProfileString(std::string_view section, std::string_view key,
                              std::string_view defaultValue, const std::string& path,
                              std::size_t bufferSize);

// Converts text to a number like the C `atol`: leading white space skipped, an
// optional sign, then decimal digits up to the first other character; no digits
// give 0. Values beyond the range of long are clamped to LONG_MIN / LONG_MAX.
long parseLong(std::string_view text);

}  // namespace common
