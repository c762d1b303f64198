// BSTR: a length-prefixed UTF-16 string owned through the Sys* functions. A null BSTR and
// an empty one are different values and stay different across processes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#if defined(_WIN32)
// The platform's BSTR (OLECHAR is wchar_t there, 16 bits) and its Sys* functions.
#include "platform/automation/windows/com_headers.h"
#else
using OLECHAR = char16_t;
using BSTR = OLECHAR*;
using UINT = std::uint32_t;

// Allocates a copy of the NUL-terminated text; null in gives null out.
BSTR SysAllocString(const OLECHAR* text);
// Allocates len characters copied from text (or zeroed when text is null).
BSTR SysAllocStringLen(const OLECHAR* text, UINT len);
// Frees a BSTR from the functions above; null is ignored.
void SysFreeString(BSTR text);
// Number of characters, 0 for null.
UINT SysStringLen(BSTR text);
#endif

namespace automation {

static_assert(sizeof(OLECHAR) == sizeof(char16_t), "automation text is UTF-16");

// The project's code reads and writes automation text as char16_t; these views are the
// one place where the platform's own character type meets it.
inline const char16_t* utf16(const OLECHAR* text) { return reinterpret_cast<const char16_t*>(text); }
inline const OLECHAR* oleText(const char16_t* text) { return reinterpret_cast<const OLECHAR*>(text); }

// The characters of a BSTR (empty for null).
inline std::u16string_view textOf(BSTR text) { return {text ? utf16(text) : u"", SysStringLen(text)}; }
// A new BSTR holding text (never null; empty text gives an empty string).
inline BSTR allocText(std::u16string_view text) {
  return SysAllocStringLen(oleText(text.data()), static_cast<UINT>(text.size()));
}

// Owning wrapper for a BSTR, for code that should not free by hand.
class Bstr {
 public:
  Bstr() = default;
  explicit Bstr(std::u16string_view text);
  Bstr(const Bstr& other);
  Bstr(Bstr&& other) noexcept : value_(other.release()) {}
  Bstr& operator=(Bstr other) noexcept;
  ~Bstr() { SysFreeString(value_); }

  // Takes ownership of an allocated BSTR.
  static Bstr attach(BSTR value);
  // A copy of value; null stays null.
  static Bstr copyOf(BSTR value);

  BSTR get() const { return value_; }
  bool isNull() const { return value_ == nullptr; }
  std::u16string_view view() const { return textOf(value_); }
  std::u16string str() const { return std::u16string(view()); }
  // Frees the current value and returns the slot for an [out] parameter to fill.
  BSTR* out();
  // Gives up ownership.
  BSTR release() noexcept;

 private:
  BSTR value_ = nullptr;
};

}  // namespace automation
