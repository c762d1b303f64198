/*
 * Serves the kit's wire protocol by turning each request frame into a Session call. run first
 * sends a Hello with the process id, then reads frames one at a time. dispatch finds the message
 * in w::Requests whose id the frame names, and serveOne decodes the payload, calls the Handlers
 * overload chosen by the message's tag type, and encodes the status with the reply. The loop ends
 * when the connection closes, when a frame or request is malformed, or after a Terminate has been
 * answered. waitForHangup only drains the connection until the kit closes it.
 */
#include "peers/xtop/request_server.h"

#include <vector>

#include "common/text.h"
#include "platform/system/process.h"
#include "platform/toolkit/frame_channel.h"
#include "platform/toolkit/messages.h"

namespace xtop {
namespace {

namespace w = toolkit::wire;
using common::toNarrow;
using common::toUtf16;

// This is the size of the buffer that waitForHangup reads into and then drops.
constexpr std::size_t kHangupSinkSize = 4096;

// The page size asked for is capped at kVisitPageSize. Asking for 10 gives 10, asking for more
// than the cap gives the cap, and asking for 0 gives an empty page.
std::size_t pageLimit(std::uint32_t asked) { return std::min<std::size_t>(asked, toolkit::kVisitPageSize); }

// Text is converted between UTF-16 on the wire and narrow strings in the session. The type, real,
// integer and yes/no fields pass through unchanged.
ParameterValue valueFrom(const w::WireValue& v) {
  return ParameterValue{v.type, v.real, toNarrow(v.text), v.integer, v.yesNo};
}

w::WireValue wireFrom(const ParameterValue& v) {
  return w::WireValue{v.type, v.real, toUtf16(v.text), v.integer, v.yesNo};
}

ItemRef itemFrom(const w::WireItem& item) { return ItemRef{item.mdl, item.type, item.id}; }

// Converts each name to UTF-16, keeping the order, so a page of names goes out in the session's
// order.
std::vector<std::u16string> wideAll(const std::vector<std::string>& texts) {
  std::vector<std::u16string> out;
  out.reserve(texts.size());
  for (const auto& t : texts) out.push_back(toUtf16(t));
  return out;
}

// One handler per message: turns the request into a session call and fills the reply.
class Handlers {
 public:
  // Holds the session by reference only, so one Session serves every request of the connection.
  explicit Handlers(Session& s) : s_(s) {}

  // The overload is chosen by the message tag in the first parameter. Every message in w::Requests
  // needs an overload taking its Request and Reply types, or the handlers call in serveOne does
  // not compile.
  Status operator()(w::Ping, const w::Empty&, w::Empty&) { return s_.ping(); }
  Status operator()(w::Terminate, const w::Empty&, w::Empty&) { return s_.terminate(); }

  Status operator()(w::DirectoryChange, const w::Text& q, w::Empty&) {
    return s_.changeDirectory(toNarrow(q.text));
  }
  Status operator()(w::DirectoryCurrentGet, const w::Empty&, w::Text& r) {
    return text(r, &Session::currentDirectory);
  }
  Status operator()(w::CurrentWorkspaceGet, const w::Empty&, w::Text& r) {
    return text(r, &Session::currentWorkspace);
  }

  Status operator()(w::MdlInit, const w::NameAndType& q, w::MdlRef& r) {
    return s_.init(toNarrow(q.name), q.type, r.mdl);
  }
  Status operator()(w::MdlRetrieve, const w::NameAndType& q, w::MdlRef& r) {
    return s_.retrieve(toNarrow(q.name), q.type, r.mdl);
  }
  // The reply is filled even when the call fails, but serveOne encodes it only when the status is
  // kOk.
  Status operator()(w::MdldataGet, const w::MdlRef& q, w::MdldataReply& r) {
    ModelData d;
    Status st = s_.modelData(q.mdl, d);
    r = w::MdldataReply{toUtf16(d.name), toUtf16(d.type), toUtf16(d.path), toUtf16(d.device), d.version};
    return st;
  }
  Status operator()(w::MdlErase, const w::MdlRef& q, w::Empty&) { return s_.erase(q.mdl); }
  Status operator()(w::MdlEraseAll, const w::MdlRef& q, w::Empty&) { return s_.eraseAll(q.mdl); }
  Status operator()(w::MdlSave, const w::MdlRef& q, w::Empty&) { return s_.save(q.mdl); }
  Status operator()(w::MdlBackup, const w::BackupRequest& q, w::Empty&) {
    return s_.backup(q.mdl, toNarrow(q.directory));
  }
  Status operator()(w::MdlModifVerify, const w::MdlRef& q, w::Flag& r) { return s_.modified(q.mdl, r.value); }
  Status operator()(w::ViewMatrixGet, const w::MdlRef& q, w::MatrixReply& r) {
    return s_.viewMatrix(q.mdl, r.values);
  }

  Status operator()(w::ParameterInit, const w::WireParam& q, w::Empty&) {
    return s_.parameterFind(itemFrom(q.owner), toNarrow(q.name));
  }
  Status operator()(w::ParameterValueGet, const w::WireParam& q, w::ValueReply& r) {
    ParameterValue v;
    Status st = s_.parameterValue(itemFrom(q.owner), toNarrow(q.name), v);
    r.value = wireFrom(v);
    return st;
  }
  // names holds only the requested page, while total counts every parameter of the owner. This
  // lets the kit ask for later pages by moving first.
  Status operator()(w::ParameterList, const w::PageOfItem& q, w::NamePage& r) {
    std::vector<std::string> names;
    std::size_t total = 0;
    Status st = s_.parameterNames(itemFrom(q.owner), q.first, pageLimit(q.max), names, total);
    r.names = wideAll(names);
    // The total is narrowed to the 32-bit field of the wire reply.
    r.total = static_cast<std::uint32_t>(total);
    return st;
  }
  Status operator()(w::ParameterCreate, const w::ParamWithValue& q, w::Empty&) {
    return s_.parameterCreate(itemFrom(q.param.owner), toNarrow(q.param.name), valueFrom(q.value));
  }
  Status operator()(w::ParameterValueSet, const w::ParamWithValue& q, w::Empty&) {
    return s_.parameterSet(itemFrom(q.param.owner), toNarrow(q.param.name), valueFrom(q.value));
  }
  Status operator()(w::ParameterDesignationAdd, const w::WireParam& q, w::Empty&) {
    return s_.parameterDesignate(itemFrom(q.owner), toNarrow(q.name));
  }
  Status operator()(w::ParameterDesignationVerify, const w::WireParam& q, w::Flag& r) {
    return s_.parameterDesignated(itemFrom(q.owner), toNarrow(q.name), r.value);
  }

  Status operator()(w::FeatureList, const w::PageOfModel& q, w::IdPage& r) {
    std::vector<int> ids;
    std::size_t total = 0;
    Status st = s_.featureIds(q.mdl, q.first, pageLimit(q.max), ids, total);
    r.ids.assign(ids.begin(), ids.end());
    r.total = static_cast<std::uint32_t>(total);
    return st;
  }
  Status operator()(w::FeatureTypeGet, const w::WireFeature& q, w::Number& r) {
    return s_.featureType(q.mdl, q.feature, r.value);
  }
  Status operator()(w::FeatureStatusGet, const w::WireFeature& q, w::Number& r) {
    return s_.featureStatus(q.mdl, q.feature, r.value);
  }
  Status operator()(w::AsmcompMdlGet, const w::WireFeature& q, w::MdlRef& r) {
    return s_.componentModel(q.mdl, q.feature, r.mdl);
  }
  // The child's kind is turned back into the kit's type code so the reply matches what MdlInit and
  // MdlRetrieve take.
  Status operator()(w::AsmcompMdlNameGet, const w::WireFeature& q, w::NameAndType& r) {
    ModelKey key;
    Status st = s_.componentName(q.mdl, q.feature, key);
    r.name = toUtf16(key.name);
    r.type = infoOf(key.kind).kitType;
    return st;
  }
  Status operator()(w::AsmcompIsPlaced, const w::WireFeature& q, w::Flag& r) {
    return s_.componentPlaced(q.mdl, q.feature, r.value);
  }
  // The feature is addressed through q.feature. The session reports one count per external parent,
  // and the counts are copied into the reply.
  Status operator()(w::FeatureExternParentsGet, const w::ExternParentsRequest& q, w::ExternParentsReply& r) {
    std::vector<int> refs;
    Status st = s_.externParents(q.feature.mdl, q.feature.feature, q.referenceType, refs);
    r.refsPerParent.assign(refs.begin(), refs.end());
    return st;
  }
  Status operator()(w::ExtRefMdlGet, const w::ExtRefRequest& q, w::MdlRef& r) {
    return s_.extRefModel(q.feature.mdl, q.feature.feature, q.parent, q.index, r.mdl);
  }

  Status operator()(w::SolidFamtableCheck, const w::MdlRef& q, w::Empty&) { return s_.famtableCheck(q.mdl); }
  Status operator()(w::FamtableInstanceList, const w::PageOfModel& q, w::NamePage& r) {
    std::vector<std::string> names;
    std::size_t total = 0;
    Status st = s_.instanceNames(q.mdl, q.first, pageLimit(q.max), names, total);
    r.names = wideAll(names);
    r.total = static_cast<std::uint32_t>(total);
    return st;
  }
  Status operator()(w::FaminstanceInit, const w::MdlAndName& q, w::Empty&) {
    return s_.instanceFind(q.mdl, toNarrow(q.name));
  }
  Status operator()(w::FaminstanceRetrieve, const w::MdlAndName& q, w::MdlRef& r) {
    return s_.instanceRetrieve(q.mdl, toNarrow(q.name), r.mdl);
  }

  Status operator()(w::DrawingModelsGet, const w::MdlRef& q, w::ModelList& r) {
    return s_.drawingModels(q.mdl, r.mdls);
  }
  Status operator()(w::DrawingSheetCount, const w::MdlRef& q, w::Number& r) {
    return s_.sheetCount(q.mdl, r.value);
  }
  Status operator()(w::DrawingCurrentSheetGet, const w::MdlRef& q, w::Number& r) {
    return s_.currentSheet(q.mdl, r.value);
  }
  Status operator()(w::DrawingCurrentSheetSet, const w::SheetRequest& q, w::Empty&) {
    return s_.setCurrentSheet(q.mdl, q.sheet);
  }
  Status operator()(w::DrawingFormatNameGet, const w::MdlRef& q, w::Text& r) {
    std::string name;
    Status st = s_.formatName(q.mdl, name);
    r.text = toUtf16(name);
    return st;
  }
  Status operator()(w::MfgAssemGet, const w::MdlRef& q, w::MdlRef& r) {
    return s_.manufacturingAssembly(q.mdl, r.mdl);
  }

 private:
  // Shares the code of the two getters that return a single text: the getter is passed as a
  // pointer to a Session member.
  Status text(w::Text& reply, Status (Session::*get)(std::string&)) {
    std::string value;
    Status st = (s_.*get)(value);
    reply.text = toUtf16(value);
    return st;
  }

  Session& s_;
};

// Decodes the request of message M, runs its handler and builds the reply.
// False for a payload that is not exactly a request of M.
template <class M>
bool serveOne(std::string_view payload, Handlers& handlers, std::string& reply) {
  // The request is decoded into a default-constructed value. complete() demands that exactly the
  // whole payload was read, so a trailing stray byte makes the frame malformed.
  typename M::Request request;
  w::Reader reader(payload);
  w::decode(reader, request);
  if (!reader.complete()) return false;
  typename M::Reply answer;
  Status status = handlers(M{}, request, answer);
  // Every reply starts with the message's own id followed by the status as int32. The answer
  // follows only on kOk, so a failed call carries its status alone.
  w::Writer writer(M::kId);
  w::encode(writer, static_cast<std::int32_t>(status));
  if (status == toolkit::kOk) w::encode(writer, answer);
  // reply is overwritten for every frame, so run can reuse one string.
  reply = writer.finish();
  return true;
}

template <class... Ms>
bool dispatch(w::MessageList<Ms...>, const w::Frame& frame, Handlers& handlers, std::string& reply) {
  bool served = false;
  // Stops at the message the frame names; served tells whether it was answered.
  const auto tryOne = [&]<class M>(M) {
    if (frame.id != M::kId) return false;
    served = serveOne<M>(frame.payload, handlers, reply);
    return true;
  };
  (void)(tryOne(Ms{}) || ...);
  return served;
}

}  // namespace

int RequestServer::run() {
  w::FrameChannel channel(kit_);
  // The Hello carries this process's id. If it cannot be written, the process exits with 1 before
  // serving anything.
  w::Writer hello(w::Hello::kId);
  w::encode(hello, w::Hello::Request{static_cast<std::uint32_t>(ktsys::currentProcessId())});
  if (!channel.write(hello.finish())) return 1;

  Handlers handlers(session_);
  std::string reply;
  for (;;) {
    w::Frame frame;
    switch (channel.read(frame)) {
      case w::ReadStatus::kFrame:
        break;
      // A malformed frame ends the process with 1. Every other non-frame status is treated as the
      // kit having closed the connection, which ends it with 0.
      case w::ReadStatus::kMalformed:
        log_.error("malformed frame from the kit; closing the connection");
        return 1;
      default:
        log_.info("the kit closed the connection; ending");
        return 0;
    }
    // Both an unknown message id and a payload that does not decode exactly end the connection
    // with 1.
    if (!dispatch(w::Requests{}, frame, handlers, reply)) {
      log_.error("malformed request " + std::to_string(frame.id) + " from the kit; closing the connection");
      return 1;
    }
    // A reply that cannot be written means the kit is gone, so the process ends normally with 0.
    if (!channel.write(reply)) return 0;
    // This check comes after the reply is written, so the kit always gets the Terminate answer.
    // The process ends even when the session refused the Terminate.
    if (frame.id == w::Terminate::kId) {
      log_.info("ended on request");
      return 0;
    }
  }
}

void RequestServer::waitForHangup(toolkit::Connection& kit) {
  // Whatever the kit still sends is read and dropped, so that it never blocks
  // on a full connection.
  std::vector<char> sink(kHangupSinkSize);
  std::size_t received = 0;
  // The loop ends on the first receive result other than kData, such as the connection being
  // closed. How much was received is ignored.
  while (kit.receive(sink.data(), sink.size(), received, std::nullopt) == toolkit::ReceiveStatus::kData) {
  }
}

}  // namespace xtop
