#include "peers/xtop/output_log.h"

namespace xtop {

OutputLog::OutputLog(const std::filesystem::path& directory)
    : out_(directory / "std.out", std::ios::trunc), err_(directory / "std.err", std::ios::trunc) {}

void OutputLog::info(std::string_view line) { out_ << line << std::endl; }

void OutputLog::error(std::string_view line) { err_ << line << std::endl; }

}  // namespace xtop
