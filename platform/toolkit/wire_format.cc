/*
 * Encodes and decodes the little-endian frame fields. Writer puts a placeholder length, then the
 * version and id, then appended fields, and finish() patches the length. Reader consumes a payload
 * view one byte at a time. Every wider read is built from getU8, so one failed byte read turns
 * every later value into zero. The double and UTF-16 string codecs are built on those primitives.
 */
#include "platform/toolkit/wire_format.h"

namespace toolkit::wire {

Writer::Writer(MessageId id) {
  bytes_.reserve(64);
  putU32(0);  // length, filled in by finish()
  putU8(kProtocolVersion);
  putU16(id);
}

void Writer::putU16(std::uint16_t v) {
  putU8(static_cast<std::uint8_t>(v));
  putU8(static_cast<std::uint8_t>(v >> 8));
}

void Writer::putU32(std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) putU8(static_cast<std::uint8_t>(v >> shift));
}

const std::string& Writer::finish() {
  // Example: a 7-byte header plus one u32 field gives a size of 11, so the length written is 7
  // (version, id and the 4 field bytes).
  auto length = static_cast<std::uint32_t>(bytes_.size() - kLengthFieldSize);
  for (std::size_t i = 0; i < kLengthFieldSize; ++i)
    bytes_[i] = static_cast<char>(static_cast<std::uint8_t>(length >> (8 * i)));
  return bytes_;
}

std::uint8_t Reader::getU8() {
  if (failed_ || rest_.empty()) {
    failed_ = true;
    return 0;
  }
  auto v = static_cast<std::uint8_t>(rest_.front());
  rest_.remove_prefix(1);
  return v;
}

std::uint16_t Reader::getU16() {
  std::uint16_t lo = getU8();
  std::uint16_t hi = getU8();
  // A failed byte read gives 0, so a short payload yields a partial value alongside the failed
  // state.
  return static_cast<std::uint16_t>(lo | (hi << 8));
}

std::uint32_t Reader::getU32() {
  std::uint32_t v = 0;
  for (int shift = 0; shift < 32; shift += 8) v |= static_cast<std::uint32_t>(getU8()) << shift;
  return v;
}

void encode(Writer& w, double v) {
  std::uint64_t bits;
  static_assert(sizeof bits == sizeof v);
  std::memcpy(&bits, &v, sizeof v);
  // Low half first, so the 8 bytes of the bit pattern go out in little-endian order, matching
  // decode.
  w.putU32(static_cast<std::uint32_t>(bits));
  w.putU32(static_cast<std::uint32_t>(bits >> 32));
}

void decode(Reader& r, double& v) {
  std::uint64_t lo = r.getU32();
  std::uint64_t hi = r.getU32();
  std::uint64_t bits = lo | (hi << 32);
  std::memcpy(&v, &bits, sizeof v);
}

void encode(Writer& w, const std::u16string& v) {
  w.putU32(static_cast<std::uint32_t>(v.size()));
  for (char16_t c : v) w.putU16(static_cast<std::uint16_t>(c));
}

void decode(Reader& r, std::u16string& v) {
  std::uint32_t n = r.getU32();
  // Each char16_t takes two bytes, so a count above half of what is left cannot be met. Failing
  // before resize keeps a huge count from allocating.
  if (n > r.remaining() / 2) {
    r.fail();
    return;
  }
  v.resize(n);
  for (auto& c : v) c = static_cast<char16_t>(r.getU16());
}

}  // namespace toolkit::wire
