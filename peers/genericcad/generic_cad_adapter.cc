/*
 * Turns each generic call into work for SpecificAdapterLink: the setup calls check the CAD-system
 * id where one is given, then store or start through the link, and every other operation is a
 * lambda run by link_.call, which answers kNotStarted before a start and first restarts a lost
 * adapter. The lambdas capture the arguments by reference, which holds because call runs them
 * before it returns. Nothing reaches a specific adapter until InitCADSystem.
 */
#include "peers/genericcad/generic_cad_adapter.h"

namespace genericcad {

using Adapter = ISpecificCADAdapter;

HRESULT GenericCADAdapter::InitCADSystems() { return S_OK; }

HRESULT GenericCADAdapter::InitCADSystem(LONG cadsystem) {
  // Checked before the link is touched, so a wrong id leaves a running adapter as it was.
  if (cadsystem != kProEngineerCadSystem) return E_INVALIDARG;
  return link_.start();
}

HRESULT GenericCADAdapter::SetLoadPoint(BSTR loadpoint) { return link_.setLoadPoint(loadpoint); }

HRESULT GenericCADAdapter::SetStartFile(LONG cadsystem, BSTR startfile) {
  if (cadsystem != kProEngineerCadSystem) return E_INVALIDARG;
  return link_.setStartFile(startfile);
}

HRESULT GenericCADAdapter::Exit() { return link_.exit(); }

HRESULT GenericCADAdapter::Open(BSTR filename, ICoCADMember* file_info) {
  return link_.call([&](Adapter& a) { return a.Open(filename, file_info); });
}

HRESULT GenericCADAdapter::Close(BSTR) {
  // The file name is dropped: the specific Close takes none.
  return link_.call([](Adapter& a) { return a.Close(); });
}

HRESULT GenericCADAdapter::GetAttributes(BSTR filename, ICoAttributeList* attributes) {
  return link_.call([&](Adapter& a) { return a.GetAttributes(filename, attributes); });
}

HRESULT GenericCADAdapter::Restart() {
  return link_.call([](Adapter& a) { return a.Restart(); });
}

HRESULT GenericCADAdapter::OpenMember(ICoCADMember* file) {
  return link_.call([&](Adapter& a) { return a.OpenMember(file); });
}

HRESULT GenericCADAdapter::GetMemberChildren(ICoCADMember* parent, ICoCADMemberList* children) {
  return link_.call([&](Adapter& a) { return a.GetMemberChildren(parent, children); });
}

HRESULT GenericCADAdapter::Erase(BSTR) {
  return link_.call([](Adapter& a) { return a.Erase(); });
}

HRESULT GenericCADAdapter::DesignateParameter(ICoCADMember* member, BSTR parameter_name) {
  return link_.call([&](Adapter& a) { return a.DesignateParameter(member, parameter_name); });
}

HRESULT GenericCADAdapter::Save(ICoCADMember* member) {
  return link_.call([&](Adapter& a) { return a.Save(member); });
}

HRESULT GenericCADAdapter::CreateParameter(ICoCADMember* member, BSTR name) {
  return link_.call([&](Adapter& a) { return a.CreateParameter(member, name); });
}

HRESULT GenericCADAdapter::SetParameterValue(ICoCADMember* member, BSTR name, BSTR value) {
  return link_.call([&](Adapter& a) { return a.SetParameterValue(member, name, value); });
}

}  // namespace genericcad
