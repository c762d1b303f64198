/*
 * Encodes and decodes the fields of one frame. Writer appends little-endian fields to a byte
 * vector whose first kFrameHeaderSize bytes stay zero until finish() writes the body length there.
 * Reader walks a body through take(), which checks each field against the bytes left. After one
 * failure every later read yields zero or empty.
 */
#include "platform/automation/wire.h"

#include <cstring>

namespace automation {

namespace {
// A text can never hold more units than a frame can carry.
constexpr std::uint32_t kMaxTextUnits = kMaxFrameSize / 2;
}  // namespace

// Lowest byte first: 0x01020304 is written as 04 03 02 01.
void Writer::u32(std::uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void Writer::u64(std::uint64_t v) {
  for (int i = 0; i < 8; ++i) bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void Writer::guid(const GUID& g) {
  const auto b = toBytes(g);
  bytes_.insert(bytes_.end(), b.begin(), b.end());
}

void Writer::text(const char16_t* units, std::size_t count, bool isNull) {
  u8(isNull ? 0 : 1);
  if (isNull) return;
  u32(static_cast<std::uint32_t>(count));
  const std::size_t at = bytes_.size();
  // Grows the vector once, then stores each unit low byte first.
  bytes_.resize(at + count * 2);
  for (std::size_t i = 0; i < count; ++i) {
    bytes_[at + 2 * i] = static_cast<std::uint8_t>(units[i]);
    bytes_[at + 2 * i + 1] = static_cast<std::uint8_t>(units[i] >> 8);
  }
}

void Writer::bytes(std::string_view b) {
  u32(static_cast<std::uint32_t>(b.size()));
  bytes_.insert(bytes_.end(), b.begin(), b.end());
}

void Writer::objectRef(const ObjectRef* ref) {
  u8(ref ? 1 : 0);
  if (!ref) return;
  bytes(ref->endpoint);
  u64(ref->oid);
  guid(ref->iid);
}

const std::vector<std::uint8_t>& Writer::finish() {
  // The prefix counts only the body: a 260-byte vector gets length 256.
  const auto length = static_cast<std::uint32_t>(bytes_.size() - kFrameHeaderSize);
  for (int i = 0; i < 4; ++i) bytes_[i] = static_cast<std::uint8_t>(length >> (8 * i));
  return bytes_;
}

bool Reader::take(std::size_t n, const std::uint8_t*& at) {
  // Compares n against the bytes left before moving p_, so a huge n cannot carry the pointer past
  // end_.
  if (failed_ || static_cast<std::size_t>(end_ - p_) < n) {
    fail();
    return false;
  }
  at = p_;
  p_ += n;
  return true;
}

std::uint8_t Reader::u8() {
  const std::uint8_t* at;
  return take(1, at) ? *at : 0;
}

std::uint32_t Reader::u32() {
  const std::uint8_t* at;
  if (!take(4, at)) return 0;
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= std::uint32_t{at[i]} << (8 * i);
  return v;
}

std::uint64_t Reader::u64() {
  const std::uint8_t* at;
  if (!take(8, at)) return 0;
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= std::uint64_t{at[i]} << (8 * i);
  return v;
}

GUID Reader::guid() {
  const std::uint8_t* at;
  return take(16, at) ? fromBytes(at) : GUID{};
}

bool Reader::text(std::u16string& out) {
  out.clear();
  const std::uint8_t flag = u8();
  // A flag of 0 is a null text and not an error; only a value above 1 fails the reader.
  if (flag > 1) fail();
  if (flag != 1) return false;
  const std::uint32_t count = u32();
  const std::uint8_t* at;
  // The cap rejects a count before count * 2 bytes are asked of take().
  if (count > kMaxTextUnits || !take(std::size_t{count} * 2, at)) {
    fail();
    return false;
  }
  out.resize(count);
  for (std::uint32_t i = 0; i < count; ++i)
    out[i] = static_cast<char16_t>(at[2 * i] | (at[2 * i + 1] << 8));
  return true;
}

std::string Reader::bytes() {
  const std::uint32_t n = u32();
  const std::uint8_t* at;
  if (!take(n, at)) return {};
  return std::string(reinterpret_cast<const char*>(at), n);
}

bool Reader::objectRef(ObjectRef& out) {
  const std::uint8_t flag = u8();
  if (flag > 1) fail();
  if (flag != 1) return false;
  out.endpoint = bytes();
  out.oid = u64();
  out.iid = guid();
  // False also when the endpoint, id or IID ran past the end.
  return !failed_;
}

}  // namespace automation
