// The generic CAD adapter object: serves CAD system 7 through its specific adapter
// (SpecificAdapterLink), turning each generic operation into its specific counterpart.
// Other CAD-system ids are refused (E_INVALIDARG); the unused slots answer E_NOTIMPL.
#pragma once

#include <atomic>
#include <cstddef>

#include "karvo/interfaces/generic_cad_adapter.h"
#include "peers/genericcad/adapter_factory.h"
#include "peers/genericcad/adapter_link.h"
#include "platform/automation/object.h"

namespace genericcad {

// The one CAD system this adapter serves.
inline constexpr LONG kProEngineerCadSystem = 7;

class GenericCADAdapter final : public automation::Implements<IGenericCADAdapter> {
 public:
  // REQUIRES: factory outlives the object.
  explicit GenericCADAdapter(SpecificAdapterFactory& factory) : link_(factory) { ++live_; }
  ~GenericCADAdapter() override { --live_; }

  // How many adapter objects this process holds: the server lingers while any is alive.
  static std::size_t liveCount() { return live_; }

  // Succeeds doing nothing: CAD system 7 starts with InitCADSystem.
  HRESULT InitCADSystems() override;
  // Starts a new specific adapter (SpecificAdapterLink::start).
  HRESULT InitCADSystem(LONG cadsystem) override;
  // Kept for the starts to come (SpecificAdapterLink::setLoadPoint).
  HRESULT SetLoadPoint(BSTR loadpoint) override;
  // Kept for the starts to come, and handed to a running adapter at once
  // (SpecificAdapterLink::setStartFile).
  HRESULT SetStartFile(LONG cadsystem, BSTR startfile) override;
  // Ends the specific adapter's process (SpecificAdapterLink::exit).
  HRESULT Exit() override;

  // Forwarded to the specific adapter's counterpart, whose answer they give. The file
  // name of Close and Erase is not passed on: the specific adapter works on its current
  // member.
  HRESULT Open(BSTR filename, ICoCADMember* file_info) override;
  HRESULT Close(BSTR filename) override;
  HRESULT GetAttributes(BSTR filename, ICoAttributeList* attributes) override;
  HRESULT Restart() override;
  HRESULT OpenMember(ICoCADMember* file) override;
  HRESULT GetMemberChildren(ICoCADMember* parent, ICoCADMemberList* children) override;
  HRESULT Erase(BSTR filename) override;
  HRESULT DesignateParameter(ICoCADMember* member, BSTR parameter_name) override;
  HRESULT Save(ICoCADMember* member) override;
  HRESULT CreateParameter(ICoCADMember* member, BSTR name) override;
  HRESULT SetParameterValue(ICoCADMember* member, BSTR name, BSTR value) override;

  // The unused slots: E_NOTIMPL.
  HRESULT Reserved13() override { return E_NOTIMPL; }
  HRESULT Reserved15() override { return E_NOTIMPL; }
  HRESULT Reserved16() override { return E_NOTIMPL; }
  HRESULT Reserved18() override { return E_NOTIMPL; }
  HRESULT Reserved19() override { return E_NOTIMPL; }
  HRESULT Reserved20() override { return E_NOTIMPL; }

 private:
  static inline std::atomic<std::size_t> live_{0};
  SpecificAdapterLink link_;
};

}  // namespace genericcad
