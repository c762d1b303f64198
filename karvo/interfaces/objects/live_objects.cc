#include "karvo/interfaces/objects/live_objects.h"

namespace karvo::objects {

namespace {
std::size_t liveCount = 0;  // objects live on the apartment thread only
}

LiveObject::LiveObject() { ++liveCount; }
LiveObject::~LiveObject() { --liveCount; }
std::size_t LiveObject::count() { return liveCount; }

}  // namespace karvo::objects
