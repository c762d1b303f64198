// The kit over its own protocol to a CAD process that the start operation
// launches with a link to it (kit_link.h, launch_contract.h).
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/system/path_separator.h"
#include "platform/system/process.h"
#include "platform/toolkit/frame_channel.h"
#include "platform/toolkit/kit_link.h"
#include "platform/toolkit/launch_contract.h"
#include "platform/toolkit/messages.h"
#include "platform/toolkit/toolkit.h"

namespace toolkit {
namespace {

namespace w = wire;
using Clock = std::chrono::steady_clock;

// How long the end operation lets the CAD process end on its own before it
// is killed.
constexpr std::chrono::milliseconds kEndGrace{3000};
// Implements the kit over its own protocol: ProSessionStart launches the CAD process through a
// KitLink, waits for its Hello and keeps the connection with a FrameChannel over it. Most other
// functions go through call, which under mutex_ writes one request frame and reads the reply frame
// with the same id: a status, then the reply struct on success. A broken connection or bad reply
// drops the connection but keeps child_, so the next start or ProSessionEnd still kills and reaps
// the process. Visits fetch whole lists before running callbacks, with no lock held. kExitPoll
// paces the end operation's checks for exit.
constexpr std::chrono::milliseconds kExitPoll{5};

// The only type texts ProPathCreate accepts, compared exactly: u"prt" is rejected even though the
// path is written with it in lower case.
constexpr std::u16string_view kTypeTexts[] = {u"PRT", u"ASM", u"DRW", u"FRM", u"MFG",
                                              u"LAY", u"SEC", u"DGM", u"REP", u"MRK"};

// Lowers A-Z only; every other code unit, digits, '_' and any non-ASCII letter, is kept as it is,
// so u"Bracket_1" gives u"bracket_1".
std::u16string lowerAscii(std::u16string_view text) {
  std::u16string out(text);
  for (auto& c : out)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return out;
}

// Length in UTF-16 code units, 1 to kMaxNameLength: 31 passes, 32 and the empty name fail, and a
// character outside the basic plane counts twice.
bool nameFits(std::u16string_view name) { return !name.empty() && name.size() <= kMaxNameLength; }

// The four type codes are consecutive, so one range check covers them: 54 gives kBadInputs. Only a
// text value's length is checked, 80 units giving kTextTooLong; the members `type` does not select
// are sent unchecked.
Status checkValue(const ProParamvalue& value) {
  if (value.type < kParamReal || value.type > kParamYesNo) return kBadInputs;
  if (value.type == kParamText && value.text.size() > kMaxLineLength) return kTextTooLong;
  return kOk;
}

w::WireItem wireItem(const ProModelitem& item) { return w::WireItem{item.owner.id, item.type, item.id}; }
w::WireParam wireParam(const ProParameter& p) { return w::WireParam{wireItem(p.owner), p.name}; }
w::WireFeature wireFeature(const ProFeature& f) { return w::WireFeature{f.owner.id, f.id}; }
w::WireValue wireValue(const ProParamvalue& v) {
  return w::WireValue{v.type, v.real, v.text, v.integer, v.yesNo};
}

// Runs filter and action over collected items, as every visit does.
template <class Item>
Status visitItems(const std::vector<Item>& items, const VisitFilter<Item>& filter,
                  const VisitAction<Item>& action) {
  // A filter's kContinue skips the item; any other non-zero answer from the filter or the action
  // ends the visit and is returned as it is, so an action answering kContinue stops the visit too.
  for (const auto& item : items) {
    if (filter) {
      Status f = filter(item);
      if (f == kContinue) continue;
      if (f != kOk) return f;
    }
    if (Status a = action(item)) return a;
  }
  return kOk;
}

// Holds at most one session at a time; mutex_ guards connection_, channel_ and child_, while
// cadPid_ and requests_ are atomic so they can be read without waiting for a call in progress.
class ProcessToolkitImpl final : public ProcessToolkit {
 public:
  ProcessToolkitImpl() : processes_(ktsys::ProcessControl::platform()) {}
  ~ProcessToolkitImpl() override { ProSessionEnd(); }

  int cadProcessId() const override { return cadPid_.load(); }
  // Counted before each write, so requests that failed to go out, Pings and the Terminate of the
  // end operation count too.
  std::uint64_t requestCount() const override { return requests_.load(); }

  // --- Session ---------------------------------------------------------------

  Status ProSessionStart(std::string_view command, const ProStartOptions& options) override {
    // Held through the whole start, up to readyTimeout, so a call from another thread waits until
    // the session is made or has failed.
    std::lock_guard lock(mutex_);
    // A child with a live connection is a running session: kBadContext. A child whose connection
    // was lost is ended and reaped before the new start.
    if (child_ != 0) {
      if (connection_) return kBadContext;
      endLocked();  // the previous session was lost: clean it up first
    }
    const char* messageExe = std::getenv(kMessageExecutableVariable);
    std::error_code ec;
    // Checked before anything is launched; the error_code overload reports a missing path or a
    // directory as false instead of throwing, both giving kNoMessageExecutable.
    if (messageExe == nullptr || !std::filesystem::is_regular_file(messageExe, ec))
      return kNoMessageExecutable;
    std::vector<std::string> words = ktsys::splitCommandLine(command);
    if (words.empty()) return kBadInputs;

    ktsys::SystemError error;
    std::unique_ptr<KitLink> link = openKitLink(error);
    if (!link) return kStartFailed;
    ktsys::LaunchRequest request;
    request.program = words[0];
    request.arguments.assign(words.begin() + 1, words.end());
    request.workingDirectory = options.workingDirectory;
    request.ownProcessGroup = true;
    ktsys::ProcessId child = 0;
    // A SystemError reads true when it holds an error; on this return the link is destroyed,
    // giving up what it holds.
    if (link->launch(processes_, std::move(request), child)) return kStartFailed;

    // The process is ready when its Hello arrives; it may also end, or never
    // answer, which the deadline bounds.
    const auto deadline = Clock::now() + options.readyTimeout;
    // The callback ends the wait soon after the child stops running instead of at the deadline; on
    // POSIX accept returns at once, and silence shows at the read below.
    std::unique_ptr<Connection> connection =
        link->accept(deadline, [&] { return processes_.isRunning(child); });
    link.reset();  // nobody else may connect from here on
    w::Hello::Request hello;
    bool ready = false;
    if (connection) {
      auto channel = std::make_unique<w::FrameChannel>(*connection);
      w::Frame frame;
      // The read shares the same deadline, so readyTimeout bounds accept and Hello together; a
      // first frame with any other id fails the start.
      if (channel->read(frame, deadline) == w::ReadStatus::kFrame && frame.id == w::Hello::kId) {
        w::Reader reader(frame.payload);
        w::decode(reader, hello);
        ready = reader.complete();
      }
      if (ready) {
        connection_ = std::move(connection);
        channel_ = std::move(channel);
      }
    }
    // Nothing of the attempt remains: the connection closes, the group is killed, the child is
    // reaped, and child_ is still 0, so no session exists.
    if (!ready) {
      connection.reset();
      processes_.killGroup(child);
      processes_.reap(child, true);
      return kStartFailed;
    }
    // child_ and cadPid_ are set only once the Hello is in, so a failed start leaves nothing for
    // ProSessionEnd to end.
    child_ = child;
    cadPid_ = static_cast<int>(hello.processId);
    return kOk;
  }

  Status ProSessionStatusGet() override {
    w::Empty none;
    // kOk while the CAD process answers; when the round trip itself fails, the connection is
    // dropped and this and every later call give kCommError until a new start.
    return call<w::Ping>(none, none);
  }

  // kOk only when the CAD process answered Terminate; when there is a child, its group is killed
  // and it is reaped either way.
  Status ProSessionEnd() override {
    std::lock_guard lock(mutex_);
    return endLocked();
  }

  // --- Directories and workspace ------------------------------------------------

  Status ProDirectoryChange(std::u16string_view path) override {
    w::Empty reply;
    return call<w::DirectoryChange>(w::Text{std::u16string(path)}, reply);
  }

  Status ProDirectoryCurrentGet(std::u16string& path) override { return text<w::DirectoryCurrentGet>(path); }
  Status ProCurrentWorkspaceGet(std::u16string& name) override { return text<w::CurrentWorkspaceGet>(name); }

  // --- Models -------------------------------------------------------------------

  Status ProMdlInit(std::u16string_view name, ProMdlType type, ProMdl& mdl) override {
    return byName<w::MdlInit>(name, type, mdl);
  }

  Status ProMdlRetrieve(std::u16string_view name, ProMdlType type, ProMdl& mdl) override {
    return byName<w::MdlRetrieve>(name, type, mdl);
  }

  Status ProMdldataGet(ProMdl mdl, ProMdldata& data) override {
    w::MdldataReply r;
    Status s = call<w::MdldataGet>(w::MdlRef{mdl.id}, r);
    // As in every getter here, the output is written only on kOk; on failure the caller's data
    // keeps its old contents.
    if (s == kOk) data = ProMdldata{r.name, r.type, r.path, r.device, r.version};
    return s;
  }

  // Built locally, without a request: directory u"work/", name u"Bracket", type u"PRT" and version
  // 3 give u"work/bracket.prt.3"; version 0 leaves out the suffix, and an empty directory gives
  // the file name alone.
  Status ProPathCreate(std::u16string_view directory, std::u16string_view name, std::u16string_view typeText,
                       int version, std::u16string& path) override {
    // The name's length is not held to kMaxNameLength here; only the whole path's length is
    // checked, after it is built.
    if (std::find(std::begin(kTypeTexts), std::end(kTypeTexts), typeText) == std::end(kTypeTexts) ||
        name.empty() || version < 0)
      return kBadInputs;
    std::u16string result(directory);
    // Either separator may end a directory the caller built; the one added is the platform's.
    if (!result.empty() && result.back() != u'/' && result.back() != char16_t(ktsys::kPathSeparator))
      result += char16_t(ktsys::kPathSeparator);
    result += lowerAscii(name) + u"." + lowerAscii(typeText);
    if (version > 0) {
      std::string digits = std::to_string(version);
      result += u".";
      result.append(digits.begin(), digits.end());
    }
    if (result.size() > kMaxPathLength) return kTextTooLong;
    path = std::move(result);
    return kOk;
  }

  Status ProMdlToModelitem(ProMdl mdl, ProModelitem& item) override {
    if (!mdl) return kBadInputs;
    // Made locally: the model is only checked to be non-zero, not to exist in the CAD session.
    item = ProModelitem{mdl, -1, kItemModel};
    return kOk;
  }

  Status ProMdlErase(ProMdl mdl) override { return onModel<w::MdlErase>(mdl); }
  Status ProMdlEraseAll(ProMdl mdl) override { return onModel<w::MdlEraseAll>(mdl); }
  Status ProMdlSave(ProMdl mdl) override { return onModel<w::MdlSave>(mdl); }

  Status ProMdlBackup(ProMdl mdl, const ProMdldata& data) override {
    w::Empty reply;
    // Only data.path is sent, as the directory to back up into; the other ProMdldata members are
    // not used.
    return call<w::MdlBackup>(w::BackupRequest{mdl.id, data.path}, reply);
  }

  Status ProMdlModifVerify(ProMdl mdl, bool& modified) override {
    return flag<w::MdlModifVerify>(w::MdlRef{mdl.id}, modified);
  }

  Status ProViewMatrixGet(ProMdl mdl, ProMatrix& matrix) override {
    w::MatrixReply r;
    Status s = call<w::ViewMatrixGet>(w::MdlRef{mdl.id}, r);
    if (s == kOk)
      for (std::size_t i = 0; i < 16; ++i) matrix[i / 4][i % 4] = r.values[i];
    return s;
  }

  // --- Parameters ---------------------------------------------------------------

  Status ProParameterInit(const ProModelitem& owner, std::u16string_view name, ProParameter& param) override {
    if (!nameFits(name)) return kBadInputs;
    ProParameter found{owner, std::u16string(name)};
    w::Empty reply;
    // param is written only after the CAD process confirms the parameter.
    Status s = call<w::ParameterInit>(wireParam(found), reply);
    if (s == kOk) param = std::move(found);
    return s;
  }

  Status ProParameterValueGet(const ProParameter& param, ProParamvalue& value) override {
    w::ValueReply r;
    Status s = call<w::ParameterValueGet>(wireParam(param), r);
    if (s == kOk)
      value = ProParamvalue{r.value.type, r.value.real, r.value.text, r.value.integer, r.value.yesNo};
    return s;
  }

  Status ProParameterVisit(const ProModelitem& owner, const VisitFilter<ProParameter>& filter,
                           const VisitAction<ProParameter>& action) override {
    // A null action fails before any request; the whole list is then fetched before the first
    // callback, so callbacks may call the kit again without waiting on the lock.
    if (!action) return kBadInputs;
    std::vector<std::u16string> names;
    if (Status s = collect<w::ParameterList>(w::PageOfItem{wireItem(owner), 0, 0}, names)) return s;
    std::vector<ProParameter> params;
    params.reserve(names.size());
    for (auto& n : names) params.push_back(ProParameter{owner, std::move(n)});
    return visitItems(params, filter, action);
  }

  Status ProParameterCreate(const ProModelitem& owner, std::u16string_view name, const ProParamvalue& value,
                            ProParameter& param) override {
    if (!nameFits(name)) return kBadInputs;
    if (Status s = checkValue(value)) return s;
    ProParameter created{owner, std::u16string(name)};
    w::Empty reply;
    Status s = call<w::ParameterCreate>(w::ParamWithValue{wireParam(created), wireValue(value)}, reply);
    if (s == kOk) param = std::move(created);
    return s;
  }

  Status ProParameterValueSet(const ProParameter& param, const ProParamvalue& value) override {
    if (Status s = checkValue(value)) return s;
    w::Empty reply;
    return call<w::ParameterValueSet>(w::ParamWithValue{wireParam(param), wireValue(value)}, reply);
  }

  Status ProParameterDesignationAdd(const ProParameter& param) override {
    w::Empty reply;
    return call<w::ParameterDesignationAdd>(wireParam(param), reply);
  }

  Status ProParameterDesignationVerify(const ProParameter& param, bool& designated) override {
    return flag<w::ParameterDesignationVerify>(wireParam(param), designated);
  }

  // --- Features and components ----------------------------------------------------

  Status ProSolidFeatVisit(ProMdl solid, const VisitFilter<ProFeature>& filter,
                           const VisitAction<ProFeature>& action) override {
    if (!action) return kBadInputs;
    std::vector<std::int32_t> ids;
    if (Status s = collect<w::FeatureList>(w::PageOfModel{solid.id, 0, 0}, ids)) return s;
    std::vector<ProFeature> features;
    features.reserve(ids.size());
    for (int id : ids) features.push_back(ProFeature{solid, id});
    return visitItems(features, filter, action);
  }

  Status ProFeatureTypeGet(const ProFeature& feature, int& type) override {
    return number<w::FeatureTypeGet>(wireFeature(feature), type);
  }

  Status ProFeatureStatusGet(const ProFeature& feature, int& status) override {
    return number<w::FeatureStatusGet>(wireFeature(feature), status);
  }

  Status ProAsmcompMdlGet(const ProAsmcomp& component, ProMdl& mdl) override {
    return model<w::AsmcompMdlGet>(wireFeature(component), mdl);
  }

  Status ProAsmcompMdlNameGet(const ProAsmcomp& component, ProMdlType& type, std::u16string& name) override {
    w::NameAndType r;
    Status s = call<w::AsmcompMdlNameGet>(wireFeature(component), r);
    if (s == kOk) {
      type = r.type;
      name = std::move(r.name);
    }
    return s;
  }

  Status ProAsmcompIsPlaced(const ProAsmcomp& component, bool& placed) override {
    return flag<w::AsmcompIsPlaced>(wireFeature(component), placed);
  }

  Status ProFeatureExternParentsGet(const ProFeature& feature, int referenceType,
                                    std::vector<ProExtParent>& parents) override {
    w::ExternParentsReply r;
    Status s =
        call<w::FeatureExternParentsGet>(w::ExternParentsRequest{wireFeature(feature), referenceType}, r);
    // parents is cleared only after a successful reply. With refsPerParent {2, 0, 1} it gets three
    // parents, holding references (0, 0) and (0, 1), none, and (2, 0); a negative count gives an
    // empty parent.
    if (s != kOk) return s;
    parents.clear();
    for (std::size_t p = 0; p < r.refsPerParent.size(); ++p) {
      ProExtParent parent;
      for (int i = 0; i < r.refsPerParent[p]; ++i)
        parent.refs.push_back(ProExtRef{feature, static_cast<int>(p), i});
      parents.push_back(std::move(parent));
    }
    return kOk;
  }

  Status ProExtRefMdlGet(const ProExtRef& ref, ProMdl& mdl) override {
    return model<w::ExtRefMdlGet>(w::ExtRefRequest{wireFeature(ref.feature), ref.parent, ref.index}, mdl);
  }

  // --- Family tables -------------------------------------------------------------------

  Status ProFamtableInit(ProMdl mdl, ProFamtable& table) override {
    if (!mdl) return kBadInputs;
    table = ProFamtable{mdl};
    return kOk;
  }

  Status ProSolidFamtableCheck(ProMdl mdl) override { return onModel<w::SolidFamtableCheck>(mdl); }

  Status ProFamtableInstanceVisit(const ProFamtable& table, const VisitFilter<ProFaminstance>& filter,
                                  const VisitAction<ProFaminstance>& action) override {
    if (!action) return kBadInputs;
    std::vector<std::u16string> names;
    if (Status s = collect<w::FamtableInstanceList>(w::PageOfModel{table.owner.id, 0, 0}, names)) return s;
    std::vector<ProFaminstance> instances;
    instances.reserve(names.size());
    for (auto& n : names) instances.push_back(ProFaminstance{table.owner, std::move(n)});
    return visitItems(instances, filter, action);
  }

  Status ProFaminstanceInit(std::u16string_view name, const ProFamtable& table,
                            ProFaminstance& instance) override {
    if (!nameFits(name)) return kBadInputs;
    w::Empty reply;
    Status s = call<w::FaminstanceInit>(w::MdlAndName{table.owner.id, std::u16string(name)}, reply);
    if (s == kOk) instance = ProFaminstance{table.owner, std::u16string(name)};
    return s;
  }

  Status ProFaminstanceRetrieve(const ProFaminstance& instance, ProMdl& mdl) override {
    return model<w::FaminstanceRetrieve>(w::MdlAndName{instance.generic.id, instance.name}, mdl);
  }

  // --- Drawings and manufacturing models --------------------------------------------------

  Status prodrw_get_drawing_models(ProMdl drawing, std::vector<ProMdl>& models) override {
    w::ModelList r;
    Status s = call<w::DrawingModelsGet>(w::MdlRef{drawing.id}, r);
    if (s == kOk) {
      models.clear();
      for (auto id : r.mdls) models.push_back(ProMdl{id});
    }
    return s;
  }

  Status prodrw_number_sheets(ProMdl drawing, int& count) override {
    return number<w::DrawingSheetCount>(w::MdlRef{drawing.id}, count);
  }

  Status prodrw_get_current_sheet(ProMdl drawing, int& sheet) override {
    return number<w::DrawingCurrentSheetGet>(w::MdlRef{drawing.id}, sheet);
  }

  Status prodrw_set_current_sheet(ProMdl drawing, int sheet) override {
    w::Empty reply;
    return call<w::DrawingCurrentSheetSet>(w::SheetRequest{drawing.id, sheet}, reply);
  }

  Status prodb_get_dwg_fmt_name(ProMdl drawing, std::u16string& name) override {
    w::Text r;
    Status s = call<w::DrawingFormatNameGet>(w::MdlRef{drawing.id}, r);
    if (s == kOk) name = std::move(r.text);
    return s;
  }

  Status ProMfgAssemGet(ProMdl mfg, ProMdl& assembly) override {
    return model<w::MfgAssemGet>(w::MdlRef{mfg.id}, assembly);
  }

 private:
  // One request and its reply. Any failure of the connection, or a reply that
  // is not the answer to the request, loses the session.
  template <class M>
  Status call(const typename M::Request& request, typename M::Reply& reply) {
    // Held for the whole round trip, so requests from several threads go out one at a time and
    // each reads its own reply.
    std::lock_guard lock(mutex_);
    if (!connection_) return kCommError;
    w::Writer writer(M::kId);
    w::encode(writer, request);
    ++requests_;
    if (!channel_->write(writer.finish())) return lose();
    w::Frame frame;
    // A reply with another id means the two ends no longer agree on the stream, so the connection
    // is dropped instead of read further.
    if (channel_->read(frame) != w::ReadStatus::kFrame || frame.id != M::kId) return lose();
    w::Reader reader(frame.payload);
    std::int32_t status = 0;
    w::decode(reader, status);
    // Status -3 with nothing after it returns kNotFound and keeps the session; a failure status
    // with extra bytes, or kCommError sent by the CAD process, drops the connection.
    if (status == kOk) {
      // Decoded into a fresh reply, so the caller's reply changes only when the whole payload
      // decodes.
      typename M::Reply answer;
      w::decode(reader, answer);
      if (!reader.complete()) return lose();
      reply = std::move(answer);
    } else if (!reader.complete() || status == kCommError) {
      return lose();
    }
    return status;
  }

  Status lose() {
    // channel_ goes first, as it was built over *connection_; child_ is kept, so the process stays
    // until the next start or end.
    channel_.reset();
    connection_.reset();
    return kCommError;
  }

  // Fetches a whole list page by page.
  template <class M, class Request, class Item>
  Status collect(Request request, std::vector<Item>& items) {
    // Each page is its own call, with the lock released between them. With total 5000, the first
    // page gives 4096 items from 0 and the second 904 from 4096, after which 5000 reaches total;
    // an empty page ends the loop even short of total. On failure, items keeps the pages fetched
    // so far.
    items.clear();
    for (;;) {
      request.first = static_cast<std::uint32_t>(items.size());
      request.max = static_cast<std::uint32_t>(kVisitPageSize);
      typename M::Reply page;
      if (Status s = call<M>(request, page)) return s;
      auto& got = pageItems(page);
      items.insert(items.end(), std::make_move_iterator(got.begin()), std::make_move_iterator(got.end()));
      if (got.empty() || items.size() >= page.total) return kOk;
    }
  }
  static std::vector<std::u16string>& pageItems(w::NamePage& page) { return page.names; }
  static std::vector<std::int32_t>& pageItems(w::IdPage& page) { return page.ids; }

  Status endLocked() {
    // The caller holds mutex_. With no child there is nothing to end: kCommError.
    if (child_ == 0) return kCommError;
    Status result = kCommError;
    auto deadline = Clock::now() + kEndGrace;
    if (connection_) {
      w::Writer writer(w::Terminate::kId);
      ++requests_;
      w::Frame frame;
      if (channel_->write(writer.finish()) && channel_->read(frame, deadline) == w::ReadStatus::kFrame &&
          frame.id == w::Terminate::kId) {
        // The frames after the reply are read and dropped until the process closes its end or the
        // deadline passes, all within the same kEndGrace.
        result = kOk;
        // The process closes its end as it exits.
        while (channel_->read(frame, deadline) == w::ReadStatus::kFrame) {
        }
      }
      lose();
    }
    // A process that answered gets the rest of the grace time to exit; the
    // group is killed in any case so that nothing it started stays behind.
    while (result == kOk && processes_.isRunning(child_) && Clock::now() < deadline)
      std::this_thread::sleep_for(kExitPoll);
    // A process that answers at once and exits 1 s later is polled every kExitPoll until then; the
    // group is killed at once when Terminate was not answered.
    processes_.killGroup(child_);
    processes_.reap(child_, true);
    child_ = 0;
    cadPid_ = 0;
    return result;
  }

  template <class M>
  Status text(std::u16string& out) {
    w::Text r;
    Status s = call<M>(w::Empty{}, r);
    if (s == kOk) out = std::move(r.text);
    return s;
  }

  template <class M>
  Status byName(std::u16string_view name, ProMdlType type, ProMdl& mdl) {
    if (!nameFits(name)) return kBadInputs;
    return model<M>(w::NameAndType{std::u16string(name), type}, mdl);
  }

  template <class M>
  Status model(const typename M::Request& request, ProMdl& mdl) {
    w::MdlRef r;
    Status s = call<M>(request, r);
    if (s == kOk) mdl = ProMdl{r.mdl};
    return s;
  }

  template <class M>
  Status onModel(ProMdl mdl) {
    if (!mdl) return kBadInputs;
    w::Empty reply;
    return call<M>(w::MdlRef{mdl.id}, reply);
  }

  template <class M>
  Status flag(const typename M::Request& request, bool& out) {
    w::Flag r;
    Status s = call<M>(request, r);
    if (s == kOk) out = r.value;
    return s;
  }

  template <class M>
  Status number(const typename M::Request& request, int& out) {
    w::Number r;
    Status s = call<M>(request, r);
    if (s == kOk) out = r.value;
    return s;
  }

  ktsys::ProcessControl& processes_;
  // Not recursive: the functions that hold it, ProSessionStart and ProSessionEnd, never go through
  // call, which locks it again.
  std::mutex mutex_;
  std::unique_ptr<Connection> connection_;    // null when none or lost
  std::unique_ptr<w::FrameChannel> channel_;  // frames over connection_
  ktsys::ProcessId child_ = 0;                // the launched process, leader of its group; 0 when none
  std::atomic<int> cadPid_{0};
  std::atomic<std::uint64_t> requests_{0};
};

}  // namespace

std::unique_ptr<ProcessToolkit> makeProcessToolkit() { return std::make_unique<ProcessToolkitImpl>(); }

}  // namespace toolkit
