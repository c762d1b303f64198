// The kit's end of the link on POSIX: a connected Unix socket pair, one end
// inherited by the CAD process as a descriptor. Nothing is bound to a name, so
// no other process can reach it.
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "platform/toolkit/kit_link.h"
#include "platform/toolkit/launch_contract.h"
#include "platform/toolkit/socket_connection.h"

namespace toolkit {
namespace {

class SocketPairLink final : public KitLink {
 public:
  SocketPairLink(int ours, int theirs) : ours_(ours), theirs_(theirs) {}
  ~SocketPairLink() override {
    closeTheirs();
    if (ours_ >= 0) ::close(ours_);
  }

  ktsys::SystemError launch(ktsys::ProcessControl& processes, ktsys::LaunchRequest request,
                            ktsys::ProcessId& pid) override {
    request.environment.push_back(std::string(kKitDescriptorVariable) + "=" + std::to_string(kKitDescriptor));
    request.inheritedDescriptors.emplace_back(theirs_, kKitDescriptor);
    ktsys::SystemError error = processes.launch(request, pid);
    // Only the CAD process may hold its end: when it ends, this one reads the close.
    closeTheirs();
    return error;
  }

  std::unique_ptr<Connection> accept(Connection::Deadline, const std::function<bool()>&) override {
    if (ours_ < 0) return nullptr;
    auto connection = socketConnection(static_cast<NativeSocket>(ours_), SocketOwnership::kOwned);
    ours_ = -1;
    return connection;
  }

 private:
  void closeTheirs() {
    if (theirs_ >= 0) ::close(theirs_);
    theirs_ = -1;
  }

  int ours_;
  int theirs_;
};

}  // namespace

std::unique_ptr<KitLink> openKitLink(ktsys::SystemError& error) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    error = ktsys::lastSystemError("socketpair");
    return nullptr;
  }
  return std::make_unique<SocketPairLink>(ends[0], ends[1]);
}

}  // namespace toolkit
