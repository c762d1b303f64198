// The messages of the kit's protocol, declared once for both ends: each has a
// stable id, a request and a reply. Ids never change meaning; a new message
// takes a new id.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/toolkit/wire_format.h"

namespace toolkit::wire {

// Declares the request and reply payloads of the kit's protocol and binds each to a message id, so
// that the kit and the CAD process encode and decode the same structs. Each payload names its
// members in KT_WIRE_FIELDS; Empty writes out its fields() pair by hand, with no members, for
// messages that carry nothing. KT_MESSAGE pairs an id with a Request and a Reply type, with ids
// grouped in tens by area: session 1-2, directories 10-12, models 20-28, parameters 30-36,
// features 40-47, family tables 50-53, drawings 60-65. Hello stands apart, being sent unasked with
// no reply.
struct Empty {
  auto fields() const { return std::tie(); }
  auto fields() { return std::tie(); }
};

// A ProModelitem flattened for the wire: the kit's wireItem fills mdl from the owner's id, then
// the item type, then the item id, so a model's own item travels as (mdl, kItemModel, -1).
struct WireItem {
  std::uint32_t mdl = 0;
  std::int32_t type = 0;
  std::int32_t id = 0;
  KT_WIRE_FIELDS(mdl, type, id)
};

struct WireParam {
  WireItem owner;
  std::u16string name;
  KT_WIRE_FIELDS(owner, name)
};

// Every member travels whatever `type` is; only the member that `type` selects carries meaning,
// and the others go as the caller left them.
struct WireValue {
  std::int32_t type = 0;
  double real = 0;
  std::u16string text;
  std::int32_t integer = 0;
  bool yesNo = false;
  KT_WIRE_FIELDS(type, real, text, integer, yesNo)
};

struct WireFeature {
  std::uint32_t mdl = 0;
  std::int32_t feature = 0;
  KT_WIRE_FIELDS(mdl, feature)
};

struct MdlRef {
  std::uint32_t mdl = 0;
  KT_WIRE_FIELDS(mdl)
};

struct MdlAndName {
  std::uint32_t mdl = 0;
  std::u16string name;
  KT_WIRE_FIELDS(mdl, name)
};

struct NameAndType {
  std::u16string name;
  std::int32_t type = 0;
  KT_WIRE_FIELDS(name, type)
};

struct Text {
  std::u16string text;
  KT_WIRE_FIELDS(text)
};

struct Flag {
  bool value = false;
  KT_WIRE_FIELDS(value)
};

struct Number {
  std::int32_t value = 0;
  KT_WIRE_FIELDS(value)
};

// A page of a list: the items from `first` on, at most `max`.
struct PageOfModel {
  std::uint32_t mdl = 0;
  std::uint32_t first = 0;
  std::uint32_t max = 0;
  KT_WIRE_FIELDS(mdl, first, max)
};

struct PageOfItem {
  WireItem owner;
  std::uint32_t first = 0;
  std::uint32_t max = 0;
  KT_WIRE_FIELDS(owner, first, max)
};

struct NamePage {
  std::vector<std::u16string> names;
  // Lets the kit stop once it holds `total` items; a page with no items also ends the list,
  // whatever total says.
  std::uint32_t total = 0;  // items in the whole list
  KT_WIRE_FIELDS(names, total)
};

struct IdPage {
  std::vector<std::int32_t> ids;
  std::uint32_t total = 0;
  KT_WIRE_FIELDS(ids, total)
};

// Sent by the CAD process once, unasked, when it is ready.
struct Hello {
  // Id 0 is kept out of Requests, so the uniqueness check below does not cover it, and no request
  // uses 0. The kit accepts only this id as the first frame after the link.
  static constexpr MessageId kId = 0;
  struct Request {
    // The CAD process's own id as it reports it; the kit keeps it for cadProcessId, apart from the
    // id of the launched child that it kills and reaps.
    std::uint32_t processId = 0;
    KT_WIRE_FIELDS(processId)
  };
};

// Each message becomes a struct holding only its id and its two payload types, so a call site
// names one type and gets all three; undefined again after the last message.
#define KT_MESSAGE(Name, Id, RequestType, ReplyType) \
  struct Name {                                      \
    static constexpr MessageId kId = Id;             \
    using Request = RequestType;                     \
    using Reply = ReplyType;                         \
  }

KT_MESSAGE(Ping, 1, Empty, Empty);
// The CAD process answers, then ends.
KT_MESSAGE(Terminate, 2, Empty, Empty);

KT_MESSAGE(DirectoryChange, 10, Text, Empty);
KT_MESSAGE(DirectoryCurrentGet, 11, Empty, Text);
KT_MESSAGE(CurrentWorkspaceGet, 12, Empty, Text);

KT_MESSAGE(MdlInit, 20, NameAndType, MdlRef);
KT_MESSAGE(MdlRetrieve, 21, NameAndType, MdlRef);
struct MdldataReply {
  std::u16string name;
  std::u16string type;
  std::u16string path;
  std::u16string device;
  std::int32_t version = 0;
  KT_WIRE_FIELDS(name, type, path, device, version)
};
KT_MESSAGE(MdldataGet, 22, MdlRef, MdldataReply);
KT_MESSAGE(MdlErase, 23, MdlRef, Empty);
KT_MESSAGE(MdlEraseAll, 24, MdlRef, Empty);
KT_MESSAGE(MdlSave, 25, MdlRef, Empty);
struct BackupRequest {
  std::uint32_t mdl = 0;
  std::u16string directory;
  KT_WIRE_FIELDS(mdl, directory)
};
KT_MESSAGE(MdlBackup, 26, BackupRequest, Empty);
KT_MESSAGE(MdlModifVerify, 27, MdlRef, Flag);
struct MatrixReply {
  // A 4x4 matrix row by row: the kit puts values[i] at row i / 4, column i % 4, so values[6] lands
  // at row 1, column 2.
  std::array<double, 16> values{};
  KT_WIRE_FIELDS(values)
};
KT_MESSAGE(ViewMatrixGet, 28, MdlRef, MatrixReply);

KT_MESSAGE(ParameterInit, 30, WireParam, Empty);
struct ValueReply {
  WireValue value;
  KT_WIRE_FIELDS(value)
};
KT_MESSAGE(ParameterValueGet, 31, WireParam, ValueReply);
KT_MESSAGE(ParameterList, 32, PageOfItem, NamePage);
struct ParamWithValue {
  WireParam param;
  WireValue value;
  KT_WIRE_FIELDS(param, value)
};
KT_MESSAGE(ParameterCreate, 33, ParamWithValue, Empty);
KT_MESSAGE(ParameterValueSet, 34, ParamWithValue, Empty);
KT_MESSAGE(ParameterDesignationAdd, 35, WireParam, Empty);
KT_MESSAGE(ParameterDesignationVerify, 36, WireParam, Flag);

KT_MESSAGE(FeatureList, 40, PageOfModel, IdPage);
KT_MESSAGE(FeatureTypeGet, 41, WireFeature, Number);
KT_MESSAGE(FeatureStatusGet, 42, WireFeature, Number);
KT_MESSAGE(AsmcompMdlGet, 43, WireFeature, MdlRef);
KT_MESSAGE(AsmcompMdlNameGet, 44, WireFeature, NameAndType);
KT_MESSAGE(AsmcompIsPlaced, 45, WireFeature, Flag);
struct ExternParentsRequest {
  WireFeature feature;
  std::int32_t referenceType = 0;
  KT_WIRE_FIELDS(feature, referenceType)
};
struct ExternParentsReply {
  // One count per parent reference; the kit builds the references from these counts and asks for
  // each one's model with ExtRefMdlGet by parent and index.
  std::vector<std::int32_t> refsPerParent;
  KT_WIRE_FIELDS(refsPerParent)
};
KT_MESSAGE(FeatureExternParentsGet, 46, ExternParentsRequest, ExternParentsReply);
struct ExtRefRequest {
  WireFeature feature;
  std::int32_t parent = 0;
  std::int32_t index = 0;
  KT_WIRE_FIELDS(feature, parent, index)
};
KT_MESSAGE(ExtRefMdlGet, 47, ExtRefRequest, MdlRef);

KT_MESSAGE(SolidFamtableCheck, 50, MdlRef, Empty);
KT_MESSAGE(FamtableInstanceList, 51, PageOfModel, NamePage);
KT_MESSAGE(FaminstanceInit, 52, MdlAndName, Empty);
KT_MESSAGE(FaminstanceRetrieve, 53, MdlAndName, MdlRef);

struct ModelList {
  std::vector<std::uint32_t> mdls;
  KT_WIRE_FIELDS(mdls)
};
KT_MESSAGE(DrawingModelsGet, 60, MdlRef, ModelList);
KT_MESSAGE(DrawingSheetCount, 61, MdlRef, Number);
KT_MESSAGE(DrawingCurrentSheetGet, 62, MdlRef, Number);
struct SheetRequest {
  std::uint32_t mdl = 0;
  std::int32_t sheet = 0;
  KT_WIRE_FIELDS(mdl, sheet)
};
KT_MESSAGE(DrawingCurrentSheetSet, 63, SheetRequest, Empty);
KT_MESSAGE(DrawingFormatNameGet, 64, MdlRef, Text);
KT_MESSAGE(MfgAssemGet, 65, MdlRef, MdlRef);

#undef KT_MESSAGE

// Every request the CAD process serves, for its dispatcher.
template <class... Messages>
struct MessageList {
  // Compares every pair of ids once; with ids {1, 10, 1} the pair at positions 0 and 2 matches and
  // the static_assert below stops the build. Only messages named in Requests are checked.
  static constexpr bool uniqueIds() {
    constexpr MessageId ids[] = {Messages::kId...};
    for (std::size_t i = 0; i < sizeof...(Messages); ++i)
      for (std::size_t j = i + 1; j < sizeof...(Messages); ++j)
        if (ids[i] == ids[j]) return false;
    return true;
  }
};

using Requests =
    MessageList<Ping, Terminate, DirectoryChange, DirectoryCurrentGet, CurrentWorkspaceGet, MdlInit,
                MdlRetrieve, MdldataGet, MdlErase, MdlEraseAll, MdlSave, MdlBackup, MdlModifVerify,
                ViewMatrixGet, ParameterInit, ParameterValueGet, ParameterList, ParameterCreate,
                ParameterValueSet, ParameterDesignationAdd, ParameterDesignationVerify, FeatureList,
                FeatureTypeGet, FeatureStatusGet, AsmcompMdlGet, AsmcompMdlNameGet, AsmcompIsPlaced,
                FeatureExternParentsGet, ExtRefMdlGet, SolidFamtableCheck, FamtableInstanceList,
                FaminstanceInit, FaminstanceRetrieve, DrawingModelsGet, DrawingSheetCount,
                DrawingCurrentSheetGet, DrawingCurrentSheetSet, DrawingFormatNameGet, MfgAssemGet>;
static_assert(Requests::uniqueIds(), "two messages share an id");

}  // namespace toolkit::wire
