/*
 * Replays a trail file against the session one line at a time, copying each non-blank line it
 * takes into a new numbered trail.txt.N record, along with error and out-of-sequence marks.
 * replay() reads and checks the file. step() matches each line against what is awaited: a command
 * argument, a dialog event, a menu pick or a command. start() begins a command and run() carries
 * it out through Session. Open and save take the next line as their argument, and save then waits
 * for dialog events. The fields waiting_, menu_, pending_, current_ and saved_ carry state from
 * line to line.
 */
#include "peers/xtop/trail_replayer.h"

#include <vector>

#include "peers/xtop/version_files.h"

namespace xtop {
namespace fs = std::filesystem;
using namespace toolkit;  // statuses

namespace {

// "~ Command `name`" (one form of the language).
constexpr std::string_view kCommandNames[] = {"open_model", "verify_instances", "save_model", "erase_model",
                                              "exit_session"};

// "~ Verb `a` `b` ...": the verb and the backquoted words; nothing for any
// other shape.
std::optional<std::vector<std::string_view>> parseEvent(std::string_view line) {
  // Example: "~ Command `save_model`" gives {"Command", "save_model"}. A word that does not start
  // with " `" or is never closed makes the whole line no event.
  if (line.substr(0, 2) != "~ ") return std::nullopt;
  line.remove_prefix(2);
  std::vector<std::string_view> parts;
  auto blank = line.find(' ');
  parts.push_back(line.substr(0, blank));
  // The rest keeps its leading blank, so that each following word can be checked for " `".
  line = blank == std::string_view::npos ? std::string_view() : line.substr(blank);
  while (!line.empty()) {
    // Fewer than 3 characters means a trailing blank or a lone " `", and neither is a word.
    if (line.size() < 3 || line.substr(0, 2) != " `") return std::nullopt;
    auto close = line.find('`', 2);
    if (close == std::string_view::npos) return std::nullopt;
    parts.push_back(line.substr(2, close - 2));
    line.remove_prefix(close + 1);
  }
  return parts;
}

// The path of a path line (a blank, a backquote, the path with doubled
// backslashes, a backquote); any other line is taken as the path itself.
std::string pathFromLine(std::string_view line) {
  // Each doubled backslash collapses to one and single ones pass through, so the line "
  // `C:\\w\\a.prt`" gives C:\w\a.prt.
  if (line.size() >= 3 && line.substr(0, 2) == " `" && line.back() == '`') {
    std::string_view inner = line.substr(2, line.size() - 3);
    std::string path;
    for (std::size_t i = 0; i < inner.size(); ++i) {
      path += inner[i];
      if (inner[i] == '\\' && i + 1 < inner.size() && inner[i + 1] == '\\') ++i;
    }
    return path;
  }
  // Only blanks are trimmed, not tabs; a line of blanks gives an empty path.
  auto first = line.find_first_not_of(' ');
  auto last = line.find_last_not_of(' ');
  return first == std::string_view::npos ? std::string() : std::string(line.substr(first, last - first + 1));
}

}  // namespace

TrailReplayer::TrailReplayer(Session& session, OutputLog& log, fs::path workingDirectory)
    : session_(session), log_(log), workingDirectory_(std::move(workingDirectory)) {}

bool TrailReplayer::openRecord(const fs::path& trail) {
  // The record is numbered one past the highest trail.txt version in the working directory, so
  // earlier records are kept.
  int n = highestVersion(workingDirectory_, "trail.txt") + 1;
  fs::path path = workingDirectory_ / ("trail.txt." + std::to_string(n));
  // Lines end in '\n' on every platform, as the trail was read.
  record_.open(path, std::ios::out | std::ios::binary | std::ios::trunc);
  if (!record_) {
    log_.error("cannot create the recorded trail " + path.string());
    return false;
  }
  record("!trail recorded by xtop.exe, replaying " + trail.string());
  return true;
}

// std::endl flushes each line, so the record holds everything replayed so far even if a later
// command never returns.
void TrailReplayer::record(std::string_view line) { record_ << line << std::endl; }

// Sets marked_, which makes replay() return 1, but the replay goes on.
void TrailReplayer::markError(std::string_view message) {
  record(std::string(kErrorMark) + " " + std::string(message));
  log_.error(std::string(message));
  marked_ = true;
}

void TrailReplayer::markOutOfSequence(std::size_t lineNumber, std::string_view expected) {
  std::string text =
      "!line " + std::to_string(lineNumber) + " is out of sequence, expected " + std::string(expected);
  record(text);
  // The log gets the text without the '!' that makes it a comment line in the record.
  log_.error(text.substr(1));
  marked_ = true;
}

// A pending wait is reported first, then an open menu; otherwise a command is expected.
std::string_view TrailReplayer::expectation() const {
  switch (waiting_) {
    case Waiting::kArgument:
      return "the argument of the command before";
    case Waiting::kStdConfirm:
      return "~ Activate `0_std_confirm` `OK`";
    case Waiting::kEraseSelect:
      return "~ Activate `file_erase` `sel_list`";
    case Waiting::kEraseOk:
      return "~ Activate `file_erase` `OK`";
    case Waiting::kNothing:
      break;
  }
  switch (menu_) {
    case Menu::kFile:
      return "a pick of the FILE menu";
    case Menu::kFamilyTable:
      return "a pick of the FAMTAB menu";
    case Menu::kTop:
      break;
  }
  return "a command";
}

int TrailReplayer::replay(const fs::path& given) {
  fs::path trail = given.is_absolute() ? given : workingDirectory_ / given;
  log_.info("replaying trail " + trail.string());
  if (!openRecord(trail)) return 1;
  std::error_code ec;
  std::ifstream in;
  // Binary: either line end is read, and the CR before a LF is dropped below.
  if (fs::is_regular_file(trail, ec)) in.open(trail, std::ios::binary);
  if (!in.is_open()) {
    markError("cannot open the trail file " + trail.string());
    return 1;
  }
  if (fs::file_size(trail, ec) > kMaxTrailFileSize) {
    markError("the trail file " + trail.string() + " is larger than " + std::to_string(kMaxTrailFileSize) +
              " bytes");
    return 1;
  }
  std::string line;
  std::size_t lineNumber = 0;
  bool going = true;
  bool replayedAny = false;
  while (going && std::getline(in, line)) {
    ++lineNumber;
    // The CR is dropped before the length check, so CRLF trails get the same limit.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > kMaxTrailLineLength) {
      markError("line " + std::to_string(lineNumber) + " is longer than " +
                std::to_string(kMaxTrailLineLength) + " characters");
      return 1;
    }
    // Blank lines are neither recorded nor counted as replayed, but they still advance lineNumber.
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    replayedAny = true;
    // step() returns false on exit or on an out-of-sequence line; the lines after that are neither
    // read nor recorded.
    going = step(line, lineNumber);
  }
  if (!replayedAny) {
    markError("the trail file " + trail.string() + " is empty");
    return 1;
  }
  // Ending mid-command is an error only if nothing stopped the replay. For example, a trail that
  // ends after "#FILE" reports waiting for a pick of the FILE menu.
  if (going && (waiting_ != Waiting::kNothing || menu_ != Menu::kTop))
    markError("the trail ended while waiting for " + std::string(expectation()));
  log_.info(marked_ ? "trail replayed with errors" : "trail replayed");
  return marked_ ? 1 : 0;
}

bool TrailReplayer::step(std::string_view line, std::size_t lineNumber) {
  record(line);
  // While an argument is awaited, any line, even one starting with '!' or '~', is taken as the
  // argument.
  if (waiting_ == Waiting::kArgument) {
    waiting_ = Waiting::kNothing;
    run(pending_, line);
    return pending_ != Command::kExit;
  }
  // line is not empty here because replay() skips blank lines.
  if (line[0] == '!') return true;  // a comment

  auto event = parseEvent(line);
  auto isActivate = [&](std::string_view dialog, std::string_view item) {
    return event && event->size() == 3 && (*event)[0] == "Activate" && (*event)[1] == dialog &&
           (*event)[2] == item;
  };
  // Each dialog wait accepts only its exact Activate event; anything else falls through to the
  // out-of-sequence mark.
  switch (waiting_) {
    case Waiting::kStdConfirm:
      if (!isActivate("0_std_confirm", "OK")) break;
      waiting_ = Waiting::kNothing;
      return true;
    case Waiting::kEraseSelect:
      if (!isActivate("file_erase", "sel_list")) break;
      waiting_ = Waiting::kEraseOk;
      return true;
    case Waiting::kEraseOk:
      if (!isActivate("file_erase", "OK")) break;
      waiting_ = Waiting::kNothing;
      // The erase dialog lists the models the saved model brought in; OK erases them.
      if (session_.eraseBrought(saved_) != kOk) markError("could not erase the models listed");
      return true;
    default:
      // The position in kCommandNames is cast to Command, so both must list the commands in the
      // same order. Commands by name are taken only outside any menu.
      if (menu_ == Menu::kTop && event && event->size() == 2 && (*event)[0] == "Command") {
        for (std::size_t i = 0; i < std::size(kCommandNames); ++i)
          if ((*event)[1] == kCommandNames[i]) return start(static_cast<Command>(i), lineNumber);
        break;
      }
      // For example, "#FILE" opens the FILE menu and a following "#SAVE" starts a save; a pick
      // that matches nothing is out of sequence.
      if (line[0] == '#') {
        std::string_view pick = line.substr(1);
        if (menu_ == Menu::kTop && pick == "FILE") return menu_ = Menu::kFile, true;
        if (menu_ == Menu::kTop && pick == "FAMTAB") return menu_ = Menu::kFamilyTable, true;
        if (menu_ == Menu::kFile) {
          if (pick == "OPEN") return start(Command::kOpen, lineNumber);
          if (pick == "SAVE") return start(Command::kSave, lineNumber);
          if (pick == "ERASE") return start(Command::kErase, lineNumber);
          if (pick == "EXIT") return start(Command::kExit, lineNumber);
        }
        if (menu_ == Menu::kFamilyTable && pick == "VERIFY") return start(Command::kVerify, lineNumber);
      }
      break;
  }
  markOutOfSequence(lineNumber, expectation());
  return false;
}

bool TrailReplayer::start(Command command, std::size_t) {
  // Starting a command always closes the menu, so each pick needs its menu opened again.
  menu_ = Menu::kTop;
  if (command == Command::kOpen || command == Command::kSave) {
    pending_ = command;
    waiting_ = Waiting::kArgument;
    return true;
  }
  pending_ = command;
  // Commands without an argument run at once; only exit ends the replay.
  run(command, "");
  return command != Command::kExit;
}

void TrailReplayer::run(Command command, std::string_view argument) {
  switch (command) {
    case Command::kOpen: {
      fs::path path = pathFromLine(argument);
      // Relative paths are taken from the working directory, not from the session's current
      // directory.
      if (path.is_relative()) path = workingDirectory_ / path;
      std::uint32_t id = 0;
      Status s = session_.open(path, id);
      if (s != kOk) return markError("cannot open " + path.string() + " (status " + std::to_string(s) + ")");
      current_ = id;
      log_.info("opened " + path.string());
      return;
    }
    case Command::kVerify: {
      // current_ is the model last opened and is 0 after an erase, so find() returns null.
      if (session_.find(current_) == nullptr) return markError("no model is open to verify");
      std::vector<std::string> failed;
      Status s = session_.verifyInstances(current_, failed);
      // The names of failed instances are reported before any other failing status is looked at.
      if (s == kNotFound) return markError(session_.find(current_)->key.fileName() + " has no family table");
      if (!failed.empty()) {
        std::string names;
        for (const auto& f : failed) names += (names.empty() ? "" : ", ") + f;
        return markError("instances failed verification: " + names);
      }
      if (s != kOk) return markError("verification failed (status " + std::to_string(s) + ")");
      return;
    }
    case Command::kSave: {
      // Example: "Box.prt.3" becomes "box.prt" once the version is cut. "box.prt" has a single dot
      // and is kept as it is.
      std::string name = lowerCase(pathFromLine(argument));
      // A version number after the name is allowed and means the model itself.
      auto lastDot = name.rfind('.');
      if (lastDot != std::string::npos && name.find('.') != lastDot &&
          name.find_first_not_of("0123456789", lastDot + 1) == std::string::npos)
        name.resize(lastDot);
      auto key = keyFromFileName(name);
      // A name with no key gives id 0, so key is known to be set once the check below passes.
      std::uint32_t id = key ? session_.idOf(*key) : 0;
      if (id == 0) return markError("cannot save " + name + ": it is not in session");
      Status s = session_.save(id);
      if (s != kOk) return markError("cannot save " + name + " (status " + std::to_string(s) + ")");
      saved_ = id;
      // A part waits for the standard confirmation; any other model waits for the erase dialog's
      // selection and then its OK, which erases the models the saved model brought in.
      waiting_ = key->kind == ModelKind::kPart ? Waiting::kStdConfirm : Waiting::kEraseSelect;
      return;
    }
    case Command::kErase: {
      if (session_.find(current_) == nullptr) return markError("no model is open to erase");
      Status s = session_.eraseAll(current_);
      if (s != kOk) return markError("cannot erase (status " + std::to_string(s) + ")");
      // After an erase, verify and erase fail until another model is opened.
      current_ = 0;
      return;
    }
    case Command::kExit:
      // Only logs; the replay stops because start() or step() returns false for exit.
      log_.info("exit requested by the trail");
      return;
  }
}

}  // namespace xtop
