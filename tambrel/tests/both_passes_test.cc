// Both passes of tambrel end to end: pass 1, then the verification of family-table
// instances by replaying trail files with the CAD stand-in.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tambrel/tests/tambrel_run_fixture.h"

namespace tambrel::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using toolkit::testing::readFile;

// Runs the whole program against three models: bolt with two instances, bracket with one instance
// marked to fail verification, and nut with no instances, which is therefore not a generic.
class BothPassesTest : public TambrelRunTest {
 protected:
  void SetUp() override {
    TambrelRunTest::SetUp();
    // A fatal failure in the base setup leaves the sandbox unusable, so no models are written.
    if (HasFatalFailure()) return;
    model("bolt.prt", "PRT", "param DESCRIPTION text = Hex bolt\ninstance BOLT_M8X30\ninstance BOLT_M8X50\n");
    model("bracket.prt", "PRT", "instance BRACKET_NARROW\ninstance BRACKET_WIDE fails_verification\n");
    model("nut.prt", "PRT", "param DESCRIPTION text = Nut\n");
    installFile("designate.txt", "description\n");
  }

  // Writes files.txt with one full model path per line, in the order given.
  void listModels(const std::vector<std::string>& files) {
    std::string list;
    for (const std::string& file : files) list += m(file) + "\n";
    installFile("files.txt", list);
  }
  // steps picks the passes; batch sets batch.verify to "true" or "false". Explicit iterations are
  // off, so models are named without an iteration number unless saved later.
  void configure(std::string_view steps, std::string_view batch) {
    writeIni("execute.steps=" + std::string(steps) + "\nbatch.verify=" + std::string(batch) +
             "\nuse.explicit.iteration=false\nfiles.list=files.txt\nparameters.file=designate.txt\n");
  }
  std::string m(const std::string& file) const { return modelFile(file); }
};

// With the steps set to verify, pass 1 regenerates both models; only bolt, a generic, goes on to
// pass 2.
TEST_F(BothPassesTest, RegeneratesThenVerifiesTheGenerics) {
  listModels({"bolt.prt", "nut.prt"});
  configure("verify", "false");
  const Run run = runTambrel();
  EXPECT_EQ(run.status, 0) << run.errors;
  const std::string bolt = m("bolt.prt"), nut = m("nut.prt");
  const std::string stars = "***************************************************\n";
  const std::string hyphens = "---------------------------------------------------\n";
  // The whole console is compared, so any added, dropped or reordered line in either pass or
  // summary fails the test.
  EXPECT_EQ(run.console, "\n"
                         "No list of files to process specified.\n"
                         "Using default file (files.txt) indicated by the files.list option in tambrel.ini.\n"
                         "Indicated version of Pro/Engineer in tambrel.ini is wildfire\n"
                         "\n"
                         "2 files to be processed.\n"
                         "\n" + stars + "PASS 1: REGENERATING FILES\n" + stars +
                             "\n"
                             "Processing file " + bolt + " (1 of 2) for regeneration.\n"
                             "Trying to regenerate " + bolt + "\n"
                             "Family table generic found: " + bolt + "\n"
                             "Successfully regenerated: " + bolt + "\n"
                             "\n"
                             "Processing file " + nut + " (2 of 2) for regeneration.\n"
                             "Trying to regenerate " + nut + "\n"
                             "Successfully regenerated: " + nut + "\n"
                             "\n"
                             "Successfully regenerated 2 of 2 files.\n"
                             "\n" + hyphens + "PASS SUMMARY\n" + hyphens + "Passed files\n" + hyphens + "  " + bolt +
                             "\n  " + nut + "\n"
                             "\n" + stars + "PASS 2: VERIFYING FAMILY TABLE INSTANCES\n" + stars +
                             "\n"
                             "Found 1 family table generic to verify.\n"
                             "\n"
                             "Processing file " + bolt + " (1 of 1) for verification.\n"
                             "Trail file created successfully for " + bolt + "\n"
                             "Attempting verification of " + bolt + "\n"
                             "Successful verification, saved as " + bolt + ".1\n"
                             "Successfully verified 1 of 1 files.\n"
                             "\n" + hyphens + "PASS SUMMARY\n" + hyphens + "Passed files\n" + hyphens + "  " + bolt +
                             ".1\n");
  EXPECT_THAT(run.console, Not(HasSubstr("Failed files")));
  // Nut is skipped in pass 2 with a warning in the verify log only.
  EXPECT_THAT(installed("verify.log"),
              HasSubstr("Tambrel.main...WARNING: " + nut +
                        " will not be processed in this pass because it is not a generic.\n"));
  // The verified copy is saved as the next iteration, .1.
  EXPECT_THAT(readFile(dir_.path() / "models" / "bolt.prt.1"), HasSubstr("instance BOLT_M8X50 verified"));
  // The work files of the pass, and the CAD output of the replay in the output logs,
  // under the model's newest iteration. The replay ran in a directory of its own, which
  // is gone.
  EXPECT_THAT(installed("temp.txt"), bolt + "\n");
  EXPECT_THAT(installed("temp_trail.txt"), HasSubstr("--VERIFIER_END_BLOCK--"));
  // The replay's output is logged under bolt's newest iteration, after the pass-1 output.
  EXPECT_TRUE(containsInOrder(installed("std.out.log"),
                              {"Tambrel.regenFiles...Logging Pro/E output files for designate step",
                               "Tambrel.verifyFiles...Logging Pro/E output files for file " + bolt +
                                   ".1 in verify step",
                               "***************************************************", "trail replayed"}));
  // The output was looked for inside the per-pass directory; the empty temporary directory
  // afterwards shows that directory was removed.
  EXPECT_THAT(installed("execute.log"),
              HasSubstr("Looking for Pro/E output files in " + (dir_.path() / "tmp" / "tambrel-replay-").string()));
  EXPECT_TRUE(fs::is_empty(dir_.path() / "tmp"));
}

// What another user of the machine plants in the shared temporary directory is never
// replayed, followed or read: a clean record and a passing block there do not pass a
// failing generic, and links named like the CAD output do not reach their targets.
TEST_F(BothPassesTest, FilesPlantedInTheTemporaryDirectoryAreLeftAlone) {
  // Prepares the shared temporary directory with a planted block file, a planted trail record, and
  // std.out and std.err links pointing at a file that must stay untouched.
  const fs::path tmp = dir_.path() / "tmp";
  const fs::path victim = dir_.path() / "victim.txt";
  dir_.write("victim.txt", "precious\n");
  dir_.write("tmp/verifier_temp.txt", "!planted block\n");
  dir_.write("tmp/trail.txt.99", "!a clean record of somebody else's replay\n");
  for (const char* name : {"std.out", "std.err"}) fs::create_symlink(victim, tmp / name);
  listModels({"bracket.prt", "bolt.prt"});
  // Every CAD start notes the directory it runs in and that directory's mode.
  const fs::path seen = dir_.path() / "directories.txt";
  // A wrapper around the CAD start script that appends the working directory and its octal mode to
  // directories.txt, then hands over to the original script with the same arguments.
  const fs::path noting = dir_.write("proe/bin/noting.sh", "#!/bin/sh\nstat -c '%n %a' \"$PWD\" >> '" + seen.string() +
                                                              "'\nexec \"" + startScript_.string() + "\" \"$@\"\n");
  fs::permissions(noting, fs::perms::owner_all);
  // From here on the run starts the CAD system through the wrapper.
  startScript_ = noting;
  configure("verify", "false");
  const Run run = runTambrel();
  EXPECT_EQ(run.status, 0) << run.console << run.errors;
  // Each replay ran in the pass's own directory under the temporary directory, which only
  // its owner may use.
  std::vector<std::string> replayDirectories;
  for (const std::string& line : linesOf(readFile(seen)))
    if (line.starts_with((tmp / "tambrel-replay-").string())) replayDirectories.push_back(line);
  // Two generics, one-by-one, give exactly two CAD starts inside a replay directory.
  ASSERT_EQ(replayDirectories.size(), 2u) << readFile(seen);
  EXPECT_EQ(replayDirectories[0], replayDirectories[1]) << "one directory for the pass";
  // Mode 700: only the owner can list, enter or write the directory.
  EXPECT_TRUE(replayDirectories[0].ends_with(" 700")) << replayDirectories[0];
  // The planted passing block does not save bracket: it still fails, while bolt passes.
  EXPECT_TRUE(containsInOrder(run.console, {"ERROR: Failed verification: " + m("bracket.prt"),
                                            "Successful verification, saved as " + m("bolt.prt") + ".1",
                                            "Failed files", "---------------------------------------------------",
                                            "  " + m("bracket.prt")}));
  // Neither link was followed, so the victim keeps its text, and the planted files keep theirs.
  EXPECT_EQ(readFile(victim), "precious\n");
  EXPECT_EQ(readFile(tmp / "verifier_temp.txt"), "!planted block\n");
  EXPECT_EQ(readFile(tmp / "trail.txt.99"), "!a clean record of somebody else's replay\n");
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(tmp)) left.push_back(entry.path().filename().string());
  // Exactly the four planted entries remain; the pass left nothing of its own in the temporary
  // directory.
  EXPECT_THAT(left, ::testing::UnorderedElementsAre("verifier_temp.txt", "trail.txt.99", "std.out", "std.err"));
  EXPECT_THAT(installed("std.out.log"), Not(HasSubstr("precious")));
  // One framed copy per model, of that model's replay only.
  const std::string output = installed("std.out.log");
  // Counts the occurrences of the replay banner; two means each model's copy holds only its own
  // replay, since the output is cleared between models.
  std::size_t replays = 0;
  for (std::size_t at = output.find("replaying trail "); at != std::string::npos;
       at = output.find("replaying trail ", at + 1))
    ++replays;
  EXPECT_EQ(replays, 2u) << output;
}

// Pass 1 names a saved generic by its new iteration; pass 2 still knows an individual
// part by its name without one, and verifies the generics it saved.
TEST_F(BothPassesTest, DesignatesThenVerifiesWithOneInstanceFailing) {
  // Pass 1 saves each model once, so pass 2 meets bolt as .1 and saves it as .2, while
  // bracket.prt.1 fails on its marked instance.
  listModels({"bolt.prt", "bracket.prt", "nut.prt"});
  configure("both", "false");
  const Run run = runTambrel();
  EXPECT_EQ(run.status, 0) << run.errors;
  const std::string bolt = m("bolt.prt"), bracket = m("bracket.prt");
  EXPECT_TRUE(containsInOrder(
      run.console, {"PASS 1: DESIGNATING PARAMETERS", "Successfully designated 3 of 3 files.",
                    "PASS 2: VERIFYING FAMILY TABLE INSTANCES", "Found 2 family table generics to verify.",
                    "Successful verification, saved as " + bolt + ".2", "ERROR: Failed verification: " + bracket + ".1",
                    "ERROR: The 'verify instances' trail file could not be executed for " + bracket + ".1",
                    "Successfully verified 1 of 2 files.", "Passed files", "  " + bolt + ".2", "Failed files",
                    "---------------------------------------------------", "  " + bracket + ".1"}));
  // Nut, not a generic, is still named by the iteration pass 1 saved.
  EXPECT_THAT(installed("verify.log"), HasSubstr(m("nut.prt.1") + " will not be processed in this pass"));
}

// In batch mode the failing bracket instance fails the single replay, so bolt fails with it and
// the program exits with status 255.
TEST_F(BothPassesTest, AFailingBatchFailsEveryGenericAndTheRun) {
  listModels({"bolt.prt", "bracket.prt"});
  configure("verify", "true");
  const Run run = runTambrel();
  EXPECT_EQ(run.status, 255);
  EXPECT_TRUE(containsInOrder(run.console,
                              {"Found 2 family table generics to verify.", "Batch trail file created successfully.",
                               "Attempting batch verify...", "FATAL ERROR: Failed batch verification!",
                               "FATAL ERROR: The 'verify instances' batch trail file could not be executed.",
                               "ERROR: Verification step failed, verified 0 of 2 files."}));
  // No pass summary follows the failing batch's last report.
  EXPECT_EQ(linesOf(run.console).back(), "ERROR: Verification step failed, verified 0 of 2 files.")
      << "no summary after a failed pass";
}

TEST_F(BothPassesTest, APassingBatchSavesEveryGeneric) {
  // Rewrites bracket without the failing instance, so the batch replay can pass.
  model("bracket.prt", "PRT", "instance BRACKET_NARROW\n");
  listModels({"bolt.prt", "bracket.prt"});
  configure("verify", "true");
  const Run run = runTambrel();
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_TRUE(containsInOrder(run.console, {"Batch trail file executed successfully.",
                                            "Successfully verified 2 of 2 files.", "Passed files",
                                            "---------------------------------------------------",
                                            "  " + m("bolt.prt.1"), "  " + m("bracket.prt.1")}));
  // Batch output is collected once, under the batch label rather than a file name.
  EXPECT_THAT(installed("std.out.log"), HasSubstr("Tambrel.verifyFiles...Logging Pro/E output files for batch verify\n"));
}

// A model path is data in the trail too: it is opened, verified and saved as it is, and
// nothing in it runs.
TEST_F(BothPassesTest, AGenericInADirectoryWithShellCharactersIsVerifiedByItsName) {
  // Quotes, a semicolon, command substitution and pipes in one directory name; if any were run by
  // a shell, a pwned file would appear.
  const std::string odd = "we ird; $(touch pwned) `touch pwned2` 'q\" & |";
  const fs::path generic = dir_.path() / "models" / odd / "bolt.prt";
  dir_.write(fs::path("models") / odd / "bolt.prt", toolkit::testing::modelText("PRT", "instance BOLT_M8X30\n"));
  installFile("files.txt", generic.string() + "\n");
  configure("verify", "false");
  const Run run = runTambrel();
  EXPECT_EQ(run.status, 0) << run.console << run.errors;
  EXPECT_TRUE(containsInOrder(run.console, {"Successful verification, saved as " + generic.string() + ".1",
                                            "  " + generic.string() + ".1"}));
  EXPECT_THAT(readFile(generic.string() + ".1"), HasSubstr("instance BOLT_M8X30 verified"));
  // Checks the install, sandbox, temporary and model directories, where a run command would most
  // likely create its file.
  for (const fs::path& where : {install_, dir_.path(), dir_.path() / "tmp", generic.parent_path()})
    for (const char* name : {"pwned", "pwned2"}) EXPECT_FALSE(fs::exists(where / name)) << where;
}

// A replay that hangs is ended at the bound of replay.timeout and fails its model only.
TEST_F(BothPassesTest, TheReplayBoundIsASetting) {
  // The hang fault keeps the replay of stuck.prt from finishing, so only the time bound can end
  // it.
  model("stuck.prt", "PRT", "instance STUCK_SHORT\nfault verify_instances hang\n");
  listModels({"stuck.prt", "bolt.prt"});
  // replay.timeout=2 is given alongside the init and operation timeouts, so the bound under test
  // is the replay one.
  writeIni("execute.steps=verify\nbatch.verify=false\nuse.explicit.iteration=false\nfiles.list=files.txt\n",
           "init.timeout=60\noperation.timeout=45\nreplay.timeout=2\n");
  const auto started = std::chrono::steady_clock::now();
  const Run run = runTambrel();
  // Finishing well under 60 seconds shows the 2-second bound was used.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60)) << "not the default bound";
  EXPECT_EQ(run.status, 0) << run.console << run.errors;
  EXPECT_TRUE(containsInOrder(run.console, {"Attempting verification of " + m("stuck.prt"),
                                            "FATAL ERROR: Error:  Pro/E did not finish the trail file within 2 seconds and "
                                            "was stopped.",
                                            "ERROR: Failed verification: " + m("stuck.prt"),
                                            "Successful verification, saved as " + m("bolt.prt") + ".1"}));
  // The value read from the settings is echoed in the execute log.
  EXPECT_THAT(installed("execute.log"), HasSubstr("Tambrel.getArgs...replay.timeout=2\n"));
  // The stopped CAD process must not survive the run.
  expectNothingLeftRunning();
}

// Nut alone gives pass 2 no generics, so it reports that and prints an empty summary.
TEST_F(BothPassesTest, WithoutGenericsTheSecondPassHasNothingToDo) {
  listModels({"nut.prt"});
  configure("verify", "false");
  const Run run = runTambrel();
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_TRUE(containsInOrder(run.console, {"PASS 2: VERIFYING FAMILY TABLE INSTANCES", "",
                                            "No family table generics to verify.", "", "---------------------------------------------------",
                                            "PASS SUMMARY", "---------------------------------------------------"}));
  // The summary header ends the output: there is no passed or failed list.
  EXPECT_EQ(linesOf(run.console).back(), "---------------------------------------------------");
}

}  // namespace
}  // namespace tambrel::testing
