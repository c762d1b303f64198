// Replays a trail file (the language is described in this folder's README) and
// records every line it replays into trail.txt.N, the next free N, in the
// working directory. A command that fails is marked with a line holding
// "!%CEERROR"; a line that is not what the replay expects at that point is
// marked "out of sequence" and ends the replay.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "peers/xtop/output_log.h"
#include "peers/xtop/session.h"

namespace xtop {

inline constexpr std::size_t kMaxTrailLineLength = 8191;
inline constexpr std::uintmax_t kMaxTrailFileSize = 64u << 20;
inline constexpr std::string_view kErrorMark = "!%CEERROR";

class TrailReplayer {
 public:
  TrailReplayer(Session& session, OutputLog& log, std::filesystem::path workingDirectory);

  // Replays `trail` (relative paths are taken from the working directory).
  // Returns 0 when nothing was marked, 1 otherwise.
  int replay(const std::filesystem::path& trail);

 private:
  enum class Command { kOpen, kVerify, kSave, kErase, kExit };
  enum class Menu { kTop, kFile, kFamilyTable };
  enum class Waiting { kNothing, kArgument, kStdConfirm, kEraseSelect, kEraseOk };

  bool openRecord(const std::filesystem::path& trail);
  void record(std::string_view line);
  void markError(std::string_view message);
  void markOutOfSequence(std::size_t lineNumber, std::string_view expected);
  // Handles one line; false ends the replay.
  bool step(std::string_view line, std::size_t lineNumber);
  bool start(Command command, std::size_t lineNumber);
  void run(Command command, std::string_view argument);
  std::string_view expectation() const;

  Session& session_;
  OutputLog& log_;
  std::filesystem::path workingDirectory_;
  std::ofstream record_;
  bool marked_ = false;
  Menu menu_ = Menu::kTop;
  Waiting waiting_ = Waiting::kNothing;
  Command pending_ = Command::kOpen;
  std::uint32_t current_ = 0;  // the model opened last
  std::uint32_t saved_ = 0;    // the model whose save is being confirmed
};

}  // namespace xtop
