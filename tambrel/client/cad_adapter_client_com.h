// CADAdapterClientCOM: the adapter client over the generic CAD adapter server, with the
// member, attribute-list and member-list objects of their outside servers.
#pragma once

#include <memory>
#include <string_view>

#include "common/cad_link.h"
#include "karvo/interfaces/co_attribute_list.h"
#include "karvo/interfaces/co_cad_member.h"
#include "karvo/interfaces/co_cad_member_list.h"
#include "karvo/interfaces/generic_cad_adapter.h"
#include "platform/automation/unknown.h"
#include "tambrel/client/adapter_setup.h"
#include "tambrel/client/cad_adapter_client.h"

namespace tambrel::client {

// The longest document number SplitDocumentNumber looks at; the rest is ignored.
inline constexpr std::size_t kMaxDocumentNumberLength = 8191;

// The generic adapter lives in its own server process. When a call finds that process
// gone (the call fails with RPC_E_DISCONNECTED or RPC_S_SERVER_UNAVAILABLE), that call
// fails as any refused call does and the adapter counts as lost; the next call that
// needs the adapter first creates a new one and hands it what the run had set up
// (loadpoint, start files, the CAD systems started; see AdapterSetup), then makes its
// own call. A re-activation that fails fails that call, and the next call tries again.
class CADAdapterClientCOM : public CADAdapterClient {
 public:
  // Creates the outside objects. Each operation stores one new reference in `*object`
  // (which must be empty) and returns S_OK, or a failure HRESULT. The default creates
  // them from their local servers; tests derive fakes from it.
  class COMFactory {
   public:
    COMFactory() = default;
    COMFactory(const COMFactory&) = delete;
    COMFactory& operator=(const COMFactory&) = delete;
    virtual ~COMFactory() = default;

    virtual HRESULT CreateMemberList(ICoCADMemberList** object);
    virtual HRESULT CreateAdapter(IGenericCADAdapter** object);
    virtual HRESULT CreateMember(ICoCADMember** object);
    virtual HRESULT CreateAttributeList(ICoAttributeList** object);
  };

  // Connects to the generic CAD adapter server. REQUIRES: the caller's apartment is
  // entered. Throws ConstructionError when the adapter cannot be created.
  CADAdapterClientCOM();
  // The same with the given factory; a null factory throws ConstructionError.
  explicit CADAdapterClientCOM(std::unique_ptr<COMFactory> factory);
  CADAdapterClientCOM(const CADAdapterClientCOM&) = delete;
  CADAdapterClientCOM& operator=(const CADAdapterClientCOM&) = delete;
  ~CADAdapterClientCOM() override;

  bool InitCADSystem(std::int32_t cadSystemId) override;
  bool InitCADSystems() override;
  void OpenMember(const common::CadMember& member) override;
  std::unique_ptr<common::CadMember> TryOpen(OptionalText fileName, bool& openFailed, ClientError& error) override;
  std::unique_ptr<common::CadMember> Open(OptionalText fileName) override;
  void SetLoadPoint(OptionalText loadPoint) override;
  void GetAttributes(OptionalText fileName, std::vector<common::CadAttribute>& attributes) override;
  void GetChildren(common::CadMember* parent, std::vector<common::CadMember>& children) override;
  void Close(const common::CadMember* member) override;
  void SetStartFile(std::int32_t cadSystemId, OptionalText startFile) override;
  void SetStartFiles(const StartFiles& startFiles) override;
  void Restart() override;
  void Exit() override;
  void Erase(const common::CadMember& member) override;
  void DesignateParameter(const common::CadMember& member, OptionalText name) override;
  void Save(const common::CadMember* member) override;
  void CreateAttribute(const common::CadMember* member, OptionalText name) override;
  void SetAttribute(const common::CadMember* member, OptionalText name, OptionalText value) override;

  // A new record from a member object, always with a Generic; null when a getter fails
  // or `object` is null. Never throws.
  virtual std::unique_ptr<common::CadMember> MemberFromCOM(ICoCADMember* object);
  // A new member object holding `member`'s fields in `object`; `object` is left empty when
  // creation or a setter fails. Never throws.
  virtual void MemberToCOM(const common::CadMember& member, automation::ComPtr<ICoCADMember>& object);
  // Sets the link's KeyPrefix and ChildKey from the parts of `documentNumber` around its
  // first ':'. Never throws.
  virtual void SplitDocumentNumber(common::CadLink& link, std::string_view documentNumber);

 private:
  // Calls the adapter, re-activating a lost one first; E_POINTER when the adapter slot is
  // empty, the re-activation's failure when that fails. An answer saying the server has
  // gone loses the adapter.
  template <class Call>
  HRESULT callAdapter(Call call);
  // A new adapter from the factory, given the recorded setup; the adapter is no longer
  // lost on success.
  HRESULT reactivate();
  // False when the factory left the adapter slot empty (a lost adapter still counts).
  bool hasAdapter() const { return adapter_ || lost_; }
  std::unique_ptr<common::CadMember> open(OptionalText fileName, bool* openFailed, ClientError* error);

  std::unique_ptr<COMFactory> factory_;
  automation::ComPtr<IGenericCADAdapter> adapter_;  // empty while lost
  bool lost_ = false;
  AdapterSetup setup_;
};

}  // namespace tambrel::client
