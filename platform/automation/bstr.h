// BSTR: a length-prefixed UTF-16 string owned through the Sys* functions. A null BSTR and
// an empty one are different values and stay different across processes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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

namespace automation {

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

  BSTR get() const { return value_; }
  bool isNull() const { return value_ == nullptr; }
  std::u16string_view view() const { return {value_ ? value_ : u"", SysStringLen(value_)}; }
  std::u16string str() const { return std::u16string(view()); }
  // Frees the current value and returns the slot for an [out] parameter to fill.
  BSTR* out();
  // Gives up ownership.
  BSTR release() noexcept;

 private:
  BSTR value_ = nullptr;
};

}  // namespace automation
