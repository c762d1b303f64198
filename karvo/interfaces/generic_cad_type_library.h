// GenericCADLib: the type library the generic CAD adapter's server carries and registers,
// describing IGenericCADAdapter and its class, so that the platform can carry calls to
// it across processes.
#pragma once

#include "platform/automation/typelib.h"

namespace karvo {

inline constexpr GUID LIBID_GenericCADLib = automation::guid("6D11573B-8396-4434-910A-E71230BAD096");

const automation::TypeLibrary& genericCadTypeLibrary();

}  // namespace karvo
