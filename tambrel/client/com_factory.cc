// The default COMFactory: each object from its local server's class object.
#include "karvo/interfaces/class_ids.h"
#include "platform/automation/activation.h"
#include "tambrel/client/cad_adapter_client_com.h"

namespace tambrel::client {
namespace {

template <class I>
HRESULT createFromLocalServer(REFCLSID clsid, I** object) {
  automation::ComPtr<IClassFactory> classObject;
  const HRESULT hr = CoGetClassObject(clsid, CLSCTX_LOCAL_SERVER, nullptr, IClassFactory::iid, classObject.putVoid());
  if (FAILED(hr)) return hr;
  const HRESULT created = classObject->CreateInstance(nullptr, I::iid, reinterpret_cast<void**>(object));
  return FAILED(created) ? created : S_OK;
}

}  // namespace

HRESULT CADAdapterClientCOM::COMFactory::CreateMemberList(ICoCADMemberList** object) {
  return createFromLocalServer(karvo::CLSID_CoCADMemberList, object);
}

HRESULT CADAdapterClientCOM::COMFactory::CreateAdapter(IGenericCADAdapter** object) {
  return createFromLocalServer(karvo::CLSID_GenericCADAdapter, object);
}

HRESULT CADAdapterClientCOM::COMFactory::CreateMember(ICoCADMember** object) {
  return createFromLocalServer(karvo::CLSID_CoCADMember, object);
}

HRESULT CADAdapterClientCOM::COMFactory::CreateAttributeList(ICoAttributeList** object) {
  return createFromLocalServer(karvo::CLSID_CoAttributeList, object);
}

}  // namespace tambrel::client
