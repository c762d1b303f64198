// What File does the same on every platform: ownership moves, and the handle is let go
// with the object.
#include "platform/system/file.h"

#include <utility>

namespace ktsys {

File::File(File&& other) noexcept : handle_(other.handle_), error_(std::move(other.error_)) {
  other.handle_ = kNoHandle;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    release(handle_);
    handle_ = other.handle_;
    error_ = std::move(other.error_);
    other.handle_ = kNoHandle;
  }
  return *this;
}

File::~File() { release(handle_); }

}  // namespace ktsys
