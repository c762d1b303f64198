// How the CAD process is started: the command built from the start file, and the kit's
// message executable that lies beside the CAD installation the start file belongs to.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace karvo {

// The options every session is started with: no graphics, requests from the kit.
inline constexpr std::string_view kStartOptions = " -g:no_graphics -i:rpc_input";
// The work buffer of the derivation below: a start file or a candidate that does not fit
// is refused rather than cut into another path.
inline constexpr std::size_t kDerivationBufferSize = 256;

// The candidate path of the kit's message executable for a start file: the start file's
// directory without its last directory, then "i486_nt", "obj" and "pro_comm_msg.exe"
// joined by the separator (the start file /cad/bin/start.sh gives
// /cad/i486_nt/obj/pro_comm_msg.exe). Where a separator is missing, the cut it names
// leaves the text as it is (C:\start.bat gives C:i486_nt\obj\pro_comm_msg.exe on Windows).
// None when the start file or the candidate does not fit kDerivationBufferSize.
std::optional<std::string> messageExecutableCandidate(std::string_view startFile);

// The command line that starts the CAD process: the start file, in double quotes when it
// holds a blank (the launcher splits words itself, without a shell), then kStartOptions.
std::string startCommand(std::string_view startFile);

}  // namespace karvo
