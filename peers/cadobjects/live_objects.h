// Counts the member and list objects alive in this server, so that it can end itself
// once the last one is gone.
#pragma once

#include <cstddef>

namespace cadobjects {

class LiveObject {
 public:
  LiveObject();
  LiveObject(const LiveObject&) = delete;
  LiveObject& operator=(const LiveObject&) = delete;
  ~LiveObject();
  static std::size_t count();
};

}  // namespace cadobjects
