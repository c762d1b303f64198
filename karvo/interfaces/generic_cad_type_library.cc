/*
 * Builds the GenericCADLib description on the first call, as a function-local static, and returns
 * that same object on every later call.
 */
#include "karvo/interfaces/generic_cad_type_library.h"

#include "karvo/interfaces/generic_cad_adapter.h"

namespace karvo {

const automation::TypeLibrary& genericCadTypeLibrary() {
  // Version 1.0: major, then minor.
  static const automation::TypeLibrary library{
      "GenericCADLib",
      LIBID_GenericCADLib,
      1,
      0,
      "Generic CAD Adapter 1.0 Type Library",
      {IGenericCADAdapter::iid},
      {{"GenericCADAdapter", CLSID_GenericCADAdapter, "GenericCADAdapter Class", {IGenericCADAdapter::iid}}},
      {"karvo"},  // the member and list interfaces
  };
  return library;
}

}  // namespace karvo
