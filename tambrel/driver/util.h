// Small operations on settings and text that the modules of tambrel share: the lookup of
// one value of tambrel.ini, comma-separated lines, trimming and letter case, and the
// numbered file names the CAD system writes (name.ext.N). They keep no state, write no
// log and throw nothing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tambrel::Util {

// One value of the settings file at iniPath, looked up the profile-string way with a
// buffer of common::kBatchLookupBufferSize (values are cut at 8191 characters), trailing
// space, tab, LF, VT, FF, CR and DEL removed; a missing key gives defaultValue unchanged.
std::string readIniValue(std::string_view section, std::string_view key, std::string_view defaultValue,
                         const std::string& iniPath);

// Empties list, then appends every piece of line between commas that is not empty once
// trimmed with trimSpaces. There is no quoting: "a,,b," gives a and b.
void getVectorFromCSVLine(std::string_view line, std::vector<std::string>& list);

// The text between the first and the last character that is not a space (only the space
// counts; tabs are kept); empty for a text of spaces.
std::string trimSpaces(std::string_view text);
// Every character through the C library's single-byte toupper.
std::string toUpperCase(std::string_view text);
bool containsString(const std::vector<std::string>& list, std::string_view text);

// True when at least one character follows the last '.' and all of them are digits
// ("a.prt.12"; not "a.prt." or "a.prt.1x").
bool isIteratedFileName(std::string_view name);
// The number after the last '.' of an iterated name (clamped to the int range); 0 for
// any other name.
int getIterationNumber(std::string_view name);
// The name without its iteration ("a.prt.12" gives "a.prt"), or the whole name; true.
bool stripIteration(std::string_view name, std::string& result);
// The text before the last path separator; false when there is none or it is the last
// character.
bool getDirectoryPart(std::string_view path, std::string& result);
// The file name (after the last path separator) with its last '.' turned into '-' (dash
// form) or kept: "/m/bolt.prt" gives "bolt-prt". A file name without a '.' leaves result
// untouched.
void modelNameFromPath(std::string_view path, std::string& result, bool dashForm);

}  // namespace tambrel::Util
