// xtop_trail: the input is a trail file, replayed by the CAD stand-in's trail
// replayer in a session whose working directory holds a few models: a family
// table generic in two versions, an assembly with a missing component, a drawing with its
// format, a manufacturing model, a model that refuses to be saved, a broken
// one, a cycle and a model in a subdirectory. Checked after each replay:
//   - the recorded trail names the trail, then holds the replayed lines as
//     they were read, in order, with only failure and out-of-sequence marks
//     between them; an out-of-sequence mark is the last line;
//   - the replay gives 0 exactly when nothing was marked, and whatever it
//     marked is in std.err;
//   - the model files are unchanged, every model version the replay saved
//     reads back, and no temporary file is left.
//
// Paths in a trail may name any file; an input whose paths could leave the
// working directory (an absolute path or "..") is skipped, so that the replay
// never reads or writes outside it.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/scratch_directory.h"
#include "peers/xtop/fault_injector.h"
#include "peers/xtop/model_file.h"
#include "peers/xtop/output_log.h"
#include "peers/xtop/session.h"
#include "peers/xtop/trail_replayer.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTrailName = "fuzz-input.trail";
constexpr std::string_view kRecordedPrefix = "trail.txt.";

// The models of the working directory, by path relative to it.
const std::map<std::string, std::string> kModels = {
    {"bolt.prt.1", "xtop-model 1\ntype PRT\nparam L integer = 5\ninstance BOLT_A verified\nend\n"},
    {"bolt.prt.2",
     "xtop-model 1\ntype PRT\nparam L integer = 6\nparam NOTE text designated = short bolt\n"
     "instance BOLT_A verified\ninstance BOLT_B fails_verification\nend\n"},
    {"frame.asm",
     "xtop-model 1\ntype ASM\ncomponent bolt.prt\ncomponent nut.prt suppressed\ncomponent sub.prt unplaced\n"
     "extref bolt.prt\nfeature 917 failed\ninstance FRAME_X\nend\n"},
    {"plate.drw", "xtop-model 1\ntype DRW\ndrawing_model frame.asm\nsheet a4.frm\nsheet\ncurrent_sheet 2\nend\n"},
    {"a4.frm", "xtop-model 1\ntype FRM\nend\n"},
    {"mill.mfg", "xtop-model 1\ntype MFG\nmfg_assembly frame.asm\nend\n"},
    {"locked.prt", "xtop-model 1\ntype PRT\nfault ProMdlSave refuse\nend\n"},
    {"full.prt.2147483647", "xtop-model 1\ntype PRT\nend\n"},
    {"broken.prt", "xtop-model 1\ntype PRT\nparam X integer = many\nend\n"},
    {"loop.asm", "xtop-model 1\ntype ASM\ncomponent ring.asm\nend\n"},
    {"ring.asm", "xtop-model 1\ntype ASM\ncomponent loop.asm\nend\n"},
    {"sub/washer.prt", "xtop-model 1\ntype PRT\ninstance WASHER_M8\nend\n"},
};

struct Workspace {
  fuzz::ScratchDirectory directory{"xtop-trail"};
  fs::path work = directory.path() / "work";
  Workspace() {
    for (const auto& [name, text] : kModels) {
      fs::create_directories((work / name).parent_path());
      std::ofstream(work / name, std::ios::binary) << text;
    }
  }
};

Workspace& workspace() {
  static Workspace instance;
  return instance;
}

std::string fileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Lines split at LF; as the replayer reads them, with one CR taken off the
// end, or as it records them, exactly.
std::vector<std::string_view> linesOf(std::string_view text, bool asRead = true) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (asRead && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
  }
  return lines;
}

// True when a path line of the trail could name something outside the
// working directory.
bool leavesWorkingDirectory(std::string_view trail) {
  if (trail.find("..") != std::string_view::npos) return true;
  for (std::string_view line : linesOf(trail)) {
    const std::size_t first = line.find_first_not_of(" `");
    if (first != std::string_view::npos && line[first] == '/') return true;
  }
  return false;
}

bool isOutOfSequenceMark(std::string_view line) {
  return line.starts_with("!line ") && line.find(" is out of sequence, expected ") != std::string_view::npos;
}

bool isMark(std::string_view line) {
  return (line.starts_with(xtop::kErrorMark) && line.substr(xtop::kErrorMark.size()).starts_with(' ')) ||
         isOutOfSequenceMark(line);
}

// Checks the recorded trail against the trail replayed and the result.
void checkRecord(std::string_view trail, const std::string& recorded, int result, const std::string& errors) {
  std::vector<std::string_view> replayable;
  for (std::string_view line : linesOf(trail)) {
    if (line.size() > xtop::kMaxTrailLineLength) break;  // the replay stops at a line too long
    if (line.find_first_not_of(" \t") != std::string_view::npos) replayable.push_back(line);
  }
  FUZZ_CHECK(!recorded.empty() && recorded.back() == '\n', "the recorded trail does not end with a line end");
  const std::vector<std::string_view> lines = linesOf(recorded, false);
  FUZZ_CHECK(!lines.empty() && lines[0].starts_with("!trail recorded by xtop.exe, replaying "), recorded);
  std::size_t next = 0;
  std::size_t marks = 0;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (next < replayable.size() && lines[i] == replayable[next]) {
      ++next;
      continue;
    }
    FUZZ_CHECK(isMark(lines[i]), "recorded line " + std::to_string(i + 1) + " is neither replayed nor a mark:\n" +
                                     recorded);
    FUZZ_CHECK(!isOutOfSequenceMark(lines[i]) || i + 1 == lines.size(),
               "the replay went on after a line out of sequence:\n" + recorded);
    ++marks;
  }
  FUZZ_CHECK(result == 0 || result == 1);
  FUZZ_CHECK((result == 1) == (marks > 0), "result " + std::to_string(result) + " with " +
                                               std::to_string(marks) + " marks:\n" + recorded);
  FUZZ_CHECK(result == 0 || !errors.empty(), "a replay with marks left std.err empty");
}

// Checks what the replay left in the working directory and removes what it
// added, so that every input starts from the same directory.
void checkAndCleanDirectory(const fs::path& work, std::string& recorded) {
  std::vector<fs::path> added;
  int records = 0;
  for (auto it = fs::recursive_directory_iterator(work); it != fs::recursive_directory_iterator(); ++it) {
    const std::string relative = it->path().lexically_relative(work).string();
    const std::string name = it->path().filename().string();
    if (kModels.count(relative) != 0) {
      FUZZ_CHECK(fileText(it->path()) == kModels.at(relative), "the replay changed " + relative);
      continue;
    }
    if (it->is_directory()) {
      FUZZ_CHECK(relative == "sub", "the replay made the directory " + relative);
      continue;
    }
    added.push_back(it->path());
    if (relative == kTrailName || relative == "std.out" || relative == "std.err") continue;
    if (name.starts_with(kRecordedPrefix) && it->path().parent_path() == work) {
      ++records;
      recorded = fileText(it->path());
      continue;
    }
    // Anything else is a saved version: name.ext.N, which must read back.
    const std::size_t dot = name.rfind('.');
    FUZZ_CHECK(dot != std::string::npos, "the replay left " + relative);
    const auto key = xtop::keyFromFileName(name.substr(0, dot));
    FUZZ_CHECK(key.has_value(), "the replay left " + relative);
    const xtop::ParseOutcome parsed = xtop::readModelFile(it->path(), key->kind);
    FUZZ_CHECK(parsed.model.has_value(), "the saved " + relative + " does not read back: " + parsed.error);
  }
  FUZZ_CHECK(records == 1, "the replay recorded " + std::to_string(records) + " trails");
  for (const auto& path : added) fs::remove(path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view trail(reinterpret_cast<const char*>(data), size);
  if (leavesWorkingDirectory(trail)) return -1;  // not kept in the corpus
  const fs::path& work = workspace().work;
  std::ofstream(work / kTrailName, std::ios::binary) << trail;

  int result = 0;
  {
    xtop::OutputLog log(work);
    // The models here inject no hang or crash; reaching one is a fault of this target.
    xtop::FaultInjector faults({}, log, [] { fuzz::checkFailed(__FILE__, __LINE__, "no hang is injected"); });
    xtop::Session session(work, std::nullopt, log, faults);
    result = xtop::TrailReplayer(session, log, work).replay(std::string(kTrailName));
  }
  const std::string errors = fileText(work / "std.err");
  std::string recorded;
  checkAndCleanDirectory(work, recorded);
  checkRecord(trail, recorded, result, errors);
  return 0;
}
