// Comma-separated values as RFC 4180 has them: records ended by CRLF, a field quoted
// when it holds a comma, a quote or a line break, a quote inside doubled.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tambrel::csv {

using Record = std::vector<std::string>;

// The record as one line of the file, its CRLF included.
std::string format(const Record& fields);

// Splits text into records. False, with what and where in `error`, when the text does
// not end with a complete record (a cut line), or a quoted field is malformed; records
// holds those read before.
bool parse(std::string_view text, std::vector<Record>& records, std::string& error);

}  // namespace tambrel::csv
