// What a run did, in forms other programs read: the run report (one CSV row per model and
// pass, written as each model finishes), the list of the entries that did not pass (a
// file list to run again), and resuming from the report of an earlier run. Beside the
// console and the logs, which it leaves as they are, but for the one line that says how
// much a resumed run skips. Free functions over process-wide state; single-threaded.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tambrel::runreport {

// The report's columns, its first row.
inline constexpr std::string_view kColumns[] = {"entry",  "file",      "pass",    "step",
                                                 "result", "reason",    "iteration", "seconds"};

struct Settings {
  std::string reportFile;  // the report; empty for none
  std::string failedList;  // the list of what did not pass; empty for none
  bool resume = false;     // skip what the earlier report proves done
};

// One non-empty entry of the file list.
struct Entry {
  std::string listed;  // as listed
  std::string file;    // the file it names, after the newest-iteration rule
  bool readable = true;  // false: never processed ("Could not read input file ...")
};

// What the run does to each model: the step of pass 1 ("regenerate", "add", "designate"
// or "add+designate"; empty for no pass 1) and whether pass 2 verifies.
struct Steps {
  std::string passOne;
  bool verify = false;
};

// Starts the run's report and list. With resume, first reads the earlier report at
// settings.reportFile: the entries it shows passed in every pass of `steps` are not
// processed again ("Resuming: N of M models already done" on the console once) and
// their rows are kept in the new report. An earlier report that cannot be read whole
// (a cut line, other columns) is said so on the console, and every model is processed.
// Unreadable entries get their row at once. Returns the files to process, in list order.
// A report that cannot be started is said on the console; the run goes on without it.
std::vector<std::string> start(const Settings& settings, const std::vector<Entry>& entries, const Steps& steps);

// The model (or, for a batch, the models) that a pass works on from now: its Error,
// FatalError and Warning lines in the logs are its reason if it fails.
void begin(int pass, const std::vector<std::string>& files);
// Ends what begin started: one row per file, passed or failed; savedFiles (one per
// file, or none) names what the pass saved, whose iteration the row carries. A batch's
// time is shared equally among its rows.
void end(bool passed, const std::vector<std::string>& savedFiles = {});
// A row for a model that the pass leaves out, with the reason.
void skip(int pass, const std::string& file, const std::string& reason);

// Writes the list of the entries that did not pass: failed, never readable, or not
// reached by a run that stopped. Ends the report.
void finish();

// A model of a pass, as one scope: failed unless passed() is called before it ends.
class Model {
 public:
  Model(int pass, const std::string& file) { begin(pass, {file}); }
  ~Model() { end(passed_, saved_.empty() ? std::vector<std::string>{} : std::vector<std::string>{saved_}); }
  Model(const Model&) = delete;
  Model& operator=(const Model&) = delete;
  // savedFile: what the pass saved, or empty.
  void passed(const std::string& savedFile = {}) {
    passed_ = true;
    saved_ = savedFile;
  }

 private:
  bool passed_ = false;
  std::string saved_;
};

}  // namespace tambrel::runreport
