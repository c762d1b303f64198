// How the kit hands the CAD process its connection. The CAD process first sends
// the Hello message, then answers requests; it ends when the connection closes.
// The link's variables are in the CAD process's environment only, and it
// removes them at once, so that nothing it starts inherits them.
//
// POSIX: the start command runs with one end of a connected stream socket open
// as descriptor kKitDescriptor, and kKitDescriptorVariable naming it.
//
// Windows (no descriptors to hand over, no Unix sockets): the kit listens on
// the loopback interface. kKitAddressVariable gives "127.0.0.1:PORT" and
// kKitSecretVariable a text of kKitSecretLength characters, fresh for every
// start. The CAD process connects there and first sends that text as it is;
// the kit closes every connection that does not start with it, takes the first
// that does, and then stops listening.
#pragma once

#include <cstddef>

namespace toolkit {

inline constexpr const char* kKitDescriptorVariable = "XTOP_KIT_FD";
inline constexpr int kKitDescriptor = 3;

inline constexpr const char* kKitAddressVariable = "XTOP_KIT_ADDRESS";
inline constexpr const char* kKitSecretVariable = "XTOP_KIT_SECRET";
// The secret's random bytes (256 bits), written as two lower-case hex digits each.
inline constexpr std::size_t kKitSecretBytes = 32;
inline constexpr std::size_t kKitSecretLength = 2 * kKitSecretBytes;

// The kit's message executable must exist before a session can start.
inline constexpr const char* kMessageExecutableVariable = "PRO_COMM_MSG_EXE";

}  // namespace toolkit
