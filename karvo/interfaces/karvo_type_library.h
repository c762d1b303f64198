// KARVOLib: the type library karvo carries and registers, describing its interfaces
// and the PROEAdapter class.
#pragma once

#include "platform/automation/typelib.h"

namespace karvo {

inline constexpr GUID LIBID_KARVOLib = automation::guid("ABC2F049-8B6B-459A-8DC8-E12482F971AA");

const automation::TypeLibrary& karvoTypeLibrary();

}  // namespace karvo
