// The run report, the list of failed files and resuming, with the real program against
// the whole chain: what other programs read of a run, after a normal run, a run with
// failures, a killed or stopped run, and a rerun or resumed run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tambrel/driver/csv.h"
#include "tambrel/tests/tambrel_run_fixture.h"

namespace tambrel::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using karvo::testing::eventually;
using toolkit::testing::readFile;

const csv::Record kHeader{"entry", "file", "pass", "step", "result", "reason", "iteration", "seconds"};

class RunReportTest : public TambrelRunTest {
 protected:
  void SetUp() override {
    TambrelRunTest::SetUp();
    if (HasFatalFailure()) return;
    model("bolt.prt", "PRT", "param DESCRIPTION text = Hex bolt\ninstance BOLT_M8X30\n");
    model("bracket.prt", "PRT", "instance BRACKET_NARROW\ninstance BRACKET_WIDE fails_verification\n");
    model("nut.prt", "PRT", "param DESCRIPTION text = Nut\n");
    model("refused.prt", "PRT", "param DESCRIPTION text = Refused\nfault ProMdlSave refuse\n");
    installFile("designate.txt", "description\n");
  }

  void listModels(const std::vector<std::string>& files, const std::string& list = "files.txt") {
    std::string text;
    for (const std::string& file : files) text += modelFile(file) + "\n";
    installFile(list, text);
  }
  void configure(std::string_view steps, std::string_view more = "") {
    writeIni("execute.steps=" + std::string(steps) +
             "\nbatch.verify=false\nuse.explicit.iteration=false\nfiles.list=files.txt\nparameters.file=designate.txt\n" +
             std::string(more));
  }
  // The report's records; a report that does not read back whole fails the test.
  std::vector<csv::Record> report(const std::string& name = "report.csv") {
    std::vector<csv::Record> records;
    std::string error;
    EXPECT_TRUE(csv::parse(installed(name), records, error)) << error << "\n" << installed(name);
    return records;
  }
  // entry, file, pass, step, result of each row after the header; the header is checked.
  std::vector<std::string> outcomes(const std::vector<csv::Record>& records) {
    std::vector<std::string> rows;
    EXPECT_FALSE(records.empty());
    if (records.empty()) return rows;
    EXPECT_EQ(records.front(), kHeader);
    for (std::size_t i = 1; i < records.size(); ++i) {
      const csv::Record& r = records[i];
      EXPECT_EQ(r.size(), kHeader.size());
      if (r.size() < 5) continue;
      rows.push_back(r[0] + " | " + r[1] + " | " + r[2] + " | " + r[3] + " | " + r[4]);
    }
    return rows;
  }
  std::string m(const std::string& file) const { return modelFile(file); }
};

// Each model and pass has its row as it finished: what was listed, the file worked on,
// the reason of a failure as the logs give it, the iteration saved, the time taken. The
// models that did not pass make a file list of their own.
TEST_F(RunReportTest, EveryModelAndPassHasItsRowAndTheFailedOnesAList) {
  listModels({"bolt.prt", "bracket.prt", "nut.prt", "refused.prt", "absent.prt"});
  configure("both");
  const Run run = runTambrel();
  EXPECT_EQ(run.status, 0) << run.console;
  const std::vector<csv::Record> records = report();
  EXPECT_THAT(outcomes(records),
              ElementsAre(m("absent.prt") + " | " + m("absent.prt") + " | 1 | designate | skipped",
                          m("bolt.prt") + " | " + m("bolt.prt") + " | 1 | designate | passed",
                          m("bracket.prt") + " | " + m("bracket.prt") + " | 1 | designate | passed",
                          m("nut.prt") + " | " + m("nut.prt") + " | 1 | designate | passed",
                          m("refused.prt") + " | " + m("refused.prt") + " | 1 | designate | failed",
                          m("nut.prt") + " | " + m("nut.prt.1") + " | 2 | verify | skipped",
                          m("bolt.prt") + " | " + m("bolt.prt.1") + " | 2 | verify | passed",
                          m("bracket.prt") + " | " + m("bracket.prt.1") + " | 2 | verify | failed"));
  ASSERT_EQ(records.size(), 9u);
  // Reasons: the log's own lines; none for a model that passed.
  EXPECT_EQ(records[1][5], "Could not read input file " + m("absent.prt"));
  EXPECT_EQ(records[2][5], "");
  EXPECT_THAT(records[5][5], ::testing::StartsWith(m("refused.prt") +
                                                   " could not be processed due to an unknown error.\nReason: Could "
                                                   "not save file "));
  EXPECT_THAT(installed("designate.log"), HasSubstr(m("refused.prt") + " could not be processed due to an unknown error."));
  EXPECT_EQ(records[6][5], m("nut.prt.1") + " will not be processed in this pass because it is not a generic.");
  EXPECT_THAT(records[8][5], HasSubstr("Failed verification: " + m("bracket.prt.1")));
  // Iterations saved: pass 1 saved .1, pass 2 saved .2; a failure saves none.
  EXPECT_EQ(records[2][6], "1");
  EXPECT_EQ(records[5][6], "");
  EXPECT_EQ(records[7][6], "2");
  for (std::size_t i = 1; i < records.size(); ++i) EXPECT_NO_THROW((void)std::stod(records[i][7])) << records[i][7];
  EXPECT_EQ(installed("failed.txt"), m("bracket.prt") + "\n" + m("refused.prt") + "\n" + m("absent.prt") + "\n");
  // The console and the logs are those of a run without a report.
  EXPECT_THAT(run.console, Not(HasSubstr("report")));
  EXPECT_THAT(installed("execute.log"), Not(HasSubstr("report")));
}

// The failed list is a file list: given on the command line, it runs exactly those
// models again; nothing else is touched.
TEST_F(RunReportTest, TheFailedListRunsExactlyTheFailedModelsAgain) {
  listModels({"bolt.prt", "refused.prt", "nut.prt"});
  configure("designate");
  ASSERT_EQ(runTambrel().status, 0);
  ASSERT_EQ(installed("failed.txt"), m("refused.prt") + "\n");
  // The fault is mended; the rerun passes it and lists nothing as failed.
  model("refused.prt", "PRT", "param DESCRIPTION text = Refused\n");
  const Run rerun = runTambrel({"failed.txt"});
  EXPECT_EQ(rerun.status, 0) << rerun.console;
  EXPECT_TRUE(containsInOrder(rerun.console, {"1 files to be processed.", "Saving file as " + m("refused.prt.1"),
                                              "Successfully designated 1 of 1 files."}));
  EXPECT_THAT(rerun.console, Not(HasSubstr(m("bolt.prt"))));
  EXPECT_FALSE(fs::exists(dir_.path() / "models" / "bolt.prt.2"));
  EXPECT_EQ(installed("failed.txt"), "");
  EXPECT_THAT(outcomes(report()), ElementsAre(m("refused.prt") + " | " + m("refused.prt") + " | 1 | designate | passed"));
}

// Paths with commas and quotes, and reasons of several lines, stay whole fields.
TEST_F(RunReportTest, PathsAndReasonsWithCommasQuotesAndLineBreaksStayOneField) {
  const std::string odd = "a,b \"c\"";
  dir_.write(fs::path("models") / odd / "bolt.prt", toolkit::testing::modelText("PRT", "param DESCRIPTION text = Odd\n"));
  dir_.write(fs::path("models") / odd / "refused.prt",
             toolkit::testing::modelText("PRT", "param DESCRIPTION text = Refused\nfault ProMdlSave refuse\n"));
  const std::string bolt = (dir_.path() / "models" / odd / "bolt.prt").string();
  const std::string refused = (dir_.path() / "models" / odd / "refused.prt").string();
  installFile("files.txt", bolt + "\n" + refused + "\n");
  configure("designate");
  ASSERT_EQ(runTambrel().status, 0);
  EXPECT_THAT(installed("report.csv"), HasSubstr("\"" + dir_.path().string() + "/models/a,b \"\"c\"\"/bolt.prt\""));
  const std::vector<csv::Record> records = report();
  EXPECT_THAT(outcomes(records), ElementsAre(bolt + " | " + bolt + " | 1 | designate | passed",
                                             refused + " | " + refused + " | 1 | designate | failed"));
  ASSERT_EQ(records.size(), 3u);
  EXPECT_THAT(records[2][5], HasSubstr("unknown error.\nReason: "));
  EXPECT_EQ(installed("failed.txt"), refused + "\n");
}

// A killed run leaves a report that reads whole, with the rows of the models it
// finished; resumed, the next run skips those and processes the others.
TEST_F(RunReportTest, AKilledRunLeavesAValidReportAndIsResumedWhereItStopped) {
  model("slow.prt", "PRT", "param DESCRIPTION text = Slow\nfault ProMdlRetrieve delay 2000\n");
  listModels({"bolt.prt", "nut.prt", "slow.prt", "bracket.prt"});
  configure("designate", "resume=true\n");
  const Run killed = runTambrel({}, [&](ktsys::ProcessId tambrel) {
    ASSERT_TRUE(eventually([&] { return consoleSoFar().find("(3 of 4)") != std::string::npos; }, kUntilThere))
        << consoleSoFar();
    ASSERT_EQ(::kill(tambrel, SIGKILL), 0);
  });
  EXPECT_EQ(killed.status, -SIGKILL);
  EXPECT_THAT(outcomes(report()), ElementsAre(m("bolt.prt") + " | " + m("bolt.prt") + " | 1 | designate | passed",
                                              m("nut.prt") + " | " + m("nut.prt") + " | 1 | designate | passed"));
  // The servers of the killed run may still be there; the next run uses them or new ones.
  const Run resumed = runTambrel();
  EXPECT_EQ(resumed.status, 0) << resumed.console;
  EXPECT_TRUE(containsInOrder(resumed.console, {"Resuming: 2 of 4 models already done", "2 files to be processed.",
                                                "Processing file " + m("slow.prt") + " (1 of 2) for designation",
                                                "Processing file " + m("bracket.prt") + " (2 of 2) for designation"}));
  EXPECT_THAT(resumed.console, Not(HasSubstr("Processing file " + m("bolt.prt"))));
  EXPECT_FALSE(fs::exists(dir_.path() / "models" / "bolt.prt.2")) << "a model done is not done again";
  EXPECT_THAT(outcomes(report()), ElementsAre(m("bolt.prt") + " | " + m("bolt.prt") + " | 1 | designate | passed",
                                              m("nut.prt") + " | " + m("nut.prt") + " | 1 | designate | passed",
                                              m("slow.prt") + " | " + m("slow.prt") + " | 1 | designate | passed",
                                              m("bracket.prt") + " | " + m("bracket.prt") + " | 1 | designate | passed"));
  EXPECT_EQ(installed("failed.txt"), "");
  expectNothingLeftRunning();
}

// A run stopped by a signal lists the models it had not reached among the failed ones.
TEST_F(RunReportTest, AStoppedRunListsWhatItDidNotReach) {
  model("slow.prt", "PRT", "param DESCRIPTION text = Slow\nfault ProMdlRetrieve delay 1500\n");
  listModels({"bolt.prt", "slow.prt", "nut.prt", "bracket.prt"});
  configure("designate");
  const Run run = runTambrel({}, [&](ktsys::ProcessId tambrel) {
    ASSERT_TRUE(eventually([&] { return consoleSoFar().find("(2 of 4)") != std::string::npos; }, kUntilThere))
        << consoleSoFar();
    ASSERT_EQ(::kill(tambrel, SIGINT), 0);
  });
  EXPECT_EQ(run.status, 255) << run.console;
  EXPECT_THAT(outcomes(report()), ElementsAre(m("bolt.prt") + " | " + m("bolt.prt") + " | 1 | designate | passed",
                                              m("slow.prt") + " | " + m("slow.prt") + " | 1 | designate | passed"));
  EXPECT_EQ(installed("failed.txt"), m("nut.prt") + "\n" + m("bracket.prt") + "\n");
  expectNothingLeftRunning();
}

// An earlier report that cannot be read whole proves nothing: resume says so, and every
// model is processed.
TEST_F(RunReportTest, ADamagedEarlierReportMakesResumeProcessEverything) {
  listModels({"bolt.prt", "nut.prt"});
  configure("designate", "resume=true\n");
  const std::string header = "entry,file,pass,step,result,reason,iteration,seconds\r\n";
  const std::string boltDone = m("bolt.prt") + "," + m("bolt.prt") + ",1,designate,passed,,1,0.100\r\n";
  const struct {
    std::string report, problem;
  } cases[] = {
      {header + boltDone + m("nut.prt") + "," + m("nut.prt") + ",1,desig", "line 3: the last record is cut off"},
      {"entry,file,pass\r\n" + boltDone, "line 1: not the columns of a run report"},
      {header + m("bolt.prt") + ",1,designate,passed\r\n", "record 2: not a row of a run report"},
  };
  for (const auto& c : cases) {
    installFile("report.csv", c.report);
    const Run run = runTambrel();
    EXPECT_EQ(run.status, 0) << run.console;
    EXPECT_THAT(run.console, HasSubstr("WARNING: Resuming: the earlier report report.csv cannot be used (" + c.problem +
                                       "); every model is processed.\n"));
    EXPECT_TRUE(containsInOrder(run.console, {"2 files to be processed.", "Successfully designated 2 of 2 files."}));
    EXPECT_EQ(outcomes(report()).size(), 2u);
  }
}

// Report and list names that would lose data or cannot be written stop the run before
// anything is done.
TEST_F(RunReportTest, OutputsThatCannotBeWrittenOrNameAnInputAreRefused) {
  listModels({"nut.prt"});
  fs::create_directories(install_ / "reports");
  const struct {
    std::string settings, message;
  } cases[] = {
      {"report.file=reports", "The file specified by report.file (reports) is a directory."},
      {"report.file=files.txt", "The file specified by report.file (files.txt) is the list of files to process (files.txt)."},
      {"failed.list=designate.txt",
       "The file specified by failed.list (designate.txt) is the list of parameters to designate (parameters.file) "
       "(designate.txt)."},
      {"failed.list=./execute.log", "The file specified by failed.list (./execute.log) is the log file of execute.log (execute.log)."},
      {"report.file=out.txt\nfailed.list=./out.txt", "report.file and failed.list name the same file (out.txt)."},
      {"report.file=nowhere/report.csv",
       "The file specified by report.file (nowhere/report.csv) cannot be written: its directory nowhere: No such file "
       "or directory."},
      {"resume=yes", "yes is not a valid resume option."},
      {"report.file=\nresume=true", "resume=true needs a report.file to resume from."},
  };
  for (const auto& c : cases) {
    configure("designate", c.settings + "\n");
    const Run run = runTambrel();
    EXPECT_EQ(run.status, 255) << c.settings;
    EXPECT_TRUE(containsInOrder(run.console, {"ERROR: " + c.message,
                                              "ERROR: tambrel.ini incorrectly configured, please check configuration "
                                              "settings."}))
        << run.console;
    EXPECT_EQ(installed("files.txt"), m("nut.prt") + "\n") << c.settings;
    EXPECT_TRUE(cadStarts().empty()) << c.settings;
  }
}

}  // namespace
}  // namespace tambrel::testing
