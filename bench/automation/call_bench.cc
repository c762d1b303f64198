// One cross-process call (ICoCADMember::SetName with a 32-character name, then GetName)
// beside a raw Unix-socket ping-pong of the same bytes. Run pinned to one core.
#include <cstdio>
#include <cstring>
#include <thread>
#include <unistd.h>

#include "bench/automation/bench_stats.h"
#include "bench/automation/raw_socket.h"
#include "karvo/interfaces/class_ids.h"
#include "karvo/interfaces/co_cad_member.h"
#include "platform/automation/activation.h"
#include "platform/automation/tests/sandbox.h"
#include "platform/automation/wire.h"

namespace {

using automation::Writer;

// medianMicros runs 15 samples of 2000 operations each and divides each sample by 2000, giving
// microseconds per operation. Its median is index 7.
constexpr int kSamples = 15;
constexpr int kOps = 2000;

// Sizes of the four frames of the measured calls, made by the runtime's own writer.
struct FrameSizes {
  std::uint32_t setRequest, setReply, getRequest, getReply;
};

// The header fields are written as zeros because only the resulting byte counts are used. The echo
// floor then sends filler frames of exactly these sizes.
FrameSizes callFrameSizes(const std::u16string& name) {
  auto header = [](Writer& w) {
    // The comma operator runs the writes left to right, in frame order.
    w.u8(0), w.u8(0), w.u32(0), w.u64(0), w.guid(ICoCADMember::iid), w.u32(0);
  };
  auto replyHeader = [](Writer& w) { w.u8(0), w.u8(0), w.u32(0), w.i32(0); };
  Writer setRequest, setReply, getRequest, getReply;
  header(setRequest);
  setRequest.text(name.data(), name.size(), false);
  replyHeader(setReply);
  header(getRequest);
  replyHeader(getReply);
  getReply.text(name.data(), name.size(), false);
  return {static_cast<std::uint32_t>(setRequest.size()), static_cast<std::uint32_t>(setReply.size()),
          static_cast<std::uint32_t>(getRequest.size()), static_cast<std::uint32_t>(getReply.size())};
}

// Gives the echo server about one second to start listening: up to 5000 attempts, 200 µs apart.
// Returns -1 if it never does.
int connectTo(const std::string& path) {
  for (int attempt = 0; attempt < 5000; ++attempt) {
    if (const int fd = bench::tryConnect(path.c_str()); fd >= 0) return fd;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return -1;
}

// The filler frame's first 8 bytes are overwritten with the header that echo_server reads. The
// reply is read in a loop because read may return fewer bytes than asked; end of file or an error
// aborts.
void pingPong(int fd, std::uint32_t request, std::uint32_t reply, std::vector<char>& buffer) {
  buffer.assign(request, 'q');
  // For example, a 100-byte request carries length 96, the bytes after the length field. The
  // server reads the 8 header bytes and then 96 - 4 = 92 more, which is the whole frame.
  const std::uint32_t header[2] = {request - 4, reply};
  std::memcpy(buffer.data(), header, sizeof header);
  if (write(fd, buffer.data(), request) != static_cast<ssize_t>(request)) std::abort();
  std::size_t got = 0;
  buffer.resize(reply);
  while (got < reply) {
    const ssize_t n = read(fd, buffer.data() + got, reply - got);
    if (n <= 0) std::abort();
    got += static_cast<std::size_t>(n);
  }
}

}  // namespace

int main() {
  automation::testing::Sandbox sandbox;
  sandbox.registerCadObjects(60000);
  CoInitialize(nullptr);
  automation::ComPtr<ICoCADMember> member;
  // Activation happens once, before any timing, so only SetName and GetName are measured.
  if (FAILED(CoCreateInstance(karvo::CLSID_CoCADMember, nullptr, CLSCTX_LOCAL_SERVER, ICoCADMember::iid,
                              member.putVoid()))) {
    std::fprintf(stderr, "cannot activate the member server\n");
    return 1;
  }
  const std::u16string name(32, u'n');
  // The BSTR is built once outside the timed lambda; only the output string is made fresh on each
  // operation.
  const automation::Bstr text(name);
  const double call = bench::medianMicros(kSamples, kOps, [&] {
    automation::Bstr out;
    if (FAILED(member->SetName(text.get())) || FAILED(member->GetName(out.out()))) std::abort();
  });

  const FrameSizes sizes = callFrameSizes(name);
  const std::string socketPath = sandbox.dir() + "/echo.sock";
  automation::testing::Child echo({automation::testing::binary("bench_echo_server"), socketPath});
  const int fd = connectTo(socketPath);
  if (fd < 0) return 1;
  std::vector<char> buffer;
  const double floor = bench::medianMicros(kSamples, kOps, [&] {
    pingPong(fd, sizes.setRequest, sizes.setReply, buffer);
    pingPong(fd, sizes.getRequest, sizes.getReply, buffer);
  });
  close(fd);
  // Goal: one SetName and GetName pair may cost at most 1.5 times the raw ping-pong of the same
  // four frames.
  bench::report("call: SetName(32 chars) + GetName", call, "raw ping-pong, same bytes", floor, 1.5);
  // The member is released while COM is still initialized.
  member.reset();
  CoUninitialize();
  return 0;
}
