// CADAdapterClient: what the batch tool asks of the generic CAD adapter, one operation per
// model action. Every operation throws its ClientError subclass on failure (see
// client_error.h); the client stays usable after any error.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "common/cad_attribute.h"
#include "common/cad_member.h"
#include "tambrel/client/client_error.h"

namespace tambrel::client {

// A text that may be absent. Absent crosses to the adapter as a null BSTR, which differs
// from an empty one; a plain string or literal converts to a present text.
using OptionalText = std::optional<std::string_view>;

// The ten start files of SetStartFiles, indexed 0 to 9.
inline constexpr std::size_t kStartFileCount = 10;
using StartFiles = std::array<OptionalText, kStartFileCount>;

// Declared in slot order; the order is part of the contract. Members passed by pointer
// may be null (absent); results and appended records belong to the caller.
class CADAdapterClient {
 public:
  virtual ~CADAdapterClient() = default;

  // False, and nothing called, when no adapter is connected.
  virtual bool InitCADSystem(std::int32_t cadSystemId) = 0;
  virtual bool InitCADSystems() = 0;
  virtual void OpenMember(const common::CadMember& member) = 0;
  // As Open, but a refusal of the adapter sets `openFailed`, puts its message into
  // `error` and still returns the member built from the member object.
  virtual std::unique_ptr<common::CadMember> TryOpen(OptionalText fileName, bool& openFailed,
                                                     ClientError& error) = 0;
  virtual std::unique_ptr<common::CadMember> Open(OptionalText fileName) = 0;
  virtual void SetLoadPoint(OptionalText loadPoint) = 0;
  // Appends the file's attributes to `attributes`.
  virtual void GetAttributes(OptionalText fileName, std::vector<common::CadAttribute>& attributes) = 0;
  // Appends one member per run of children with the same document number to `children`,
  // one link per child to the parent's Links, and updates the parent from the adapter.
  virtual void GetChildren(common::CadMember* parent, std::vector<common::CadMember>& children) = 0;
  virtual void Close(const common::CadMember* member) = 0;
  virtual void SetStartFile(std::int32_t cadSystemId, OptionalText startFile) = 0;
  virtual void SetStartFiles(const StartFiles& startFiles) = 0;
  virtual void Restart() = 0;
  virtual void Exit() = 0;
  virtual void Erase(const common::CadMember& member) = 0;
  virtual void DesignateParameter(const common::CadMember& member, OptionalText name) = 0;
  virtual void Save(const common::CadMember* member) = 0;
  virtual void CreateAttribute(const common::CadMember* member, OptionalText name) = 0;
  virtual void SetAttribute(const common::CadMember* member, OptionalText name, OptionalText value) = 0;
};

}  // namespace tambrel::client
