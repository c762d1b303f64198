// tambrel_lists: the input is the text of one of tambrel's list files, read as
// each kind of list: a file list (FlatFileListInput), an addition list
// (getParamsAndValuesToAdd) and a designation list (getParamsForDesignation).
// Checked against the lines worked out here from the raw bytes (LF or CR LF
// ends a line, a NUL ends its text, a line over the list's limit gives its
// first characters and ends the reading):
//   - the file list holds those lines but for the ';' comments, in order, each
//     at most 1023 characters without a line break or NUL; it reads, writes
//     and appends them as it says;
//   - the addition list appends one trimmed, upper-cased name and one trimmed
//     value per line that is not blank, split at the first comma;
//   - the designation list appends the trimmed, upper-cased lines that are not
//     empty then.
//
// The log files are opened once, on /dev/null, so that millions of inputs
// leave nothing behind.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/scratch_directory.h"
#include "tambrel/driver/file_list_input.h"
#include "tambrel/driver/input_lists.h"
#include "tambrel/driver/log.h"

namespace {

namespace fs = std::filesystem;

using Lines = std::vector<std::string>;

constexpr std::string_view kLogSettings =
    "[Tambrel Options]\n"
    "execute.log=/dev/null\ndesignate.log=/dev/null\nverify.log=/dev/null\n"
    "std.out.log=/dev/null\nstd.err.log=/dev/null\n";
// Already in a list before it is read: the readers append.
constexpr std::string_view kEarlierEntry = "EARLIER";

struct Workspace {
  fuzz::ScratchDirectory directory{"tambrel-lists"};
  std::string list = (directory.path() / "list.txt").string();
  Workspace() {
    const fs::path settings = directory.path() / "tambrel.ini";
    std::ofstream(settings, std::ios::binary) << kLogSettings;
    tambrel::initLogFiles(settings.string());
  }
};

Workspace& workspace() {
  static Workspace instance;
  return instance;
}

struct ReadLines {
  std::vector<std::string_view> lines;
};

// The lines of text as a list reader with room for `limit` characters reads them.
ReadLines readLines(std::string_view text, std::size_t limit) {
  ReadLines read;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const bool hasLineEnd = end != std::string_view::npos;
    std::string_view line = text.substr(0, end);
    text.remove_prefix(hasLineEnd ? end + 1 : text.size());
    if (hasLineEnd && line.ends_with('\r')) line.remove_suffix(1);
    const bool cut = line.size() > limit;
    line = line.substr(0, limit);
    read.lines.push_back(line.substr(0, line.find('\0')));
    if (cut) break;
  }
  return read;
}

std::string trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

std::string upperCase(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

std::string joined(const Lines& lines) {
  std::string text;
  for (const std::string& line : lines) text.append(line).append("\n");
  return text;
}

// A list on one line per entry, for the messages of failed checks.
std::string shown(const Lines& lines) { return "[" + std::to_string(lines.size()) + "]\n" + joined(lines); }

void checkFileList(std::string_view text, const std::string& path) {
  Lines expected;
  for (std::string_view line : readLines(text, tambrel::kMaxFileListLineLength).lines)
    if (!line.starts_with(';')) expected.emplace_back(line);

  tambrel::FlatFileListInput list(path);
  Lines entries;
  for (long i = 0; i < list.getLineCount(); ++i) {
    const std::optional<std::string> entry = list.getLine(i);
    FUZZ_CHECK(entry.has_value(), "no entry " + std::to_string(i));
    FUZZ_CHECK(entry->size() <= tambrel::kMaxFileListLineLength, *entry);
    FUZZ_CHECK(entry->find_first_of(std::string_view("\n\0", 2)) == std::string::npos, *entry);
    FUZZ_CHECK(!entry->starts_with(';'), *entry);
    entries.push_back(*entry);
  }
  FUZZ_CHECK(entries == expected, "entries " + shown(entries) + "expected " + shown(expected));
  FUZZ_CHECK(!list.getLine(-1) && !list.getLine(list.getLineCount()));
  std::ostringstream written;
  list.writeLines(written);
  FUZZ_CHECK(written.str() == joined(entries), written.str());

  list.load(path);
  std::ostringstream twice;
  list.writeLines(twice);
  FUZZ_CHECK(twice.str() == joined(entries) + joined(entries), "loading again did not append the same entries");
}

void checkAdditionList(std::string_view text, const std::string& path) {
  Lines expectedNames{std::string(kEarlierEntry)};
  Lines expectedValues{std::string(kEarlierEntry)};
  for (std::string_view line : readLines(text, tambrel::kMaxParameterLineLength).lines) {
    if (trimmed(line).empty()) continue;
    const std::size_t comma = line.find(',');
    expectedNames.push_back(upperCase(trimmed(line.substr(0, comma))));
    expectedValues.push_back(comma == std::string_view::npos ? std::string() : trimmed(line.substr(comma + 1)));
  }
  Lines names{std::string(kEarlierEntry)};
  Lines values{std::string(kEarlierEntry)};
  tambrel::getParamsAndValuesToAdd(path, names, values);
  FUZZ_CHECK(names == expectedNames, "names " + shown(names) + "expected " + shown(expectedNames));
  FUZZ_CHECK(values == expectedValues, "values " + shown(values) + "expected " + shown(expectedValues));
}

void checkDesignationList(std::string_view text, const std::string& path) {
  Lines expected{std::string(kEarlierEntry)};
  for (std::string_view line : readLines(text, tambrel::kMaxParameterLineLength).lines) {
    std::string name = upperCase(trimmed(line));
    if (!name.empty()) expected.push_back(std::move(name));
  }
  Lines names{std::string(kEarlierEntry)};
  tambrel::getParamsForDesignation(path, names);
  FUZZ_CHECK(names == expected, "names " + shown(names) + "expected " + shown(expected));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string& path = workspace().list;
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    FUZZ_CHECK(out.flush().good(), "cannot write " + path);
  }
  checkFileList(text, path);
  checkAdditionList(text, path);
  checkDesignationList(text, path);
  return 0;
}
