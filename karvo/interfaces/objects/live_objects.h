// Counts the member and list objects alive in this process: a server ends itself once
// the last one is gone, and tests see that every reference was released.
#pragma once

#include <cstddef>

namespace karvo::objects {

class LiveObject {
 public:
  LiveObject();
  LiveObject(const LiveObject&) = delete;
  LiveObject& operator=(const LiveObject&) = delete;
  ~LiveObject();
  static std::size_t count();
};

}  // namespace karvo::objects
