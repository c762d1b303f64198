/*
 * Converts BSTR arguments to optional narrow text and back; takeText adds the length limit to the
 * well-formedness check of takeValue.
 */
#include "karvo/proeadapter/adapter_text.h"

#include "common/text.h"

namespace karvo {

std::optional<std::string> narrowText(BSTR text) {
  if (!text) return std::nullopt;
  return common::toNarrow(automation::textOf(text));
}

automation::Bstr wideText(const std::string& text) { return automation::Bstr(common::toUtf16(text)); }

bool fitsTextField(const std::optional<std::string>& text) {
  return !text || common::characterCount(*text) <= kMaxTextLength;
}

bool takeValue(BSTR text, std::optional<std::string>& narrow) {
  narrow = narrowText(text);
  // Narrow is set even when this returns false, and a null BSTR counts as taken.
  return !text || common::isWellFormedUtf16(automation::textOf(text));
}

bool takeText(BSTR text, std::optional<std::string>& narrow) { return takeValue(text, narrow) && fitsTextField(narrow); }

}  // namespace karvo
