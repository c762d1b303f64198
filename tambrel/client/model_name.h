// The model name of a path in the dash form: "/models/bolt.prt" gives "bolt-prt".
#pragma once

#include <string>
#include <string_view>

namespace tambrel::client {

// Takes the file name after the last path separator (the whole path when there is none).
// When it has a '.', sets `result` to the text before its last '.', a '-', and the text
// after it; when it has none, leaves `result` untouched.
void modelNameFromPath(std::string_view path, std::string& result);

}  // namespace tambrel::client
