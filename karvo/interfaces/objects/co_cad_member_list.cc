/*
 * Keeps members as MemberValues snapshots: Add and SetAt read every property of the given member
 * through readMember, and GetAt writes a stored snapshot into the caller's member through
 * writeMember.
 */
#include "karvo/interfaces/objects/co_cad_member_list.h"

namespace karvo::objects {

HRESULT CoCADMemberList::Add(ICoCADMember* newmember) {
  MemberValues values;
  // Nothing is stored unless readMember succeeds, so a failed read leaves the list as it was.
  if (HRESULT hr = readMember(newmember, values); FAILED(hr)) return hr;
  members_.push_back(std::move(values));
  return S_OK;
}

HRESULT CoCADMemberList::GetAt(LONG index, ICoCADMember* output) {
  if (!output) return E_POINTER;
  if (!valid(index)) return E_INVALIDARG;
  // A copy, since a remote output may call back in and change the list meanwhile.
  const MemberValues values = members_[index];
  return writeMember(values, output);
}

HRESULT CoCADMemberList::Size(LONG* size) {
  if (!size) return E_POINTER;
  *size = static_cast<LONG>(members_.size());
  return S_OK;
}

HRESULT CoCADMemberList::SetAt(LONG index, ICoCADMember* member) {
  // The index is checked first, so an out-of-range SetAt makes no calls on member.
  if (!valid(index)) return E_INVALIDARG;
  MemberValues values;
  if (HRESULT hr = readMember(member, values); FAILED(hr)) return hr;
  members_[index] = std::move(values);
  return S_OK;
}

}  // namespace karvo::objects
