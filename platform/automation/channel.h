// One connection between two apartments. Frames go out whole; frames come in as the
// socket delivers them and are cut out of the byte stream here.
#pragma once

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
  const std::string& endpoint() const { return endpoint_; }

  // Writes one finished frame. While the socket is full it keeps reading what the peer
  // sends, so that two apartments writing to each other never block each other. On a
  // write error the channel closes and false is returned.
  bool send(const std::vector<std::uint8_t>& frame);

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

  int fd_;
  std::string endpoint_;
  std::vector<std::uint8_t> buffer_;
  std::size_t begin_ = 0, end_ = 0;
};

}  // namespace automation
