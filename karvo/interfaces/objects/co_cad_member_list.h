// The member list: copies of members in the order they were added. Add and SetAt take
// the member's values at the time of the call; GetAt copies them into the caller's
// member object.
#pragma once

#include <vector>

#include "karvo/interfaces/co_cad_member_list.h"
#include "karvo/interfaces/objects/member_values.h"
#include "karvo/interfaces/objects/live_objects.h"
#include "platform/automation/object.h"

namespace karvo::objects {

class CoCADMemberList final : public automation::Implements<ICoCADMemberList> {
 public:
  HRESULT Add(ICoCADMember* newmember) override;
  HRESULT GetAt(LONG index, ICoCADMember* output) override;
  HRESULT Size(LONG* size) override;
  HRESULT SetAt(LONG index, ICoCADMember* member) override;

 private:
  bool valid(LONG index) const { return index >= 0 && static_cast<std::size_t>(index) < members_.size(); }

  std::vector<MemberValues> members_;
  LiveObject live_;
};

}  // namespace karvo::objects
