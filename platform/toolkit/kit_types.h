// Types, statuses and limits of the CAD toolkit layer. Handles are small values
// that stay meaningful only within the CAD session that issued them.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace toolkit {

// Result of every kit function: 0 for success, a negative value for failure.
using Status = int;

inline constexpr Status kOk = 0;
inline constexpr Status kGeneralError = -1;   // the CAD process failed or refused the operation
inline constexpr Status kBadInputs = -2;      // an argument is invalid (null handle, bad name, ...)
inline constexpr Status kNotFound = -3;       // no such model, file, parameter, instance, ...
inline constexpr Status kAlreadyExists = -4;  // the item to create exists already
inline constexpr Status kContinue = -5;       // from a visit filter: skip this item
inline constexpr Status kBadContext = -6;     // the operation does not apply to this item
inline constexpr Status kTextTooLong = -7;    // a text beyond its limit below
inline constexpr Status kInvalidFile = -8;   // a model file that cannot be read (the CAD process reports why)
inline constexpr Status kCommError = -11;    // no connection to the CAD process (lost, or never made)
inline constexpr Status kStartFailed = -12;  // the CAD process could not be started or did not answer
inline constexpr Status kNoMessageExecutable = -13;  // PRO_COMM_MSG_EXE names no existing file

// Limits of texts handed to the kit, in UTF-16 code units.
inline constexpr std::size_t kMaxNameLength = 31;   // model, parameter and instance names
inline constexpr std::size_t kMaxLineLength = 79;   // a text parameter value
inline constexpr std::size_t kMaxPathLength = 259;  // a path built by ProPathCreate

// Items a visit fetches per round trip.
inline constexpr std::size_t kVisitPageSize = 4096;

// Model type codes.
using ProMdlType = int;
inline constexpr ProMdlType kMdlAssembly = 1;
inline constexpr ProMdlType kMdlPart = 2;
inline constexpr ProMdlType kMdlDrawing = 4;
inline constexpr ProMdlType kMdlSection = 11;
inline constexpr ProMdlType kMdlLayout = 19;
inline constexpr ProMdlType kMdlFormat = 33;
inline constexpr ProMdlType kMdlManufacturing = 37;
inline constexpr ProMdlType kMdlReport = 105;
inline constexpr ProMdlType kMdlMarkup = 116;
inline constexpr ProMdlType kMdlDiagram = 121;

// Parameter value types.
inline constexpr int kParamReal = 50;
inline constexpr int kParamText = 51;
inline constexpr int kParamInteger = 52;
inline constexpr int kParamYesNo = 53;

// Feature types and states the kit's callers rely on.
inline constexpr int kFeatureComponent = 1000;
inline constexpr int kFeatureExternalRef = 935;
inline constexpr int kFeatureActive = 0;
inline constexpr int kFeatureSuppressed = 5;
inline constexpr int kFeatureFailed = 6;  // failed regeneration

// External reference type asked for by ProFeatureExternParentsGet: every
// external reference of the feature.
inline constexpr int kExtRefAll = 100;

// Model item types.
inline constexpr int kItemModel = 1;
inline constexpr int kItemFeature = 2;

// A model in the CAD session. 0 is no model. The value fits 32 bits so that
// callers may keep it as a plain number.
struct ProMdl {
  std::uint32_t id = 0;

  explicit operator bool() const { return id != 0; }
  bool operator==(const ProMdl&) const = default;
};

// An item of a model: the model itself (kItemModel, id -1) or a feature.
struct ProModelitem {
  ProMdl owner;
  int id = 0;
  int type = 0;
  bool operator==(const ProModelitem&) const = default;
};

// A parameter, named within the item that owns it.
struct ProParameter {
  ProModelitem owner;
  std::u16string name;
};

// A feature of a part or assembly; a component is a feature of type
// kFeatureComponent.
struct ProFeature {
  ProMdl owner;
  int id = 0;
  bool operator==(const ProFeature&) const = default;
};
using ProAsmcomp = ProFeature;

// One external reference of a feature.
struct ProExtRef {
  ProFeature feature;
  int parent = 0;  // index of the parent reference it belongs to
  int index = 0;   // index within that parent reference
};

// One parent reference of a feature with the references it holds.
struct ProExtParent {
  std::vector<ProExtRef> refs;
};

struct ProFamtable {
  ProMdl owner;
};

// An instance of a family table, named within the table of its generic.
struct ProFaminstance {
  ProMdl generic;
  std::u16string name;
};

// What the CAD session knows of a model.
struct ProMdldata {
  std::u16string name;    // model name, no extension ("BRACKET")
  std::u16string type;    // type text ("PRT", "ASM", "DRW", ...)
  std::u16string path;    // directory of the model file, ending in the platform's separator
  std::u16string device;  // empty: this platform has no devices
  int version = 0;        // version of the file in session; 0 while a workspace is active
};

// A parameter value; `type` says which member carries it.
struct ProParamvalue {
  int type = 0;  // kParamReal, kParamText, kParamInteger or kParamYesNo
  double real = 0.0;
  std::u16string text;
  int integer = 0;
  bool yesNo = false;
};

using ProMatrix = std::array<std::array<double, 4>, 4>;

// Visit callbacks. A filter answers kOk to pass an item to the action,
// kContinue to skip it, anything else to stop the visit with that status. An
// action answers kOk to go on; anything else stops the visit, which then
// returns that status. An empty filter passes every item.
template <class Item>
using VisitFilter = std::function<Status(const Item&)>;
template <class Item>
using VisitAction = std::function<Status(const Item&)>;

// How to start the CAD process, beyond its command line.
struct ProStartOptions {
  // Working directory of the CAD process (its first current directory, where
  // its std.out and std.err start; they follow the current directory when it
  // changes); empty keeps the caller's.
  std::string workingDirectory;
  // How long the start waits for the CAD process to answer.
  std::chrono::milliseconds readyTimeout{30000};
};

}  // namespace toolkit
