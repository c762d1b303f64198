// Texts between the automation boundary and the adapter: a BSTR becomes narrow text (a
// null BSTR becomes no text), and narrow text becomes a BSTR.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "common/profile_reader.h"
#include "platform/automation/bstr.h"

namespace karvo {

// Longest text a text field or path argument may hold.
inline constexpr std::size_t kMaxTextLength = common::kPathBufferSize - 1;

// Narrow form of a BSTR; no text for a null BSTR. Characters the narrow form cannot
// hold become '?'.
std::optional<std::string> narrowText(BSTR text);
// A BSTR of narrow text; the caller owns it.
automation::Bstr wideText(const std::string& text);
// True when the text is absent or fits kMaxTextLength.
bool fitsTextField(const std::optional<std::string>& text);

}  // namespace karvo
