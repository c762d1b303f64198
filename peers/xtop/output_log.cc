#include "peers/xtop/output_log.h"

namespace xtop {
namespace {

// Lines end in '\n' on every platform, as the readers of the CAD output expect.
constexpr std::ios::openmode kWrite = std::ios::out | std::ios::binary;

}  // namespace

OutputLog::OutputLog(const std::filesystem::path& directory)
    : out_(directory / "std.out", kWrite | std::ios::trunc), err_(directory / "std.err", kWrite | std::ios::trunc) {}

void OutputLog::info(std::string_view line) { out_ << line << std::endl; }

void OutputLog::error(std::string_view line) { err_ << line << std::endl; }

bool OutputLog::moveTo(const std::filesystem::path& directory) {
  // Both or neither: a reader expects the pair side by side.
  std::ofstream out(directory / "std.out", kWrite | std::ios::app);
  std::ofstream err(directory / "std.err", kWrite | std::ios::app);
  if (!out || !err) {
    error("cannot continue std.out and std.err in " + directory.string() + "; they stay here");
    return false;
  }
  info("the current directory is now " + directory.string() + "; std.out and std.err continue there");
  out_ = std::move(out);
  err_ = std::move(err);
  return true;
}

}  // namespace xtop
