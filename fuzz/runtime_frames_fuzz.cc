// runtime_frames: the input is what a peer sends on one connection to a server, in the
// runtime's wire format. It reaches a real apartment that publishes the member,
// attribute-list and member-list classes, over a real connection, and is served as any
// peer's bytes are: cut into frames, decoded, and dispatched to class objects and to
// objects of each class. Since real object ids are random, a request whose object id is
// 1 to 6 is sent to the object of that number in the table below, which the harness
// creates on the same connection first. Properties: the apartment survives, lets go of
// everything the peer held once the connection ends, and serves the next peer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/scratch_directory.h"
#include "karvo/interfaces/class_ids.h"
#include "karvo/interfaces/co_attribute_list.h"
#include "karvo/interfaces/co_cad_member_list.h"
#include "karvo/interfaces/objects/co_attribute_list.h"
#include "karvo/interfaces/objects/co_cad_member.h"
#include "karvo/interfaces/objects/co_cad_member_list.h"
#include "platform/automation/activation.h"
#include "platform/automation/apartment.h"
#include "platform/automation/class_factory.h"
#include "platform/automation/runtime_settings.h"
#include "platform/automation/socket.h"
#include "platform/automation/tests/raw_peer.h"

namespace {

using automation::testing::Bytes;
using automation::testing::RawConnection;

// Where the object id sits in a frame's body: after version, kind and call id in a
// request, after version and kind in a release.
constexpr std::size_t kRequestOidOffset = 6;
constexpr std::size_t kReleaseOidOffset = 2;
constexpr int kRoundsToNoticeTheEnd = 100;

struct Served {
  CLSID clsid;
  IID iid;
};
// Object ids 1 to 6 of an input: for each class, its class object and then an object.
const Served kServed[] = {
    {karvo::CLSID_CoCADMember, ICoCADMember::iid},
    {karvo::CLSID_CoAttributeList, ICoAttributeList::iid},
    {karvo::CLSID_CoCADMemberList, ICoCADMemberList::iid},
};

class Server {
 public:
  Server() {
    setenv("AUTOMATION_RUNTIME_DIR", (scratch_.path() / "run").c_str(), 1);
    setenv("AUTOMATION_REGISTRY", (scratch_.path() / "registry").c_str(), 1);
    // Endpoints named in inputs are never there; nothing waits on them.
    setenv("AUTOMATION_CONNECT_TIMEOUT_MS", "1", 1);
    CoInitialize(nullptr);
    apartment_ = automation::Apartment::current();
    const automation::ClassFactory::Creator creators[] = {
        &automation::createObject<karvo::objects::CoCADMember>,
        &automation::createObject<karvo::objects::CoAttributeList>,
        &automation::createObject<karvo::objects::CoCADMemberList>,
    };
    for (std::size_t i = 0; i < std::size(kServed); ++i) {
      auto factory = automation::make<automation::ClassFactory>(creators[i]);
      DWORD cookie = 0;
      if (FAILED(CoRegisterClassObject(kServed[i].clsid, factory.get(), CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE,
                                       &cookie)))
        std::abort();
    }
    std::string dir;
    automation::runtimeDirectory(dir);
    link_ = automation::classLinkPath(dir, karvo::CLSID_CoCADMember);
  }

  // A new connection, served by this thread while it waits.
  RawConnection connect() {
    HRESULT hr;
    return RawConnection(automation::connectUnix(link_, hr), [this] { apartment_->pump(0); });
  }

  automation::Apartment& apartment() { return *apartment_; }

 private:
  fuzz::ScratchDirectory scratch_{"runtime_frames"};
  automation::Apartment* apartment_ = nullptr;
  std::string link_;
};

// The object id of a request or a release frame starting at `at`, if it has one: where it is.
std::optional<std::size_t> objectIdOffset(const Bytes& input, std::size_t at, std::uint32_t length) {
  const std::size_t body = at + automation::kFrameHeaderSize;
  if (length < 2 || body + 2 > input.size()) return std::nullopt;
  const auto kind = static_cast<automation::FrameKind>(input[body + 1]);
  const std::size_t offset = kind == automation::FrameKind::Request   ? kRequestOidOffset
                             : kind == automation::FrameKind::Release ? kReleaseOidOffset
                                                                      : 0;
  if (offset == 0 || length < offset + 8 || at + automation::kFrameHeaderSize + offset + 8 > input.size())
    return std::nullopt;
  return body + offset;
}

// Puts the real object ids in place of the numbers 1 to 6 in requests and releases.
void mapObjectIds(Bytes& input, const std::uint64_t (&oids)[2 * std::size(kServed)]) {
  for (std::size_t at = 0; at + automation::kFrameHeaderSize <= input.size();) {
    const std::uint32_t length = input[at] | (input[at + 1] << 8) | (input[at + 2] << 16) |
                                 (std::uint32_t{input[at + 3]} << 24);
    if (const auto oidAt = objectIdOffset(input, at, length)) {
      std::uint64_t oid = 0;
      for (int i = 0; i < 8; ++i) oid |= std::uint64_t{input[*oidAt + i]} << (8 * i);
      if (oid >= 1 && oid <= std::size(oids)) {
        oid = oids[oid - 1];
        for (int i = 0; i < 8; ++i) input[*oidAt + i] = static_cast<std::uint8_t>(oid >> (8 * i));
      }
    }
    if (length > input.size()) break;
    at += automation::kFrameHeaderSize + length;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Server server;
  {
    RawConnection peer = server.connect();
    FUZZ_CHECK(peer.fd() >= 0, "the server takes no connection");
    std::uint64_t oids[2 * std::size(kServed)] = {};
    for (std::size_t i = 0; i < std::size(kServed); ++i) {
      oids[2 * i + 1] = automation::testing::rawCreate(peer, kServed[i].clsid, kServed[i].iid, &oids[2 * i]);
      FUZZ_CHECK(oids[2 * i + 1] != 0, "the server made no object");
    }
    Bytes input(data, data + size);
    mapObjectIds(input, oids);
    if (peer.send(input)) {
      // Served until there is nothing left to do: the server and this peer share the
      // thread, so what was sent is all there, and every call it makes out ends in pump.
      Bytes reply;
      for (int quiet = 0; quiet < 2;) {
        const bool worked = server.apartment().pump(0);
        const bool open = peer.fill();
        while (peer.take(reply)) {
        }
        if (!open) break;  // the server dropped this peer
        quiet = worked ? 0 : quiet + 1;
      }
    }
  }
  // The server notices the closed connection and lets go of what the peer held.
  for (int i = 0; i < kRoundsToNoticeTheEnd && server.apartment().exports().size() > 0; ++i)
    server.apartment().pump(0);
  FUZZ_CHECK(server.apartment().exports().size() == 0, "objects held by a peer that left are still exported");
  return 0;
}
