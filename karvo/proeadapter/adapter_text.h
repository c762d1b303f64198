// Texts between the automation boundary and the adapter: a BSTR becomes narrow text (a
// null BSTR becomes no text), and narrow text becomes a BSTR.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "common/profile_reader.h"
#include "platform/automation/bstr.h"

namespace karvo {

// Longest text, in characters, a text field or path argument may hold.
inline constexpr std::size_t kMaxTextLength = common::kPathBufferSize - 1;

// Narrow form of a BSTR; no text for a null BSTR. Characters the narrow form cannot
// hold become '?'.
std::optional<std::string> narrowText(BSTR text);
// A BSTR of narrow text; the caller owns it.
automation::Bstr wideText(const std::string& text);
// True when the text is absent or has at most kMaxTextLength characters.
bool fitsTextField(const std::optional<std::string>& text);

// A text argument as the adapter takes it: false when it cannot be taken as it stands,
// because it is longer than kMaxTextLength characters or holds what the narrow form
// cannot carry unchanged (it would become other text, naming another file or
// parameter). Otherwise narrow is its narrow form, none for a null BSTR.
bool takeText(BSTR text, std::optional<std::string>& narrow);
// The same for a parameter value, whose length the CAD system judges.
bool takeValue(BSTR text, std::optional<std::string>& narrow);

}  // namespace karvo
