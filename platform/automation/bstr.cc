#include "platform/automation/bstr.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace {
// The length prefix sits in front of the characters, as the byte count.
constexpr std::size_t kPrefix = sizeof(std::uint32_t);
}  // namespace

BSTR SysAllocStringLen(const OLECHAR* text, UINT len) {
  auto* block = static_cast<std::uint8_t*>(std::malloc(kPrefix + (std::size_t{len} + 1) * sizeof(OLECHAR)));
  if (!block) return nullptr;
  const std::uint32_t bytes = len * sizeof(OLECHAR);
  std::memcpy(block, &bytes, kPrefix);
  auto* chars = reinterpret_cast<OLECHAR*>(block + kPrefix);
  if (text)
    std::memcpy(chars, text, std::size_t{len} * sizeof(OLECHAR));
  else
    std::memset(chars, 0, std::size_t{len} * sizeof(OLECHAR));
  chars[len] = 0;
  return chars;
}

BSTR SysAllocString(const OLECHAR* text) {
  if (!text) return nullptr;
  return SysAllocStringLen(text, static_cast<UINT>(std::char_traits<char16_t>::length(text)));
}

void SysFreeString(BSTR text) {
  if (text) std::free(reinterpret_cast<std::uint8_t*>(text) - kPrefix);
}

UINT SysStringLen(BSTR text) {
  if (!text) return 0;
  std::uint32_t bytes;
  std::memcpy(&bytes, reinterpret_cast<std::uint8_t*>(text) - kPrefix, kPrefix);
  return bytes / sizeof(OLECHAR);
}

namespace automation {

Bstr::Bstr(std::u16string_view text) : value_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}

Bstr::Bstr(const Bstr& other)
    : value_(other.value_ ? SysAllocStringLen(other.value_, SysStringLen(other.value_)) : nullptr) {}

Bstr& Bstr::operator=(Bstr other) noexcept {
  std::swap(value_, other.value_);
  return *this;
}

Bstr Bstr::attach(BSTR value) {
  Bstr b;
  b.value_ = value;
  return b;
}

BSTR* Bstr::out() {
  SysFreeString(value_);
  value_ = nullptr;
  return &value_;
}

BSTR Bstr::release() noexcept { return std::exchange(value_, nullptr); }

}  // namespace automation
