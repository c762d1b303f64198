// tambrel_trail: the input holds a trail template and a verify template,
// separated by the first line "----" (without one, the whole input is both).
// Trail files are generated from them (VerifyInstanceGenerator) for each model
// of the scratch directory alone, and for all of them in batch. Checked
// against what is worked out here from the templates, read as the generator
// reads them (LF or CR LF ends a line, a NUL ends its text, a longer line
// comes in pieces of 8191 characters):
//   - generation gives 0 exactly when the verify template has exactly one
//     path placeholder line, and for a model that exists;
//   - the trail file is the template's head, the bodies (placeholders put in,
//     no empty line) and, when it was produced, the tail and the end-of-block
//     line, which is then its last line; for a missing model it is empty;
//   - a path line, read back by the executer (quotedPathOf), names the model
//     again; so does one made from the input's first line;
//   - the input, taken as a trail the CAD system recorded, passes
//     executionSuccessful exactly when no piece of a line holds a failure mark.
//
// Messages go to the verify log, opened once on /dev/null, and to standard
// output, which is silenced around each call that writes them.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/path_separator.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/scratch_directory.h"
#include "tambrel/driver/log.h"
#include "tambrel/trail/trail_file_executer.h"
#include "tambrel/trail/trail_format.h"
#include "tambrel/trail/verify_instance_generator.h"
#include "tambrel/trail/verify_trail_file.h"

namespace {

namespace fs = std::filesystem;

using Lines = std::vector<std::string>;

constexpr std::string_view kTemplateSeparator = "----";
constexpr std::string_view kBodyMarker = "$TRAIL_FILE_BODY";
constexpr std::string_view kPathPlaceholder = "$GENERIC_PATH_VARIABLE";
constexpr std::string_view kFileNamePlaceholder = "$GENERIC_FILE_NAME_VARIABLE";
constexpr std::string_view kPartConfirmation = "~ Activate `0_std_confirm` `OK`";
constexpr std::string_view kEraseLines[] = {"~ Activate `file_erase` `sel_list`", "~ Activate `file_erase` `OK`"};
constexpr std::string_view kPartExtension = ".prt";
constexpr std::string_view kFailureMarks[] = {"out of sequence", "!%CEERROR"};
constexpr std::string_view kLogSettings =
    "[Tambrel Options]\n"
    "execute.log=/dev/null\ndesignate.log=/dev/null\nverify.log=/dev/null\n"
    "std.out.log=/dev/null\nstd.err.log=/dev/null\n";

struct Model {
  std::string_view relativePath;
  std::string_view plainName;  // the file name without its iteration
  bool exists;
};

// A part, a model that is not a part, one whose path holds a blank and a
// backquote, and one that is missing.
constexpr Model kModels[] = {
    {"bolt.prt.3", "bolt.prt", true},
    {"frame.asm.12", "frame.asm", true},
    {"sub dir/odd`name.prt.1", "odd`name.prt", true},
    {"gone.prt.2", "gone.prt", false},
};

struct Workspace {
  fuzz::ScratchDirectory directory{"tambrel-trail"};
  fs::path root = directory.path();
  std::string input = (root / "input.txt").string();
  std::string trailTemplate = (root / "trail_template.txt").string();
  std::string verifyTemplate = (root / "verify_template.txt").string();
  std::string list = (root / "list.txt").string();
  std::string trail = (root / "verify.trail").string();
  Workspace() {
    const fs::path settings = root / "tambrel.ini";
    std::ofstream(settings, std::ios::binary) << kLogSettings;
    tambrel::initLogFiles(settings.string());
    for (const Model& model : kModels) {
      if (!model.exists) continue;
      const fs::path path = root / model.relativePath;
      fs::create_directories(path.parent_path());
      std::ofstream(path, std::ios::binary) << "a model\n";
    }
  }
  std::string pathOf(const Model& model) const { return (root / model.relativePath).string(); }
};

Workspace& workspace() {
  static Workspace instance;
  return instance;
}

// Points standard output at /dev/null while it lives: the trail modules copy
// every message to the console.
class SilencedOutput {
 public:
  SilencedOutput() {
    std::fflush(stdout);
    saved_ = ::dup(STDOUT_FILENO);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    FUZZ_CHECK(saved_ >= 0 && null >= 0 && ::dup2(null, STDOUT_FILENO) >= 0, "cannot silence standard output");
    ::close(null);
  }
  SilencedOutput(const SilencedOutput&) = delete;
  SilencedOutput& operator=(const SilencedOutput&) = delete;
  ~SilencedOutput() {
    std::fflush(stdout);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
  }

 private:
  int saved_ = -1;
};

void writeFile(const std::string& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  FUZZ_CHECK(out.flush().good(), "cannot write " + path);
}

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Pieces {
  std::vector<std::string_view> pieces;
};

// The lines of text as the trail readers get them: a line longer than the
// limit comes in pieces of `limit` characters, each going on where the last
// one stopped.
Pieces readPieces(std::string_view text) {
  constexpr std::size_t limit = tambrel::kMaxTrailLineLength;
  Pieces read;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const bool hasLineEnd = end != std::string_view::npos;
    std::string_view line = text.substr(0, end);
    if (hasLineEnd && line.ends_with('\r')) line.remove_suffix(1);
    if (line.size() <= limit) {
      text.remove_prefix(hasLineEnd ? end + 1 : text.size());
    } else {
      line = line.substr(0, limit);
      text.remove_prefix(limit);
    }
    read.pieces.push_back(line.substr(0, line.find('\0')));
  }
  return read;
}

struct Templates {
  std::string_view trail;
  std::string_view verify;
};

Templates splitTemplates(std::string_view text) {
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) return {text, text};
    if (text.substr(start, end - start) == kTemplateSeparator) return {text.substr(0, start), text.substr(end + 1)};
    start = end + 1;
  }
}

std::string doubledSeparators(std::string_view path) {
  std::string doubled;
  for (char c : path) {
    doubled += c;
    if (c == common::kPathSeparator) doubled += c;
  }
  return doubled;
}

std::string pathLine(std::string_view path) { return " `" + doubledSeparators(path) + "`"; }

// What the templates make of a trail file: its head and tail, and the body
// for a model.
struct Trail {
  Lines head;
  Lines tail;
  std::vector<std::string_view> verify;
  int pathLines = 0;

  explicit Trail(const Templates& templates) : verify(readPieces(templates.verify).pieces) {
    bool afterMarker = false;
    for (std::string_view piece : readPieces(templates.trail).pieces) {
      if (afterMarker) {
        tail.emplace_back(piece);
      } else if (piece == kBodyMarker) {
        afterMarker = true;
      } else {
        head.emplace_back(piece);
      }
    }
    for (std::string_view piece : verify) pathLines += piece == kPathPlaceholder ? 1 : 0;
  }
  bool bodyWritable() const { return pathLines == 1; }

  void appendBody(const std::string& path, std::string_view plainName, Lines& lines) const {
    for (std::string_view piece : verify) {
      if (piece.empty()) continue;
      if (piece == kPathPlaceholder) {
        lines.push_back(pathLine(path));
      } else if (piece == kFileNamePlaceholder) {
        lines.emplace_back(plainName);
      } else if (piece == kPartConfirmation && path.find(kPartExtension) == std::string::npos) {
        lines.insert(lines.end(), std::begin(kEraseLines), std::end(kEraseLines));
      } else {
        lines.emplace_back(piece);
      }
    }
  }
  void appendEnd(Lines& lines) const {
    lines.insert(lines.end(), tail.begin(), tail.end());
    lines.emplace_back(tambrel::kEndBlockLine);
  }
};

Lines linesOf(std::string_view text) {
  Lines lines;
  for (std::size_t end; (end = text.find('\n')) != std::string_view::npos; text.remove_prefix(end + 1))
    lines.emplace_back(text.substr(0, end));
  if (!text.empty()) lines.emplace_back(text);
  return lines;
}

std::string difference(const Lines& actual, const Lines& expected) {
  std::size_t i = 0;
  while (i < actual.size() && i < expected.size() && actual[i] == expected[i]) ++i;
  auto at = [i](const Lines& lines) { return i < lines.size() ? "'" + lines[i] + "'" : std::string("(none)"); };
  return std::to_string(actual.size()) + " lines, " + std::to_string(expected.size()) + " expected; line " +
         std::to_string(i + 1) + " is " + at(actual) + ", expected " + at(expected);
}

int generate(const Workspace& work, std::string_view listText, bool batch) {
  writeFile(work.list, listText);
  SilencedOutput silenced;
  return tambrel::VerifyInstanceGenerator::generateTrailFile(work.list, work.trail, work.trailTemplate,
                                                             work.verifyTemplate, batch);
}

// Checks the trail file generated with `result` and returns its lines.
Lines checkGenerated(const Workspace& work, const std::string& what, int result, bool produced,
                     const Lines& expected) {
  const std::string text = fileText(work.trail);
  FUZZ_CHECK(text.empty() || text.back() == '\n', what + ": the trail does not end with a line end");
  Lines lines = linesOf(text);
  FUZZ_CHECK(result == (produced ? 0 : 1), what + ": result " + std::to_string(result));
  FUZZ_CHECK(lines == expected, what + ": " + difference(lines, expected));
  FUZZ_CHECK(!produced || lines.back() == tambrel::kEndBlockLine, what + ": no end line");
  return lines;
}

void checkSingle(const Workspace& work, const Trail& trail, const Model& model) {
  const std::string path = work.pathOf(model);
  const int result = generate(work, path + "\n", false);
  Lines expected;
  if (model.exists) {
    expected = trail.head;
    trail.appendBody(path, model.plainName, expected);
    if (trail.bodyWritable()) trail.appendEnd(expected);
  }
  const Lines lines = checkGenerated(work, "single " + std::string(model.relativePath), result,
                                     model.exists && trail.bodyWritable(), expected);
  // What the executer takes for the model of the block.
  for (std::size_t i = trail.head.size(); i < lines.size(); ++i) {
    if (lines[i] != pathLine(path)) continue;
    std::string named;
    tambrel::TrailFileExecuter::quotedPathOf(lines[i], named);
    FUZZ_CHECK(named == path, "the path line of " + path + " names " + named);
  }
}

void checkBatch(const Workspace& work, const Trail& trail) {
  std::string list;
  Lines expected = trail.head;
  bool failed = false;
  for (const Model& model : kModels) {
    const std::string path = work.pathOf(model);
    list += path + "\n";
    // The first body that fails ends the list.
    if (!model.exists || failed) continue;
    trail.appendBody(path, model.plainName, expected);
    failed = !trail.bodyWritable();
  }
  trail.appendEnd(expected);
  const int result = generate(work, list, true);
  checkGenerated(work, "batch", result, trail.bodyWritable(), expected);
}

// A path line made of any path the input's first line names reads back as
// that path, each run of separators taken as one.
void checkPathRoundTrip(std::string_view text) {
  const std::vector<std::string_view> pieces = readPieces(text).pieces;
  if (pieces.empty()) return;
  const std::string path(pieces.front());
  std::string line;
  tambrel::VerifyTrailFile::doubleBackslashes(path, line);
  line = " `" + line + "`";
  std::string named;
  tambrel::TrailFileExecuter::quotedPathOf(line, named);
  std::string expected;
  for (char c : path)
    if (c != common::kPathSeparator || !expected.ends_with(common::kPathSeparator)) expected += c;
  FUZZ_CHECK(named == expected, "'" + path + "' reads back as '" + named + "'");
}

void checkRecordedTrail(const Workspace& work, std::string_view text) {
  bool marked = false;
  for (std::string_view piece : readPieces(text).pieces)
    for (std::string_view mark : kFailureMarks) marked = marked || piece.find(mark) != std::string_view::npos;
  writeFile(work.input, text);
  bool successful = false;
  {
    SilencedOutput silenced;
    successful = tambrel::TrailFileExecuter::executionSuccessful(work.input);
  }
  FUZZ_CHECK(successful == !marked, std::string("executionSuccessful gave ") + (successful ? "true" : "false"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const Workspace& work = workspace();
  const Templates templates = splitTemplates(text);
  writeFile(work.trailTemplate, templates.trail);
  writeFile(work.verifyTemplate, templates.verify);
  const Trail trail(templates);
  for (const Model& model : kModels) checkSingle(work, trail, model);
  checkBatch(work, trail);
  checkPathRoundTrip(text);
  checkRecordedTrail(work, text);
  return 0;
}
