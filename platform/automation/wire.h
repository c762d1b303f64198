// The wire format between apartments: length-prefixed binary frames.
//
//   u32 length of what follows (at most kMaxFrameSize)
//   u8  version (kWireVersion)
//   u8  kind: request, reply or release
//   request: u32 call id, u64 object id, 16-byte IID, u32 method number, arguments
//   reply:   u32 call id, i32 HRESULT, out values
//   release: u64 object id, u32 count
//
// Integers are little-endian. A text is a u8 null flag, then for a non-null text a u32
// count of UTF-16 units and the units. An object reference is a u8 null flag, then the
// endpoint (u32 length and bytes), the u64 object id and the 16-byte IID.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/guid.h"

namespace automation {

inline constexpr std::uint8_t kWireVersion = 1;
// Largest frame a peer may send; anything larger closes the connection.
inline constexpr std::uint32_t kMaxFrameSize = 16u * 1024 * 1024;
inline constexpr std::size_t kFrameHeaderSize = 4;
// Bytes a peer may leave unread on its connection (room for two of the largest frames);
// a peer that leaves more loses its connection.
inline constexpr std::size_t kMaxQueuedOutput = 2 * (kMaxFrameSize + kFrameHeaderSize);

// Room a frame is given up front; most calls fit.
inline constexpr std::size_t kTypicalFrameSize = 256;

enum class FrameKind : std::uint8_t { Request = 1, Reply = 2, Release = 3 };

// Method numbers that every object answers, next to the numbers of its interface.
inline constexpr std::uint32_t kMethodQueryInterface = 0xFFFF0001;
inline constexpr std::uint32_t kMethodAddRef = 0xFFFF0002;
inline constexpr std::uint32_t kMethodGetClassObject = 0xFFFF0003;  // on object id 0

// Where an object lives: the endpoint of its process, its id there and the interface.
struct ObjectRef {
  std::string endpoint;
  std::uint64_t oid = 0;
  IID iid;
};

class Writer {
 public:
  Writer() {
    bytes_.reserve(kTypicalFrameSize);
    bytes_.resize(kFrameHeaderSize);
  }
  void u8(std::uint8_t v) { bytes_.push_back(v); }
  void u32(std::uint32_t v);
  void u64(std::uint64_t v);
  void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
  void guid(const GUID& g);
  void text(const char16_t* units, std::size_t count, bool isNull);
  void bytes(std::string_view b);
  void objectRef(const ObjectRef* ref);  // null writes the null flag
  // Fills in the length prefix and returns the whole frame.
  const std::vector<std::uint8_t>& finish();
  std::size_t size() const { return bytes_.size(); }

 private:
  std::vector<std::uint8_t> bytes_;
};

// Reads a frame body; any read past the end or any malformed value sets failed() and
// yields zero values from then on, so that decoding code needs no checks per field.
class Reader {
 public:
  Reader() = default;
  Reader(const std::uint8_t* data, std::size_t size) : p_(data), end_(data + size) {}
  std::uint8_t u8();
  std::uint32_t u32();
  std::uint64_t u64();
  std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
  GUID guid();
  // Returns false for a null text.
  bool text(std::u16string& out);
  std::string bytes();
  // Returns false for a null reference.
  bool objectRef(ObjectRef& out);
  bool failed() const { return failed_; }
  bool atEnd() const { return p_ == end_; }
  void fail() { failed_ = true; p_ = end_; }

 private:
  bool take(std::size_t n, const std::uint8_t*& at);
  const std::uint8_t* p_ = nullptr;
  const std::uint8_t* end_ = nullptr;
  bool failed_ = false;
};

}  // namespace automation
