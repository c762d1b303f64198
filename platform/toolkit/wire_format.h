// The kit's wire format between a kit client and the CAD process: frames of
//   u32 length | u8 version | u16 message id | payload
// (little-endian; length counts the bytes after itself). A request's payload is
// its fields; a reply carries the request's id and an i32 status, followed by
// the reply's fields only when the status is 0. Anything else is malformed, and
// a malformed frame ends the connection.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace toolkit::wire {

inline constexpr std::uint8_t kProtocolVersion = 1;
// Largest frame accepted, counted after the length field. The largest regular
// message is a page of a visit (a few thousand short names).
inline constexpr std::uint32_t kMaxFrameLength = 4u << 20;
inline constexpr std::size_t kLengthFieldSize = 4;
inline constexpr std::size_t kHeaderSize = kLengthFieldSize + 1 + 2;

using MessageId = std::uint16_t;

// Declares the wire fields of a record, in order, once for reading and writing.
#define KT_WIRE_FIELDS(...)                       \
  auto fields() { return std::tie(__VA_ARGS__); } \
  auto fields() const { return std::tie(__VA_ARGS__); }

template <class T>
concept WireRecord = requires(T& t) {
  t.fields();
};

// Builds one frame.
class Writer {
 public:
  // Starts a frame with the given id; the length is filled in by finish().
  explicit Writer(MessageId id);

  void putU8(std::uint8_t v) { bytes_.push_back(static_cast<char>(v)); }
  void putU16(std::uint16_t v);
  void putU32(std::uint32_t v);

  // Completes the length field; returns the frame ready to send.
  const std::string& finish();

 private:
  std::string bytes_;
};

// Reads the fields of one payload. Every read past the end, and every value
// that breaks a limit, sets the failed state; later reads then give zeros.
class Reader {
 public:
  explicit Reader(std::string_view payload) : rest_(payload) {}

  std::uint8_t getU8();
  std::uint16_t getU16();
  std::uint32_t getU32();
  void fail() { failed_ = true; }

  bool failed() const { return failed_; }
  // True when every byte was read and nothing failed.
  bool complete() const { return !failed_ && rest_.empty(); }
  std::size_t remaining() const { return rest_.size(); }

 private:
  std::string_view rest_;
  bool failed_ = false;
};

// Per-type encoders. A type without one fails to compile.
template <class T>
void encode(Writer&, const T&) {
  static_assert(sizeof(T) == 0, "this type has no wire encoding");
}
inline void encode(Writer& w, bool v) { w.putU8(v ? 1 : 0); }
inline void encode(Writer& w, std::int32_t v) { w.putU32(static_cast<std::uint32_t>(v)); }
inline void encode(Writer& w, std::uint32_t v) { w.putU32(v); }
void encode(Writer& w, double v);
void encode(Writer& w, const std::u16string& v);
template <class T>
void encode(Writer& w, const std::vector<T>& v);
template <class T, std::size_t N>
void encode(Writer& w, const std::array<T, N>& v);
template <WireRecord T>
void encode(Writer& w, const T& record) {
  std::apply([&w](const auto&... f) { (encode(w, f), ...); }, record.fields());
}
template <class T>
void encode(Writer& w, const std::vector<T>& v) {
  w.putU32(static_cast<std::uint32_t>(v.size()));
  for (const auto& item : v) encode(w, item);
}
template <class T, std::size_t N>
void encode(Writer& w, const std::array<T, N>& v) {
  for (const auto& item : v) encode(w, item);
}

// Per-type decoders, the mirror of the encoders.
template <class T>
void decode(Reader&, T&) {
  static_assert(sizeof(T) == 0, "this type has no wire decoding");
}
inline void decode(Reader& r, bool& v) {
  std::uint8_t b = r.getU8();
  if (b > 1) r.fail();
  v = b == 1;
}
inline void decode(Reader& r, std::int32_t& v) { v = static_cast<std::int32_t>(r.getU32()); }
inline void decode(Reader& r, std::uint32_t& v) { v = r.getU32(); }
void decode(Reader& r, double& v);
void decode(Reader& r, std::u16string& v);
template <class T>
void decode(Reader& r, std::vector<T>& v);
template <class T, std::size_t N>
void decode(Reader& r, std::array<T, N>& v);
template <WireRecord T>
void decode(Reader& r, T& record) {
  std::apply([&r](auto&... f) { (decode(r, f), ...); }, record.fields());
}
template <class T>
void decode(Reader& r, std::vector<T>& v) {
  std::uint32_t n = r.getU32();
  // Every element takes at least one byte, so a count beyond what is left is
  // a lie; checking it first keeps a hostile count from reserving memory.
  if (n > r.remaining()) {
    r.fail();
    return;
  }
  v.resize(n);
  for (auto& item : v) decode(r, item);
}
template <class T, std::size_t N>
void decode(Reader& r, std::array<T, N>& v) {
  for (auto& item : v) decode(r, item);
}

}  // namespace toolkit::wire
