#include "karvo/proeadapter/adapter_text.h"

#include "common/text.h"

namespace karvo {

std::optional<std::string> narrowText(BSTR text) {
  if (!text) return std::nullopt;
  return common::toNarrow(std::u16string_view(text, SysStringLen(text)));
}

automation::Bstr wideText(const std::string& text) { return automation::Bstr(common::toUtf16(text)); }

bool fitsTextField(const std::optional<std::string>& text) { return !text || text->size() <= kMaxTextLength; }

}  // namespace karvo
