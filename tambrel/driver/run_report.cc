#include "tambrel/driver/run_report.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "platform/system/file.h"
#include "platform/system/file_names.h"
#include "tambrel/driver/csv.h"
#include "tambrel/driver/log.h"
#include "tambrel/driver/util.h"

namespace tambrel::runreport {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kPassed = "passed";
constexpr std::string_view kFailed = "failed";
constexpr std::string_view kSkipped = "skipped";
constexpr std::string_view kVerifyStep = "verify";
constexpr std::size_t kColumnCount = std::size(kColumns);
constexpr int kSecondsDecimals = 3;  // milliseconds
// The report and the list are readable by all, as files a run writes usually are.
constexpr ktsys::Permissions kSharedFileMode = 0644;

// How far an entry got in each pass of this run.
enum class Outcome { kNone, kPassed, kFailed };

struct State {
  bool started = false;
  Settings settings;
  Steps steps;
  std::vector<Entry> entries;
  std::vector<bool> done;  // proved done by the earlier report
  std::vector<Outcome> passOne, passTwo;
  // Every name a model has had in this run (listed, saved), to the entries it belongs to.
  std::multimap<std::string, std::size_t> entriesOf;
  std::FILE* report = nullptr;

  // The model or batch in flight.
  bool inFlight = false;
  int pass = 0;
  std::vector<std::string> files;
  std::vector<std::string> reasons;
  Clock::time_point since;
};

State& state() {
  static State s;
  return s;
}

void say(const std::string& text, int level) { logMessage(Console, {}, {}, text, level); }

std::vector<Outcome>& outcomesOf(int pass) { return pass == 1 ? state().passOne : state().passTwo; }

// The entry a file of the pass belongs to: the first of its entries without an outcome in
// that pass yet (a file listed twice is processed twice).
std::optional<std::size_t> entryOf(int pass, const std::string& file) {
  State& s = state();
  const auto [first, last] = s.entriesOf.equal_range(file);
  std::optional<std::size_t> any;
  for (auto it = first; it != last; ++it) {
    if (!any) any = it->second;
    if (outcomesOf(pass)[it->second] == Outcome::kNone) return it->second;
  }
  return any;
}

std::string stepOf(int pass) { return pass == 1 ? state().steps.passOne : std::string(kVerifyStep); }

// The iteration number of a saved file (bolt.prt.4 gives 4); empty for none.
std::string iterationOf(const std::string& saved) {
  if (!Util::isIteratedFileName(saved)) return {};
  return saved.substr(saved.rfind('.') + 1);
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
  return text;
}

void writeRecord(const csv::Record& record) {
  State& s = state();
  if (s.report == nullptr) return;
  const std::string line = csv::format(record);
  // Each row reaches the file as the model finishes, so that a run that dies leaves the
  // rows of what it did.
  if (std::fwrite(line.data(), 1, line.size(), s.report) != line.size() || std::fflush(s.report) != 0) {
    say("Unable to write the run report " + s.settings.reportFile + " (" + std::strerror(errno) +
            "); it ends here.",
        Error);
    std::fclose(s.report);
    s.report = nullptr;
  }
}

void writeRow(std::size_t entry, int pass, const std::string& file, std::string_view result,
              const std::string& reason, const std::string& iteration, double seconds) {
  std::ostringstream secondsText;
  secondsText << std::fixed << std::setprecision(kSecondsDecimals) << seconds;
  writeRecord({state().entries[entry].listed, file, std::to_string(pass), stepOf(pass), std::string(result), reason,
               iteration, secondsText.str()});
}

// The rows of the earlier report, when it can be read whole and has this report's columns.
std::optional<std::vector<csv::Record>> earlierRows(const std::string& path, std::string& problem) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::vector<csv::Record>{};  // none yet: nothing is done
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<csv::Record> records;
  if (!csv::parse(text, records, problem)) return std::nullopt;
  if (records.empty() || records.front() != csv::Record(std::begin(kColumns), std::end(kColumns))) {
    problem = "line 1: not the columns of a run report";
    return std::nullopt;
  }
  records.erase(records.begin());
  for (std::size_t i = 0; i < records.size(); ++i) {
    const csv::Record& r = records[i];
    const bool known = r.size() == kColumnCount && (r[2] == "1" || r[2] == "2") &&
                       (r[4] == kPassed || r[4] == kFailed || r[4] == kSkipped);
    if (!known) {
      problem = "record " + std::to_string(i + 2) + ": not a row of a run report";
      return std::nullopt;
    }
  }
  return records;
}

// The entries the earlier rows prove done for these steps, and those rows.
void resumeFrom(const std::vector<csv::Record>& rows, std::vector<csv::Record>& kept) {
  State& s = state();
  std::map<std::string, std::pair<bool, bool>> passedBy;  // listed: pass 1 passed, pass 2 passed or left out
  for (const csv::Record& r : rows) {
    auto& passed = passedBy[r[0]];
    if (r[2] == "1" && r[3] == s.steps.passOne && r[4] == kPassed) passed.first = true;
    if (r[2] == "2" && (r[4] == kPassed || r[4] == kSkipped)) passed.second = true;
  }
  for (std::size_t i = 0; i < s.entries.size(); ++i) {
    const auto it = passedBy.find(s.entries[i].listed);
    s.done[i] = s.entries[i].readable && it != passedBy.end() && it->second.first &&
                (!s.steps.verify || it->second.second);
  }
  std::set<std::string> doneEntries;
  for (std::size_t i = 0; i < s.entries.size(); ++i)
    if (s.done[i]) doneEntries.insert(s.entries[i].listed);
  for (const csv::Record& r : rows)
    if (doneEntries.count(r[0]) != 0) kept.push_back(r);
}

// Writes text to a fresh file beside path and renames it over path, so that path holds
// either the old text or the new, never part of one. Returns the file, still open for
// appending, or null with error telling why.
std::FILE* replaceWith(const std::string& path, const std::string& text, ktsys::SystemError& error) {
  std::string temporary;
  ktsys::File file = ktsys::File::createUnique(path + ".", temporary);
  if (!file.isOpen()) {
    error = file.error();
    return nullptr;
  }
  error = file.write(text);
  if (!error) error = file.setPermissions(kSharedFileMode);
  std::FILE* stream = nullptr;
  if (!error) {
    stream = file.intoStream("w");
    if (stream == nullptr) error = file.error();
  }
  if (!error) error = ktsys::replaceFile(temporary, path);
  if (!error) return stream;
  if (stream != nullptr) std::fclose(stream);
  ktsys::removeFile(temporary);
  return nullptr;
}

void captureReason(int, int level, std::string_view text) {
  State& s = state();
  if (s.inFlight && level <= Warning) s.reasons.emplace_back(text);
}

}  // namespace

std::vector<std::string> start(const Settings& settings, const std::vector<Entry>& entries, const Steps& steps) {
  State& s = state();
  s = State{};
  s.started = true;
  s.settings = settings;
  s.steps = steps;
  s.entries = entries;
  s.done.assign(entries.size(), false);
  s.passOne.assign(entries.size(), Outcome::kNone);
  s.passTwo.assign(entries.size(), Outcome::kNone);
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (entries[i].readable) s.entriesOf.emplace(entries[i].file, i);

  std::vector<csv::Record> kept;
  if (settings.resume && !settings.reportFile.empty()) {
    std::string problem;
    const std::optional<std::vector<csv::Record>> rows = earlierRows(settings.reportFile, problem);
    std::size_t readable = 0, done = 0;
    if (rows) resumeFrom(*rows, kept);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      readable += entries[i].readable ? 1 : 0;
      done += s.done[i] ? 1 : 0;
    }
    if (rows) {
      say("Resuming: " + std::to_string(done) + " of " + std::to_string(readable) + " models already done", Info);
    } else {
      say("Resuming: the earlier report " + settings.reportFile + " cannot be used (" + problem +
              "); every model is processed.",
          Warning);
    }
  }

  if (!settings.reportFile.empty()) {
    std::string text = csv::format(csv::Record(std::begin(kColumns), std::end(kColumns)));
    for (const csv::Record& row : kept) text += csv::format(row);
    ktsys::SystemError error;
    s.report = replaceWith(settings.reportFile, text, error);
    if (s.report == nullptr)
      say("Unable to write the run report " + settings.reportFile + " (" + ktsys::errorText(error.code) + ").",
          Error);
  }
  setLogObserver(&captureReason);

  std::vector<std::string> files;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].readable) {
      s.passOne[i] = Outcome::kFailed;
      writeRow(i, 1, entries[i].file, kSkipped, "Could not read input file " + entries[i].file, {}, 0);
    } else if (!s.done[i]) {
      files.push_back(entries[i].file);
    }
  }
  return files;
}

void begin(int pass, const std::vector<std::string>& files) {
  State& s = state();
  if (!s.started) return;
  s.inFlight = true;
  s.pass = pass;
  s.files = files;
  s.reasons.clear();
  s.since = Clock::now();
}

void end(bool passed, const std::vector<std::string>& savedFiles) {
  State& s = state();
  if (!s.started || !s.inFlight) return;
  s.inFlight = false;
  const double seconds = std::chrono::duration<double>(Clock::now() - s.since).count() /
                         static_cast<double>(std::max<std::size_t>(s.files.size(), 1));
  const std::string reason = passed ? std::string() : joined(s.reasons);
  for (std::size_t i = 0; i < s.files.size(); ++i) {
    const std::optional<std::size_t> entry = entryOf(s.pass, s.files[i]);
    if (!entry) continue;
    const std::string saved = i < savedFiles.size() ? savedFiles[i] : std::string();
    outcomesOf(s.pass)[*entry] = passed ? Outcome::kPassed : Outcome::kFailed;
    if (!saved.empty() && saved != s.files[i]) s.entriesOf.emplace(saved, *entry);
    writeRow(*entry, s.pass, s.files[i], passed ? kPassed : kFailed, reason, passed ? iterationOf(saved) : "", seconds);
  }
}

void skip(int pass, const std::string& file, const std::string& reason) {
  State& s = state();
  if (!s.started) return;
  const std::optional<std::size_t> entry = entryOf(pass, file);
  if (!entry) return;
  outcomesOf(pass)[*entry] = Outcome::kPassed;  // left out on purpose: nothing to do again
  writeRow(*entry, pass, file, kSkipped, reason, {}, 0);
}

void finish() {
  State& s = state();
  if (!s.started) return;
  setLogObserver(nullptr);
  if (s.report != nullptr) std::fclose(s.report);
  s.report = nullptr;
  s.started = false;
  if (s.settings.failedList.empty()) return;
  std::string text;
  for (std::size_t i = 0; i < s.entries.size(); ++i) {
    const bool passed = s.done[i] || (s.passOne[i] == Outcome::kPassed &&
                                      (!s.steps.verify || s.passTwo[i] == Outcome::kPassed));
    if (!passed) text += s.entries[i].listed + "\n";
  }
  ktsys::SystemError error;
  std::FILE* list = replaceWith(s.settings.failedList, text, error);
  if (list == nullptr) {
    say("Unable to write the list of failed files " + s.settings.failedList + " (" +
            ktsys::errorText(error.code) + ").",
        Error);
    return;
  }
  std::fclose(list);
}

}  // namespace tambrel::runreport
