// Fakes for the adapter client's tests, all in this process: a recording generic CAD
// adapter, a member object that records the order of its calls, an attribute list that
// refuses, and a factory handing out these or the real member and list objects.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/text.h"
#include "karvo/interfaces/generic_cad_adapter.h"
#include "karvo/interfaces/objects/co_attribute_list.h"
#include "karvo/interfaces/objects/co_cad_member.h"
#include "karvo/interfaces/objects/co_cad_member_list.h"
#include "platform/automation/object.h"
#include "tambrel/client/cad_adapter_client_com.h"

namespace tambrel::client::testing {

// The text of a BSTR, "(null)" for a null one, so that tests tell the two apart.
inline std::string textOf(BSTR value) {
  return value ? common::toNarrow(automation::textOf(value)) : "(null)";
}

inline automation::Bstr bstr(const std::optional<std::string>& text) {
  return text ? automation::Bstr(common::toUtf16(*text)) : automation::Bstr();
}

// What a member object of the adapter holds; absent texts stay null.
struct MemberFields {
  std::optional<std::string> cadSystem = "proe", name, fileName, docNr, partNr, familyType, action, linkType;
  LONG type = 0, isRoot = 0, reference = 0, quantity = 0, genericRef = 0, genericType = 0, isSuppressed = 0,
       handle = 0, isPlaced = 0, isRegenerable = 1;
};

inline void fill(ICoCADMember* m, const MemberFields& s) {
  m->SetCADSystem(bstr(s.cadSystem).get());
  m->SetName(bstr(s.name).get());
  m->SetFilename(bstr(s.fileName).get());
  m->SetDocNR(bstr(s.docNr).get());
  m->SetPartNR(bstr(s.partNr).get());
  m->SetFamilyType(bstr(s.familyType).get());
  m->SetAction(bstr(s.action).get());
  m->SetLinkType(bstr(s.linkType).get());
  m->SetType(s.type);
  m->SetIsRoot(s.isRoot);
  m->SetReference(s.reference);
  m->SetQuantity(s.quantity);
  m->SetGenericRef(s.genericRef);
  m->SetGenericType(s.genericType);
  m->SetIsSuppressed(s.isSuppressed);
  m->SetHandle(s.handle);
  m->SetIsPlaced(s.isPlaced);
  m->SetIsRegenerable(s.isRegenerable);
}

// Forwards every call to a real member object after recording its name; the call named
// `failAt` is refused with E_FAIL instead.
class RecordingMember final : public automation::Implements<ICoCADMember> {
 public:
  explicit RecordingMember(std::vector<std::string>* log, std::string failAt = {})
      : log_(log), failAt_(std::move(failAt)), inner_(automation::make<karvo::objects::CoCADMember>()) {}
  ICoCADMember* inner() const { return inner_.get(); }

#define TAMBREL_TEST_FORWARD(number, method, help, ...)                                 \
  HRESULT method(AUTOMATION_EACH(AUTOMATION_PARAM_DECL, __VA_ARGS__)) override {         \
    log_->push_back(#method);                                                            \
    if (failAt_ == #method) return E_FAIL;                                               \
    return inner_->method(AUTOMATION_EACH(AUTOMATION_PARAM_ARG, __VA_ARGS__));           \
  }
  KARVO_ICOCADMEMBER_METHODS(TAMBREL_TEST_FORWARD)
#undef TAMBREL_TEST_FORWARD

 private:
  std::vector<std::string>* log_;
  std::string failAt_;
  automation::ComPtr<karvo::objects::CoCADMember> inner_;
};

// An attribute list that reports `size` entries and refuses to name any.
class RefusingAttributeList final : public automation::Implements<ICoAttributeList> {
 public:
  explicit RefusingAttributeList(LONG size, HRESULT sizeResult = S_OK) : size_(size), sizeResult_(sizeResult) {}
  HRESULT Size(LONG* size) override {
    *size = size_;
    return sizeResult_;
  }
  HRESULT GetNameAt(LONG, BSTR*) override { return E_INVALIDARG; }
  HRESULT GetValueAt(LONG, BSTR*, LONG*) override { return E_INVALIDARG; }
  HRESULT Append(BSTR, BSTR, LONG) override { return E_NOTIMPL; }

 private:
  LONG size_;
  HRESULT sizeResult_;
};

// Records each call with its arguments; an operation named in `refuse` returns the given
// HRESULT and a call in `refuseCalls` E_FAIL (after their effects). Open fills the member from `opened`; GetMemberChildren appends
// `children` and sets the parent from `parentAfter` when given; GetAttributes appends
// `attributes`.
class FakeAdapter final : public automation::Implements<IGenericCADAdapter> {
 public:
  struct Attribute {
    std::string name, value;
    LONG type;
  };
  std::vector<std::string> calls;
  std::map<std::string, HRESULT> refuse;
  std::set<std::string> refuseCalls;  // exact call texts to refuse with E_FAIL
  MemberFields opened;
  std::vector<MemberFields> children;
  std::optional<MemberFields> parentAfter;
  std::vector<Attribute> attributes;

  HRESULT InitCADSystems() override { return record("InitCADSystems", "InitCADSystems"); }
  HRESULT InitCADSystem(LONG id) override { return record("InitCADSystem", "InitCADSystem " + std::to_string(id)); }
  HRESULT Open(BSTR f, ICoCADMember* m) override {
    fill(m, opened);
    return record("Open", "Open " + textOf(f));
  }
  HRESULT Close(BSTR f) override { return record("Close", "Close " + textOf(f)); }
  HRESULT GetAttributes(BSTR f, ICoAttributeList* list) override {
    for (const Attribute& a : attributes)
      list->Append(bstr(a.name).get(), bstr(a.value).get(), a.type);
    return record("GetAttributes", "GetAttributes " + textOf(f));
  }
  HRESULT Exit() override { return record("Exit", "Exit"); }
  HRESULT Reserved13() override { return record("Reserved13", "Reserved13"); }
  HRESULT Restart() override { return record("Restart", "Restart"); }
  HRESULT Reserved15() override { return record("Reserved15", "Reserved15"); }
  HRESULT Reserved16() override { return record("Reserved16", "Reserved16"); }
  HRESULT SetLoadPoint(BSTR l) override { return record("SetLoadPoint", "SetLoadPoint " + textOf(l)); }
  HRESULT Reserved18() override { return record("Reserved18", "Reserved18"); }
  HRESULT Reserved19() override { return record("Reserved19", "Reserved19"); }
  HRESULT Reserved20() override { return record("Reserved20", "Reserved20"); }
  HRESULT SetStartFile(LONG id, BSTR s) override {
    return record("SetStartFile", "SetStartFile " + std::to_string(id) + " " + textOf(s));
  }
  HRESULT OpenMember(ICoCADMember* m) override { return record("OpenMember", "OpenMember " + fileOf(m)); }
  HRESULT GetMemberChildren(ICoCADMember* parent, ICoCADMemberList* list) override {
    std::string call = "GetMemberChildren " + fileOf(parent);  // as it arrived
    for (const MemberFields& child : children) {
      auto member = automation::make<karvo::objects::CoCADMember>();
      fill(member.get(), child);
      list->Add(member.get());
    }
    if (parentAfter) fill(parent, *parentAfter);
    return record("GetMemberChildren", std::move(call));
  }
  HRESULT Erase(BSTR f) override { return record("Erase", "Erase " + textOf(f)); }
  HRESULT DesignateParameter(ICoCADMember* m, BSTR n) override {
    return record("DesignateParameter", "DesignateParameter " + fileOf(m) + " " + textOf(n));
  }
  HRESULT Save(ICoCADMember* m) override { return record("Save", "Save " + fileOf(m)); }
  HRESULT CreateParameter(ICoCADMember* m, BSTR n) override {
    return record("CreateParameter", "CreateParameter " + fileOf(m) + " " + textOf(n));
  }
  HRESULT SetParameterValue(ICoCADMember* m, BSTR n, BSTR v) override {
    return record("SetParameterValue", "SetParameterValue " + fileOf(m) + " " + textOf(n) + " " + textOf(v));
  }

 private:
  HRESULT record(const std::string& operation, std::string call) {
    const bool refused = refuseCalls.count(call) != 0;
    calls.push_back(std::move(call));
    if (refused) return E_FAIL;
    auto it = refuse.find(operation);
    return it == refuse.end() ? S_OK : it->second;
  }
  static std::string fileOf(ICoCADMember* m) {
    if (!m) return "(no member)";
    automation::Bstr file;
    m->GetFilename(file.out());
    return textOf(file.get());
  }
};

// Hands out the fake adapter and real member and list objects, or fails as told.
class FakeFactory final : public CADAdapterClientCOM::COMFactory {
 public:
  // Handed out by every CreateAdapter; a test replaces it to tell a new adapter apart.
  automation::ComPtr<FakeAdapter> adapter = automation::make<FakeAdapter>();
  int adaptersCreated = 0;
  bool emptyAdapterSlot = false;  // report success without an object
  HRESULT adapterResult = S_OK, memberResult = S_OK, memberListResult = S_OK, attributeListResult = S_OK;
  // When set, members are made by it instead of as real member objects.
  std::function<automation::ComPtr<ICoCADMember>()> makeMember;
  automation::ComPtr<ICoAttributeList> attributeList;  // when set, handed out instead of a real one
  int membersCreated = 0;

  HRESULT CreateAdapter(IGenericCADAdapter** object) override {
    if (FAILED(adapterResult)) return adapterResult;
    ++adaptersCreated;
    if (!emptyAdapterSlot) *object = automation::ComPtr<IGenericCADAdapter>(adapter.get()).detach();
    return S_OK;
  }
  HRESULT CreateMember(ICoCADMember** object) override {
    if (FAILED(memberResult)) return memberResult;
    ++membersCreated;
    *object = makeMember ? makeMember().detach() : automation::make<karvo::objects::CoCADMember>().detach();
    return S_OK;
  }
  HRESULT CreateMemberList(ICoCADMemberList** object) override {
    if (FAILED(memberListResult)) return memberListResult;
    *object = automation::make<karvo::objects::CoCADMemberList>().detach();
    return S_OK;
  }
  HRESULT CreateAttributeList(ICoAttributeList** object) override {
    if (FAILED(attributeListResult)) return attributeListResult;
    *object = attributeList ? automation::ComPtr<ICoAttributeList>(attributeList.get()).detach()
                            : automation::make<karvo::objects::CoAttributeList>().detach();
    return S_OK;
  }
};

}  // namespace tambrel::client::testing
