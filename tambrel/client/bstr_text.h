// Narrow text to BSTR and back for the adapter client. An absent text is a null BSTR.
#pragma once

#include <string>

#include "platform/automation/bstr.h"
#include "tambrel/client/cad_adapter_client.h"

namespace tambrel::client {

// A BSTR of `text`; null when the text is absent or memory ran out (never throws).
automation::Bstr toBstr(OptionalText text);

// The narrow text of a BSTR; empty for a null one.
std::string fromBstr(const automation::Bstr& text);

// `text` for a message, "(null)" when absent (as a C library prints a null text).
std::string_view shown(OptionalText text);

}  // namespace tambrel::client
