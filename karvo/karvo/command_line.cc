/*
 * Decides the server command by testing, at each '-' or '/', whether the entire rest of the line
 * equals a switch, with case folded by std::tolower.
 */
#include "karvo/karvo/command_line.h"

#include <cctype>

namespace karvo {

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

ServerCommand parseServerCommand(std::string_view commandLine) {
  for (std::size_t at = commandLine.find_first_of("-/"); at != std::string_view::npos;
       at = commandLine.find_first_of("-/", at + 1)) {
    const std::string_view rest = commandLine.substr(at + 1);
    if (equalsIgnoringCase(rest, "UnregServer")) return ServerCommand::UnregServer;
    if (equalsIgnoringCase(rest, "RegServer")) return ServerCommand::RegServer;
  }
  return ServerCommand::Serve;
}

}  // namespace karvo
