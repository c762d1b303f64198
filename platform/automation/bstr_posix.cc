// The BSTR functions: a length prefix (the byte count) in front of the characters.
#include "platform/automation/bstr.h"

#include <cstdlib>
#include <cstring>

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

