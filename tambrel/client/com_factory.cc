// The default COMFactory: the adapter from its local server's class object; the member
// and list objects in this process. The objects are plain value holders: made here, the
// client's own reads and writes of them cost no call to another process, while the
// adapter and the CAD adapter behind it reach them through the references they are
// handed, as they would reach a server's.
#include "karvo/interfaces/class_ids.h"
#include "karvo/interfaces/objects/co_attribute_list.h"
#include "karvo/interfaces/objects/co_cad_member.h"
#include "karvo/interfaces/objects/co_cad_member_list.h"
#include "platform/automation/activation.h"
#include "tambrel/client/cad_adapter_client_com.h"

namespace tambrel::client {
namespace {

template <class I>
HRESULT createFromLocalServer(REFCLSID clsid, I** object) {
  automation::ComPtr<IClassFactory> classObject;
  const HRESULT hr = CoGetClassObject(clsid, CLSCTX_LOCAL_SERVER, nullptr, automation::iidOf<IClassFactory>(), classObject.putVoid());
  if (FAILED(hr)) return hr;
  const HRESULT created = classObject->CreateInstance(nullptr, I::iid, reinterpret_cast<void**>(object));
  return FAILED(created) ? created : S_OK;
}

template <class Object, class I>
HRESULT createInProcess(I** object) {
  if (object == nullptr) return E_POINTER;
  *object = automation::make<Object>().detach();
  return S_OK;
}

}  // namespace

HRESULT CADAdapterClientCOM::COMFactory::CreateMemberList(ICoCADMemberList** object) {
  return createInProcess<karvo::objects::CoCADMemberList>(object);
}

HRESULT CADAdapterClientCOM::COMFactory::CreateAdapter(IGenericCADAdapter** object) {
  return createFromLocalServer(karvo::CLSID_GenericCADAdapter, object);
}

HRESULT CADAdapterClientCOM::COMFactory::CreateMember(ICoCADMember** object) {
  return createInProcess<karvo::objects::CoCADMember>(object);
}

HRESULT CADAdapterClientCOM::COMFactory::CreateAttributeList(ICoAttributeList** object) {
  return createInProcess<karvo::objects::CoAttributeList>(object);
}

}  // namespace tambrel::client
