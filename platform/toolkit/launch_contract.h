// How the kit hands the CAD process its connection: the start command runs
// with one end of a connected stream socket open as descriptor
// kKitDescriptor, and the environment variable kKitDescriptorVariable naming
// it. The CAD process first sends the Hello message, then answers requests;
// it ends when the connection closes.
#pragma once

namespace toolkit {

inline constexpr const char* kKitDescriptorVariable = "XTOP_KIT_FD";
inline constexpr int kKitDescriptor = 3;

// The kit's message executable must exist before a session can start.
inline constexpr const char* kMessageExecutableVariable = "PRO_COMM_MSG_EXE";

}  // namespace toolkit
