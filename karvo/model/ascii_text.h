// Letter case of narrow text as the adapter compares and writes names: ASCII letters
// only, so that UTF-8 sequences pass through unchanged.
#pragma once

#include <string>
#include <string_view>

namespace karvo {

std::string asciiLower(std::string_view text);
bool equalsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace karvo
