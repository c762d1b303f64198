/*
 * Converts between optional narrow text and BSTR through UTF-16. An absent text and exhausted
 * memory both become a null BSTR. shown() gives a printable placeholder for an absent text.
 */
#include "tambrel/client/bstr_text.h"

#include <new>

#include "common/text.h"

namespace tambrel::client {

automation::Bstr toBstr(OptionalText text) {
  if (!text) return {};
  try {
    const std::u16string wide = common::toUtf16(*text);
    return automation::Bstr::attach(automation::allocText(wide));
  } catch (const std::bad_alloc&) {
    return {};
  }
}

std::string fromBstr(const automation::Bstr& text) { return common::toNarrow(text.view()); }

std::string_view shown(OptionalText text) { return text ? *text : std::string_view("(null)"); }

}  // namespace tambrel::client
