/*
 * Derives two strings from the CAD start file: the path where the kit's message executable is
 * expected, two levels up from the start file plus a fixed tail, and the command line that
 * launches the CAD process with kStartOptions.
 */
#include "karvo/session/start_command.h"

#include "common/path_separator.h"

namespace karvo {

std::optional<std::string> messageExecutableCandidate(std::string_view startFile) {
  // The input is refused before it is copied, so a start file that already fills the buffer never
  // gives a shortened path.
  if (startFile.size() >= kDerivationBufferSize) return std::nullopt;
  std::string candidate(startFile);
  // Drop the file name, then the last directory, keeping its separator.
  if (const auto cut = candidate.rfind(common::kPathSeparator); cut != std::string::npos) candidate.resize(cut);
  // Cutting at cut + 1 keeps the separator: "/cad/bin/start.sh" becomes "/cad/bin" and then
  // "/cad/". Without a separator the text stays as it is, and the tail is joined straight onto it.
  if (const auto cut = candidate.rfind(common::kPathSeparator); cut != std::string::npos) candidate.resize(cut + 1);
  candidate += "i486_nt";
  candidate += common::kPathSeparator;
  candidate += "obj";
  candidate += common::kPathSeparator;
  candidate += "pro_comm_msg";
  candidate += ".exe";
  // This check is needed as well because the appended tail can push a start file that fit over the
  // limit.
  if (candidate.size() >= kDerivationBufferSize) return std::nullopt;
  return candidate;
}

std::string startCommand(std::string_view startFile) {
  std::string command;
  if (startFile.find(' ') != std::string_view::npos) {
    command = "\"";
    command += startFile;
    command += "\"";
  } else {
    command = startFile;
  }
  command += kStartOptions;
  return command;
}

}  // namespace karvo
