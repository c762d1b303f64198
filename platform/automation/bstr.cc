/*
 * Owns one BSTR through the Sys* functions. Copies keep the source's length, so embedded NULs
 * survive and a null value stays null.
 */
#include "platform/automation/bstr.h"

#include <utility>

namespace automation {

Bstr::Bstr(std::u16string_view text) : value_(allocText(text)) {}

Bstr::Bstr(const Bstr& other) : value_(other.value_ ? SysAllocStringLen(other.value_, SysStringLen(other.value_)) : nullptr) {}

// The old value ends up in other and is freed when other is destroyed, so self-assignment is
// harmless too.
Bstr& Bstr::operator=(Bstr other) noexcept {
  std::swap(value_, other.value_);
  return *this;
}

Bstr Bstr::attach(BSTR value) {
  Bstr b;
  b.value_ = value;
  return b;
}

Bstr Bstr::copyOf(BSTR value) { return attach(value ? SysAllocStringLen(value, SysStringLen(value)) : nullptr); }

BSTR* Bstr::out() {
  SysFreeString(value_);
  value_ = nullptr;
  return &value_;
}

BSTR Bstr::release() noexcept { return std::exchange(value_, nullptr); }

}  // namespace automation
