// The view orientation the adapter reports as "*VIEW_VECTOR".
#pragma once

#include <string>

#include "platform/toolkit/kit_types.h"

namespace karvo {

// The rotation of a view matrix's upper-left 3x3 part, scaled to a unit first row, as
// the angles about x, y and z in degrees: "%.13e,%.13e,%.13e".
std::string viewVectorText(const toolkit::ProMatrix& matrix);

}  // namespace karvo
