/*
 * Text accessors for the member object: setText replaces the field, and getText returns E_POINTER
 * for a null output or else hands over a released Bstr built from the field.
 */
#include "karvo/interfaces/objects/co_cad_member.h"

namespace karvo::objects {

HRESULT CoCADMember::setText(automation::Bstr& field, BSTR value) {
  field = automation::Bstr::copyOf(value);
  return S_OK;
}

HRESULT CoCADMember::getText(const automation::Bstr& field, BSTR* value) {
  if (!value) return E_POINTER;
  *value = automation::Bstr(field).release();
  return S_OK;
}

}  // namespace karvo::objects
