// One connection between two apartments. Frames go out in order through a queue that the
// apartment's poll loop drains, so that a peer that does not read never blocks the
// apartment; frames come in as the socket delivers them and are cut out of the byte
// stream here. Both directions are bounded: a receive reads at most a fixed amount, and
// the apartment serves what it took before it reads again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace automation {

class Channel {
 public:
  // Takes ownership of a connected, non-blocking socket. endpoint is the path it was
  // connected to, empty for a connection this process accepted.
  Channel(int fd, std::string endpoint);
  ~Channel();
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  int fd() const { return fd_; }
  bool isOpen() const { return fd_ >= 0; }
  // The process at the other end, as the kernel saw it connect; 0 when unknown.
  int peerProcessId();
  const std::string& endpoint() const { return endpoint_; }

  // Sends one finished frame after those queued before it: what the socket takes now is
  // written at once, the rest waits for flush. Closes the channel and returns false on a
  // write error, or when the peer has left more than kMaxQueuedOutput unread.
  bool send(const std::vector<std::uint8_t>& frame);
  // True while queued bytes wait for the socket to take them.
  bool wantsWrite() const { return outBegin_ < out_.size(); }
  // Writes what the socket takes of the queue; false when the channel closed.
  bool flush();

  // Reads what is available and appends each complete frame body (without the length
  // prefix) to frames. Returns false when the channel closed: end of stream, an error,
  // or a frame larger than the limit; frames that arrived whole before stay in frames.
  bool receive(std::vector<std::vector<std::uint8_t>>& frames);

  void close();

  // References the peer holds on objects of this process, by object id; dropped
  // together when the channel closes.
  std::unordered_map<std::uint64_t, std::uint32_t> heldByPeer;

 private:
  enum class ReadResult { More, Drained, Closed };
  ReadResult readSome();
  std::ptrdiff_t writeNow(const std::uint8_t* data, std::size_t size);
  void shrinkInput();

  int fd_;
  std::string endpoint_;
  std::vector<std::uint8_t> buffer_;
  std::size_t begin_ = 0, end_ = 0;
  std::vector<std::uint8_t> out_;
  std::size_t outBegin_ = 0;
  int peerProcessId_ = -1;  // asked once, when first needed
};

}  // namespace automation
