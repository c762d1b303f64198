// toolkit_frames: the input is the byte stream the CAD process and the kit
// exchange. It is sent through a connected socket pair into the kit's frame
// reader, and each frame's payload is decoded as the message its id names, as
// both receiving sides do: the CAD process decodes requests, the kit decodes
// the Hello and replies (a status, then the reply's fields for status 0).
// Checked:
//   - the frames read are the stream cut at the lengths it gives, each frame
//     the bytes of its header and payload, nothing skipped;
//   - the reader stops with "malformed" exactly at a length out of range or a
//     foreign version, and with "closed" only when no whole frame is left;
//   - a payload that decodes completely encodes back to the same bytes.
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>

#include "fuzz/fuzz_check.h"
#include "platform/toolkit/frame_channel.h"
#include "platform/toolkit/messages.h"
#include "platform/toolkit/wire_format.h"

namespace {

namespace w = toolkit::wire;

// Up to this many bytes go into the socket before reading starts; a longer
// stream could fill the socket's buffer, so a second thread sends it.
constexpr std::size_t kDirectSendLimit = 64 * 1024;
// A deadline far enough away never to pass: it only makes the reader take
// its waiting path.
constexpr std::chrono::seconds kDeadline{60};

bool sendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

template <class Record>
void checkDecodes(std::string_view payload, w::MessageId id, const Record&) {
  Record record;
  w::Reader reader(payload);
  w::decode(reader, record);
  if (!reader.complete()) return;
  w::Writer writer(id);
  w::encode(writer, record);
  FUZZ_CHECK(std::string_view(writer.finish()).substr(w::kHeaderSize) == payload,
             "message " + std::to_string(id) + " does not encode back to its payload");
}

// A reply: its status, and the reply's fields only for status 0.
template <class M>
void checkReplyDecodes(std::string_view payload) {
  w::Reader reader(payload);
  std::int32_t status = 0;
  w::decode(reader, status);
  typename M::Reply reply;
  if (status == 0) w::decode(reader, reply);
  if (!reader.complete()) return;
  w::Writer writer(M::kId);
  w::encode(writer, status);
  if (status == 0) w::encode(writer, reply);
  FUZZ_CHECK(std::string_view(writer.finish()).substr(w::kHeaderSize) == payload,
             "reply " + std::to_string(M::kId) + " does not encode back to its payload");
}

template <class... Ms>
void decodeAsMessage(w::MessageList<Ms...>, const w::Frame& frame) {
  if (frame.id == w::Hello::kId) checkDecodes(frame.payload, frame.id, w::Hello::Request{});
  (((frame.id == Ms::kId) ? (checkDecodes(frame.payload, frame.id, typename Ms::Request{}),
                             checkReplyDecodes<Ms>(frame.payload), 0)
                          : 0),
   ...);
}

std::uint32_t lengthAt(std::string_view bytes) {
  std::uint32_t length = 0;
  for (std::size_t i = 0; i < w::kLengthFieldSize; ++i)
    length |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[i])) << (8 * i);
  return length;
}

// What the reader must say about the rest of the stream, once no more frames
// come: malformed for a bad length, or for a bad version in a whole frame;
// closed when the rest is not a whole frame.
w::ReadStatus expectedEnd(std::string_view rest) {
  if (rest.size() < w::kLengthFieldSize) return w::ReadStatus::kClosed;
  const std::uint32_t length = lengthAt(rest);
  if (length < w::kHeaderSize - w::kLengthFieldSize || length > w::kMaxFrameLength) return w::ReadStatus::kMalformed;
  if (rest.size() < w::kLengthFieldSize + length) return w::ReadStatus::kClosed;
  FUZZ_CHECK(static_cast<std::uint8_t>(rest[w::kLengthFieldSize]) != w::kProtocolVersion,
             "the reader stopped before a whole, well-formed frame");
  return w::ReadStatus::kMalformed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view stream(reinterpret_cast<const char*>(data), size);
  int ends[2];
  FUZZ_CHECK(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0, "no socket pair");
  const int reading = ends[0];
  const int sending = ends[1];
  std::thread sender;
  if (stream.size() <= kDirectSendLimit) {
    FUZZ_CHECK(sendAll(sending, stream));
    ::shutdown(sending, SHUT_WR);
  } else {
    sender = std::thread([&] {
      sendAll(sending, stream);
      ::shutdown(sending, SHUT_WR);
    });
  }

  w::FrameChannel channel(reading);
  std::size_t consumed = 0;
  w::ReadStatus status;
  for (std::size_t count = 0;; ++count) {
    w::Frame frame;
    // Every other read with a deadline, so that both ways of waiting are used.
    if (count % 2 == 0)
      status = channel.read(frame);
    else
      status = channel.read(frame, std::chrono::steady_clock::now() + kDeadline);
    if (status != w::ReadStatus::kFrame) break;
    const std::size_t frameSize = w::kHeaderSize + frame.payload.size();
    FUZZ_CHECK(consumed + frameSize <= stream.size(), "a frame longer than the stream");
    w::Writer header(frame.id);
    std::string expected = header.finish();
    expected += frame.payload;
    std::string_view actual = stream.substr(consumed, frameSize);
    FUZZ_CHECK(lengthAt(actual) == frameSize - w::kLengthFieldSize, "a frame of another length");
    FUZZ_CHECK(actual.substr(w::kLengthFieldSize) == std::string_view(expected).substr(w::kLengthFieldSize),
               "frame " + std::to_string(count) + " is not the bytes of the stream");
    consumed += frameSize;
    decodeAsMessage(w::Requests{}, frame);
  }
  FUZZ_CHECK(status == w::ReadStatus::kClosed || status == w::ReadStatus::kMalformed, "timed out");
  FUZZ_CHECK(status == expectedEnd(stream.substr(consumed)),
             "the reader ended with status " + std::to_string(static_cast<int>(status)) + " after " +
                 std::to_string(consumed) + " of " + std::to_string(stream.size()) + " bytes");
  // The reader may stop before the sender is done; closing its end ends the sending.
  ::close(reading);
  if (sender.joinable()) sender.join();
  ::close(sending);
  return 0;
}
