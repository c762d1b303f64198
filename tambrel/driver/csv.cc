/*
 * Writes a record as one CRLF-ended line and reads text back into records, quoting a field only
 * when it holds a comma, a quote, a CR or an LF. parse walks the text once with a cursor and a
 * line counter, and requires every record, the last one too, to end in CRLF.
 */
#include "tambrel/driver/csv.h"

namespace tambrel::csv {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kNeedsQuotes = ",\"\r\n";

}  // namespace

std::string format(const Record& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += ',';
    const std::string& field = fields[i];
    if (field.find_first_of(kNeedsQuotes) == std::string::npos) {
      line += field;
      continue;
    }
    line += '"';
    for (const char c : field) {
      // Doubling each quote lets parse tell an inner quote from the closing one: say "hi" is
      // written "say ""hi""".
      if (c == '"') line += '"';
      line += c;
    }
    line += '"';
  }
  line += kLineEnd;
  return line;
}

bool parse(std::string_view text, std::vector<Record>& records, std::string& error) {
  std::size_t at = 0;
  std::size_t line = 1;
  while (at < text.size()) {
    Record record;
    std::string field;
    for (;;) {
      if (at < text.size() && text[at] == '"') {
        // A quoted field runs to the quote that is not doubled.
        const std::size_t opened = line;
        for (++at;; ++at) {
          if (at >= text.size()) {
            error = "line " + std::to_string(opened) + ": a quoted field does not end";
            return false;
          }
          if (text[at] == '"') {
            if (at + 1 < text.size() && text[at + 1] == '"') {
              field += '"';
              ++at;
              continue;
            }
            ++at;
            break;
          }
          // Line breaks inside a quoted field still count, so later errors name the right line of
          // the file.
          if (text[at] == '\n') ++line;
          field += text[at];
        }
      } else {
        while (at < text.size() && text[at] != ',' && text[at] != '\r' && text[at] != '\n') {
          if (text[at] == '"') {
            error = "line " + std::to_string(line) + ": a quote inside an unquoted field";
            return false;
          }
          field += text[at++];
        }
      }
      record.push_back(std::move(field));
      // A moved-from string holds an unspecified value, so it is cleared before the next field is
      // read into it.
      field.clear();
      if (at < text.size() && text[at] == ',') {
        ++at;
        continue;
      }
      if (text.substr(at, kLineEnd.size()) == kLineEnd) {
        at += kLineEnd.size();
        ++line;
        break;
      }
      // Reaching the end without CRLF means the last record is cut off; anything else here is text
      // after a closing quote, or a bare line break.
      error = "line " + std::to_string(line) + (at >= text.size() ? ": the last record is cut off" : ": a field does not end where a comma or line end should follow");
      return false;
    }
    records.push_back(std::move(record));
  }
  return true;
}

}  // namespace tambrel::csv
