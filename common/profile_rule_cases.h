// The rules of settings files as cases: what a value read from such a file must be. The
// project's own reader and the platform's settings function are held to the same cases.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "common/profile_reader.h"

namespace common::testing {

// One lookup and the result it must give: the arguments of lookupProfileString for the file
// content, section, key, default and buffer size, and the exact string expected back.
struct ProfileCase {
  // A short label, streamed with a failed expectation so the failing case can be found.
  const char* name;
  // Held as std::string rather than a C string so NUL bytes inside survive. Cases built with the s
  // suffix keep the bytes after a \0 that a C string would drop.
  std::string content;  // the whole file
  const char* section;
  const char* key;
  // Returned unchanged when the section or key is missing. "default returned unchanged" passes
  // blanks and more characters than its buffer of 4 to show the default is neither trimmed nor
  // cut.
  const char* defaultValue;
  // The caller's buffer: at most bufferSize - 1 characters of a found value are kept, and 0 keeps
  // nothing.
  std::size_t bufferSize;
  // Compared with EXPECT_EQ against the result; an empty string here means the key was found with
  // an empty value.
  std::string expected;
};

// Builds a fresh vector on each call, so every reader tested against it checks the same
// expectations. A new rule is added here once, as a case whose name says what it checks.
inline std::vector<ProfileCase> profileRuleCases() {
  using namespace std::string_literals;
  // 259 is kPathBufferSize - 1, the most a path-sized buffer keeps. A value of that length comes
  // back whole, and the same value followed by "xyz" is cut back to it.
  const std::string v259(259, 'v');
  // Several cases fix the order of the steps. "cut before trimming" with buffer 6 keeps "abc  "
  // and then trims it to "abc". "leading blanks not counted" drops the three blanks before cutting
  // "abcdef" to "abc". "nul inside quotes leaves them unbalanced" ends the value at the NUL first,
  // so "'ab" has no closing quote and keeps its opening one. "later section of the same name
  // ignored" gives the default because the lookup stops at [T], the first header after the first
  // [S].
  return {

      {"plain", "[Initialization]\ninit.file=/opt/cad/bin/start\n", "Initialization", "init.file", "",
       kPathBufferSize, "/opt/cad/bin/start"},
      {"names ignore case", "[WATCHDOG]\nInit.Timeout=90\n", "Watchdog", "init.timeout", "", kTimeoutBufferSize,
       "90"},
      {"blanks around key and value", "[Watchdog]\n \t init.timeout \t=  \t 90 \t \n", "Watchdog",
       "init.timeout", "", kTimeoutBufferSize, "90"},
      {"blanks inside value kept", "[S]\nk = a b\tc \n", "S", "k", "", kPathBufferSize, "a b\tc"},
      {"trailing control chars trimmed", "[S]\nk=abc\r\f\v\x7f \t\r\n", "S", "k", "", kPathBufferSize, "abc"},
      {"leading control chars kept", "[S]\nk=\x7f" "abc\n", "S", "k", "", kPathBufferSize, "\x7f" "abc"},
      {"section line with blanks", "  [ Watchdog ]  \nk=1\n", "Watchdog", "k", "", kPathBufferSize, "1"},
      {"text after section ignored", "[S] ; note\nk=1\n", "S", "k", "", kPathBufferSize, "1"},
      {"first key wins", "[S]\nk=first\nK=second\n", "S", "k", "", kPathBufferSize, "first"},
      {"later section of the same name ignored", "[S]\na=1\n[T]\nk=t\n[s]\nk=second-s\n[S]\nk=third\n", "S", "k",
       "dflt", kPathBufferSize, "dflt"},
      {"first of repeated sections wins", "[S]\nk=first\n[T]\n[s]\nk=second\n", "S", "k", "", kPathBufferSize,
       "first"},
      {"empty first section hides a later one", "[S]\n[s]\nk=v\n", "S", "k", "dflt", kPathBufferSize, "dflt"},
      {"first duplicate wins even when empty", "[S]\nk=\nk=second\n", "S", "k", "dflt", kPathBufferSize, ""},
      {"key in other section not found", "[T]\nk=t\n[S]\nj=1\n", "S", "k", "dflt", kPathBufferSize, "dflt"},
      {"key before any section not found", "k=top\n[S]\n", "S", "k", "dflt", kPathBufferSize, "dflt"},
      {"comments ignored", "[S]\n;k=semicolon\n  # k=hash\nk=real\n", "S", "k", "", kPathBufferSize, "real"},
      {"commented section ignored", ";[S]\n[T]\nk=t\n", "S", "k", "dflt", kPathBufferSize, "dflt"},
      {"line without equals ignored", "[S]\nk\nk value\nk=v\n", "S", "k", "", kPathBufferSize, "v"},
      {"equals in value kept", "[S]\nk=a=b\n", "S", "k", "", kPathBufferSize, "a=b"},
      {"empty value is found, not default", "[S]\nk=\n", "S", "k", "dflt", kPathBufferSize, ""},
      {"blank value is found, not default", "[S]\nk=  \t \n", "S", "k", "dflt", kPathBufferSize, ""},
      {"crlf file", "[S]\r\nk=v\r\nj=w\r\n", "S", "j", "", kPathBufferSize, "w"},
      {"crlf section line", "[S]\r\nk=v\r\n", "S", "k", "", kPathBufferSize, "v"},
      {"no final newline", "[S]\nk=last", "S", "k", "", kPathBufferSize, "last"},
      {"section missing", "[T]\nk=v\n", "S", "k", "dflt", kPathBufferSize, "dflt"},
      {"key missing", "[S]\nj=v\n", "S", "k", "dflt", kPathBufferSize, "dflt"},
      {"empty file", "", "S", "k", "dflt", kPathBufferSize, "dflt"},
      {"default returned unchanged", "[S]\n", "S", "k", "  long default \t", 4, "  long default \t"},
      {"exactly 259 kept", "[S]\nk=" + v259 + "\n", "S", "k", "", kPathBufferSize, v259},
      {"longer cut to 259", "[S]\nk=" + v259 + "xyz\n", "S", "k", "", kPathBufferSize, v259},
      {"cut before trimming", "[S]\nk=abc   def\n", "S", "k", "", 6, "abc"},
      {"leading blanks not counted", "[S]\nk=   abcdef\n", "S", "k", "", 4, "abc"},
      {"buffer of one", "[S]\nk=abc\n", "S", "k", "dflt", 1, ""},
      {"buffer of zero", "[S]\nk=abc\n", "S", "k", "dflt", 0, ""},
      {"nul ends value", "[S]\nk=ab\0cd\n"s, "S", "k", "", kPathBufferSize, "ab"},
      {"nul elsewhere in file", "[S]\n\0\0junk\nx=\0\n\0k=skipped\nk=v\n"s, "S", "k", "", kPathBufferSize, "v"},
      {"unterminated section name", "[S\nk=v\n", "S", "k", "", kPathBufferSize, "v"},
      {"unterminated section name, crlf", "[ S \r\nk=v\r\n", "S", "k", "", kPathBufferSize, "v"},
      // One pair of matching quotes is removed after the blanks around them.
      {"single quotes removed", "[S]\nk='a b'\n", "S", "k", "", kPathBufferSize, "a b"},
      {"double quotes removed", "[S]\nk=\"x\"\n", "S", "k", "", kPathBufferSize, "x"},
      {"quotes inside blanks removed", "[S]\nk = \t\"x\" \t\n", "S", "k", "", kPathBufferSize, "x"},
      {"empty quotes give empty, not default", "[S]\nk=''\n", "S", "k", "dflt", kPathBufferSize, ""},
      {"quoted blanks give empty", "[S]\nk=\"   \"\n", "S", "k", "dflt", kPathBufferSize, ""},
      {"only the outer pair removed", "[S]\nk=\"'x'\"\n", "S", "k", "", kPathBufferSize, "'x'"},
      {"mixed quotes kept", "[S]\nk='x\"\n", "S", "k", "", kPathBufferSize, "'x\""},
      {"lone quote kept", "[S]\nk='\n", "S", "k", "", kPathBufferSize, "'"},
      {"lone double quote kept", "[S]\nk=\"\n", "S", "k", "", kPathBufferSize, "\""},
      {"opening quote only kept", "[S]\nk='abc\n", "S", "k", "", kPathBufferSize, "'abc"},
      {"closing quote only kept", "[S]\nk=abc\"\n", "S", "k", "", kPathBufferSize, "abc\""},
      {"inner quote kept", "[S]\nk=a\"b\n", "S", "k", "", kPathBufferSize, "a\"b"},
      {"quotes not at the start kept", "[S]\nk=a'b'\n", "S", "k", "", kPathBufferSize, "a'b'"},
      {"quote after a comment-like tail kept", "[S]\nk='a' ;note\n", "S", "k", "", kPathBufferSize, "'a' ;note"},
      // Inside quotes leading blanks stay; the trailing trim still applies.
      {"quoted blanks: leading kept, trailing trimmed", "[S]\nk=' padded  '\n", "S", "k", "", kPathBufferSize,
       " padded"},
      {"quoted value cut without its quotes", "[S]\nk=\"abcdef\"\n", "S", "k", "", 4, "abc"},
      {"quoted value cut, then trimmed", "[S]\nk='ab  cd'\n", "S", "k", "", 5, "ab"},
      {"nul inside quotes leaves them unbalanced", "[S]\nk='ab\0cd'\n"s, "S", "k", "", kPathBufferSize, "'ab"},
      // A byte-order mark counts only at the very start of the file.
      {"bom before first section", "\xEF\xBB\xBF[S]\nk=v\n", "S", "k", "dflt", kPathBufferSize, "v"},
      {"bom, blanks and crlf", "\xEF\xBB\xBF [S]\r\nk=v\r\n", "S", "k", "dflt", kPathBufferSize, "v"},
      {"bom elsewhere is part of the line", "[S]\n\xEF\xBB\xBFk=v\n", "S", "k", "dflt", kPathBufferSize, "dflt"},
      {"half a bom is part of the line", "\xEF\xBB[S]\nk=v\n", "S", "k", "dflt", kPathBufferSize, "dflt"},
  };
}

}  // namespace common::testing
