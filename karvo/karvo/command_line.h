// What the server's command line asks for.
#pragma once

#include <string_view>

namespace karvo {

enum class ServerCommand { Serve, RegServer, UnregServer };

// Looks at the text after each '-' or '/' of the command line (the arguments, joined by
// blanks), up to its end, and compares it without regard to case with "UnregServer",
// then "RegServer"; the first match decides. So "-RegServer foo" serves.
ServerCommand parseServerCommand(std::string_view commandLine);

}  // namespace karvo
