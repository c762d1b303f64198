// Settings files the platform's way: one value of an INI file by section and key. On
// POSIX the project's reader (common/profile_reader.h, lookupProfileString) over the
// file's content; on Windows the platform's GetPrivateProfileStringA.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ktprofile {

// POSIX: the directory in which a file name without a '/' is looked up: $KT_PROFILE_DIR,
// else $XDG_CONFIG_HOME, else $HOME/.config. A variable counts only when it holds
// an absolute path; a relative or empty one is passed over. Empty when none of
// them does, and then a bare name is not found at all. Never the working
// directory, so that a server finds the same files wherever it was started.
// Windows: the Windows directory, where the platform looks up a bare name.
std::string profileDirectory();

// Reads one value of the INI file at `path`.
//
// POSIX: with common::lookupProfileString over the file's text. A path with a '/' in it (absolute, or relative such as "./x.ini") is used as
// given; a bare file name is looked up in profileDirectory() only.
//
// The file reads as missing, and `defaultValue` comes back unchanged, when it
// cannot be opened, when it is not a regular file (a FIFO, a device, a
// directory, a socket: none of them is waited on or read), or when it is larger
// than common::kMaxProfileFileSize. A symbolic link to a regular file is followed.
//
// Reads the whole file once per call; keeps nothing between calls.
//
// Windows: GetPrivateProfileStringA with a buffer of bufferSize characters; a bare file
// name is looked up where the platform looks (the Windows directory).
std::string readProfileString(std::string_view section, std::string_view key,
                              std::string_view defaultValue, const std::string& path,
                              std::size_t bufferSize);

}  // namespace ktprofile
