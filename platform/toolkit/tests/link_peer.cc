// A CAD process for the link tests, the same on every platform:
//   kt_link_peer echo          reaches the kit, sends a Hello with its process id,
//                              then a frame naming the link's variables it still
//                              has (none, if it removed them), then sends every
//                              frame back until the kit closes the connection
//   kt_link_peer exit          ends at once, without reaching the kit
//   kt_link_peer silent FILE   writes its process id to FILE, then waits without
//                              reaching the kit
// Exit codes: 0 when the kit closed the connection, 1 when the link failed
// (standard error says why), 2 for other arguments.
#include "platform/toolkit/tests/link_peer.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>

#include "platform/system/process.h"
#include "platform/toolkit/cad_link.h"
#include "platform/toolkit/frame_channel.h"
#include "platform/toolkit/launch_contract.h"
#include "platform/toolkit/messages.h"

namespace {

namespace w = toolkit::wire;

constexpr std::chrono::seconds kSilentFor{60};

std::string frameOf(w::MessageId id, std::string_view payload) {
  w::Writer writer(id);
  for (char c : payload) writer.putU8(static_cast<std::uint8_t>(c));
  return writer.finish();
}

int echo() {
  std::string error;
  std::unique_ptr<toolkit::Connection> kit = toolkit::connectToKit(error);
  if (!kit) {
    std::cerr << "kt_link_peer: " << (error.empty() ? "not started by the kit" : error) << "\n";
    return 1;
  }
  w::FrameChannel channel(*kit);
  w::Writer hello(w::Hello::kId);
  w::encode(hello, w::Hello::Request{static_cast<std::uint32_t>(ktsys::currentProcessId())});
  std::string left;
  for (const char* name :
       {toolkit::kKitDescriptorVariable, toolkit::kKitAddressVariable, toolkit::kKitSecretVariable})
    if (std::getenv(name) != nullptr) left += std::string(name) + " ";
  if (!channel.write(hello.finish()) || !channel.write(frameOf(toolkit::testing::kLeftVariablesId, left)))
    return 1;
  for (;;) {
    w::Frame frame;
    switch (channel.read(frame)) {
      case w::ReadStatus::kFrame:
        if (!channel.write(frameOf(frame.id, frame.payload))) return 1;
        break;
      case w::ReadStatus::kClosed:
        return 0;
      default:
        return 1;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode == "echo" && argc == 2) return echo();
  if (mode == "exit" && argc == 2) return 0;
  if (mode == "silent" && argc == 3) {
    std::ofstream(argv[2]) << ktsys::currentProcessId() << "\n";
    std::this_thread::sleep_for(kSilentFor);
    return 0;
  }
  return 2;
}
