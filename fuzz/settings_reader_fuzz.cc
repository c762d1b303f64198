// settings_reader: the input is the text of a settings (INI) file, looked up
// the way the programs read their settings, with each buffer size they use and
// a few smaller ones.
//
// A first line ";SECTION|KEY" (a comment to the reader) names one more lookup,
// so that the fuzzer can aim at sections and keys of its own making.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "common/profile_reader.h"
#include "fuzz/fuzz_check.h"

namespace {

// Longer than the smallest buffers and ending in a tab: a found value is cut
// to its buffer and loses trailing white space, so it can never equal this.
constexpr std::string_view kDefault = "the default value \t";
// In ascending order; 0 and 1 leave no room for a single character.
constexpr std::size_t kBufferSizes[] = {0, 1, 4, common::kDmsSettingBufferSize, common::kPathBufferSize,
                                        common::kTimeoutBufferSize, common::kBatchLookupBufferSize};
constexpr std::string_view kTrailingWhiteSpace = " \t\r\n\f\v\x7f";

struct Lookup {
  std::string_view section;
  std::string_view key;
};

constexpr Lookup kFixedLookups[] = {
    {"Settings", "Path"}, {"settings", "timeout"}, {"DMS", "Flag"}, {"", ""}, {"a", "b"},
};

std::vector<Lookup> lookupsFor(std::string_view text) {
  std::vector<Lookup> lookups(std::begin(kFixedLookups), std::end(kFixedLookups));
  if (text.starts_with(';')) {
    std::string_view first = text.substr(1, text.find('\n') - 1);
    if (!first.empty() && first.back() == '\r') first.remove_suffix(1);
    const std::size_t bar = first.find('|');
    if (bar != std::string_view::npos) lookups.push_back({first.substr(0, bar), first.substr(bar + 1)});
  }
  return lookups;
}

std::string upperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::size_t capacity(std::size_t bufferSize) { return bufferSize == 0 ? 0 : bufferSize - 1; }

std::string_view withoutTrailingWhiteSpace(std::string_view text) {
  const std::size_t last = text.find_last_not_of(kTrailingWhiteSpace);
  return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

void checkLookup(std::string_view text, const Lookup& lookup) {
  std::string largest;
  bool foundInLargest = false;
  // From the largest buffer down: every smaller result follows from the largest.
  for (auto size = std::rbegin(kBufferSizes); size != std::rend(kBufferSizes); ++size) {
    const std::string value = common::lookupProfileString(text, lookup.section, lookup.key, kDefault, *size);
    const bool found = value != kDefault;
    auto context = [&] {
      return "section '" + std::string(lookup.section) + "' key '" + std::string(lookup.key) + "' buffer " +
             std::to_string(*size) + ": '" + value + "', buffer " +
             std::to_string(kBufferSizes[std::size(kBufferSizes) - 1]) + ": '" + largest + "'";
    };
    if (size == std::rbegin(kBufferSizes)) {
      largest = value;
      foundInLargest = found;
    }
    FUZZ_CHECK(found == foundInLargest, context());
    if (!found) continue;
    FUZZ_CHECK(value.size() <= capacity(*size), context());
    FUZZ_CHECK(withoutTrailingWhiteSpace(value).size() == value.size(), context());
    FUZZ_CHECK(value.find_first_of(std::string_view("\n\0", 2)) == std::string::npos, context());
    // A value is a piece of one line of the file (quotes only come off its ends).
    FUZZ_CHECK(text.find(value) != std::string_view::npos, context());
    // A smaller buffer gives the larger one's value cut, then trimmed again.
    FUZZ_CHECK(value == withoutTrailingWhiteSpace(std::string_view(largest).substr(0, capacity(*size))),
               context());
  }
  // Section and key names compare without ASCII case.
  const std::string upper = common::lookupProfileString(text, upperCase(lookup.section), upperCase(lookup.key),
                                                        kDefault, kBufferSizes[std::size(kBufferSizes) - 1]);
  FUZZ_CHECK(upper == largest, "upper-case names gave '" + upper + "', the names as given '" + largest + "'");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const Lookup& lookup : lookupsFor(text)) checkLookup(text, lookup);
  return 0;
}
