/*
 * Converts GUIDs to upper-case registry text and to and from a 16-byte form with big-endian
 * numeric fields, and hashes them for unordered containers keyed by IID. toBytes and fromBytes are
 * inverses of each other.
 */
#include "platform/automation/guid.h"

#include <cstdio>
#include <cstring>

namespace automation {

std::string toString(const GUID& g) {
  // 38 characters for "{8-4-4-4-12}" plus the terminating null.
  char text[39];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3],
                g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

std::array<std::uint8_t, 16> toBytes(const GUID& g) {
  std::array<std::uint8_t, 16> b{};
  // Most significant byte first: Data1 0x12345678 gives bytes 12 34 56 78.
  b[0] = static_cast<std::uint8_t>(g.Data1 >> 24);
  b[1] = static_cast<std::uint8_t>(g.Data1 >> 16);
  b[2] = static_cast<std::uint8_t>(g.Data1 >> 8);
  b[3] = static_cast<std::uint8_t>(g.Data1);
  b[4] = static_cast<std::uint8_t>(g.Data2 >> 8);
  b[5] = static_cast<std::uint8_t>(g.Data2);
  b[6] = static_cast<std::uint8_t>(g.Data3 >> 8);
  b[7] = static_cast<std::uint8_t>(g.Data3);
  // Data4 is already a byte sequence, so it is copied unchanged.
  std::memcpy(b.data() + 8, &g.Data4[0], 8);
  return b;
}

// b must point to at least 16 readable bytes.
GUID fromBytes(const std::uint8_t* b) {
  GUID g{};
  g.Data1 = (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
  g.Data2 = static_cast<std::uint16_t>((b[4] << 8) | b[5]);
  g.Data3 = static_cast<std::uint16_t>((b[6] << 8) | b[7]);
  std::memcpy(&g.Data4[0], b + 8, 8);
  return g;
}

std::size_t GuidHash::operator()(const GUID& g) const noexcept {
  std::uint64_t tail;
  std::memcpy(&tail, &g.Data4[0], 8);
  // Data1, Data2 and Data3 fill disjoint bits (63..32, 31..16, 15..0) before being xored with
  // Data4, so equal GUIDs always hash equal.
  return std::hash<std::uint64_t>{}(tail ^ (std::uint64_t{g.Data1} << 32 | std::uint64_t{g.Data2} << 16 | g.Data3));
}

}  // namespace automation
