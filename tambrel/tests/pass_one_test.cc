// Pass 1 of tambrel end to end: the real program in an installation directory, against
// genericcad, karvo with the watchdog, cadobjects and the CAD stand-in.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "tambrel/tests/tambrel_run_fixture.h"

namespace tambrel::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using toolkit::testing::readFile;

// Shared list settings: no explicit iteration, so each model resolves to its newest iteration on
// disk, plus the file list, the parameters to designate and add.txt for new parameters; each test
// puts execute.steps in front.
constexpr std::string_view kLists =
    "use.explicit.iteration=false\nfiles.list=files.txt\nparameters.file=designate.txt\n"
    "new.parameters.file=add.txt\n";

// The fixture adds a listModels helper that rewrites files.txt and short helpers for the paths and
// contents of models.
class PassOneTest : public TambrelRunTest {
 protected:
  // A generic with a family table and an individual part, the lists naming them, a
  // parameter to add and one to designate.
  void SetUp() override {
    TambrelRunTest::SetUp();
    if (HasFatalFailure()) return;
    // The instance line makes bolt the generic of a family table, reported as "Family table
    // generic found"; nut has none and is logged as individual.
    model("bolt.prt", "PRT", "param DESCRIPTION text = Hex bolt\ninstance BOLT_M8X30\n");
    model("nut.prt", "PRT", "param DESCRIPTION text = Nut\n");
    // A name, a comma and a value per line; the program adds MATERIAL with the value steel, the
    // name upper-cased as the log shows.
    installFile("add.txt", "material, steel\n");
    installFile("designate.txt", "description\n");
    listModels({"bolt.prt", "nut.prt"});
  }

  // Writes one full model path per line, replacing files.txt, so each call sets the whole list
  // afresh.
  void listModels(const std::vector<std::string>& files) {
    std::string list;
    for (const std::string& file : files) list += modelFile(file) + "\n";
    installFile("files.txt", list);
  }

  // Full path of a file in the models directory.
  std::string m(const std::string& file) const { return modelFile(file); }
  // Contents of a saved file in the models directory, such as an iteration the run wrote.
  std::string savedModel(const std::string& file) const { return readFile(dir_.path() / "models" / file); }
};

TEST_F(PassOneTest, AddsAndDesignatesEveryModelAndSavesIt) {
  // Both steps in one pass: each model gets MATERIAL added and set, then MATERIAL and DESCRIPTION
  // designated, then is saved.
  writeIni("execute.steps=add,designate\n" + std::string(kLists));
  const Run run = runTambrel();
  EXPECT_EQ(run.status, 0) << run.errors;
  const std::string bolt = m("bolt.prt"), nut = m("nut.prt");
  // Messages about a file name it in lower case, as the designator has always done.
  std::string lowerBolt = bolt, lowerNut = nut;
  for (std::string* name : {&lowerBolt, &lowerNut})
    for (char& c : *name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The whole console is pinned: with no argument the default list is announced, then the count,
  // then per model the open, the generic line for bolt only, add, set, the two designations in
  // that order and the save as .1, then the count passed and the summary.
  EXPECT_EQ(run.console, "\n"
                         "No list of files to process specified.\n"
                         "Using default file (files.txt) indicated by the files.list option in tambrel.ini.\n"
                         "Indicated version of Pro/Engineer in tambrel.ini is wildfire\n"
                         "\n"
                         "2 files to be processed.\n"
                         "\n"
                         "***************************************************\n"
                         "PASS 1: ADDING/DESIGNATING PARAMETERS\n"
                         "***************************************************\n"
                         "\n"
                         "Processing file " + bolt + " (1 of 2) for adding parameters and designation\n" +
                             bolt + " was successfully opened.\n"
                         "Family table generic found: " + bolt + "\n"
                         "Adding MATERIAL to file " + lowerBolt + "\n"
                         "Setting MATERIAL to value steel for file " + lowerBolt + "\n"
                         "Designating MATERIAL for file " + lowerBolt + "\n"
                         "Designating DESCRIPTION for file " + lowerBolt + "\n"
                         "Saving file as " + bolt + ".1\n"
                         "\n"
                         "Processing file " + nut + " (2 of 2) for adding parameters and designation\n" +
                             nut + " was successfully opened.\n"
                         "Adding MATERIAL to file " + lowerNut + "\n"
                         "Setting MATERIAL to value steel for file " + lowerNut + "\n"
                         "Designating MATERIAL for file " + lowerNut + "\n"
                         "Designating DESCRIPTION for file " + lowerNut + "\n"
                         "Saving file as " + nut + ".1\n"
                         "\n"
                         "Successfully designated 2 of 2 files.\n"
                         "\n"
                         "---------------------------------------------------\n"
                         "PASS SUMMARY\n"
                         "---------------------------------------------------\n"
                         "Passed files\n"
                         "---------------------------------------------------\n"
                         "  " + bolt + ".1\n"
                         "  " + nut + ".1\n");
  // Both saved iterations carry the added value and both designations.
  for (const std::string& saved : {savedModel("bolt.prt.1"), savedModel("nut.prt.1")}) {
    EXPECT_THAT(saved, HasSubstr("param MATERIAL text designated = steel\n"));
    EXPECT_THAT(saved, HasSubstr("param DESCRIPTION text designated = "));
  }
  // designate.log holds the pass header, the parsed lists, the per-model work and the summary, in
  // this order.
  EXPECT_TRUE(containsInOrder(installed("designate.log"),
                              {"***************************************************",
                               "PASS 1: ADDING/DESIGNATING PARAMETERS",
                               "Tambrel.getParamsAndValuesToAdd...Processing list of parameter/value pairs to add, "
                               "adding MATERIAL/steel to list.",
                               "Tambrel.getParamsForDesignation...Processing list of parameters to designate, adding "
                               "DESCRIPTION to list.",
                               "Tambrel.performParamActions...Processing file " + bolt +
                                   " (1 of 2) for adding parameters and designation",
                               "Designator.addParameter...Adding MATERIAL to file " + lowerBolt,
                               "Tambrel.performParamActions...Model is individual: " + nut,
                               "Tambrel.performParamActions...Successfully designated 2 of 2 files.", "PASS SUMMARY",
                               "  " + nut + ".1"}));
  // Output files are looked for in the models directory, the directory of the last model
  // processed.
  EXPECT_TRUE(containsInOrder(installed("execute.log"),
                              {"Tambrel.getArgs...execute.steps=add,designate",
                               "Tambrel.getInputFiles...Found file for processing: <" + bolt + ">",
                               "Tambrel.main...2 files to be processed.", "PASS 1: ADDING/DESIGNATING PARAMETERS",
                               "Tambrel.performParamActions...Looking for Pro/E output files in " + (dir_.path() / "models").string(),
                               "Tambrel.logProEOutput...Logging Pro/E output file " + m("std.out"), "PASS SUMMARY"}))
      << "the output files lie in the directory of the last model";
  // The session's own output, framed in the two output logs.
  EXPECT_TRUE(containsInOrder(installed("std.out.log"),
                              {"Tambrel.performParamActions...Logging Pro/E output files for designate step",
                               "***************************************************"}));
  // The session's output copied into std.out.log names the first model.
  EXPECT_THAT(installed("std.out.log"), HasSubstr(m("bolt.prt")));
  // std.err.log and verify.log are created although this run has no verify step.
  EXPECT_TRUE(fs::exists(install_ / "std.err.log"));
  EXPECT_TRUE(fs::exists(install_ / "verify.log"));
}

// The title of the pass and which actions each model gets, by execute.steps.
TEST_F(PassOneTest, StepsChooseTheActions) {
  struct Case {
    std::string steps, title;
    bool adds, designates;
  };
  // The two runs share one directory and follow each other: the designate run saves nut.prt.1, and
  // the add run then resolves nut.prt to that newest iteration and saves nut.prt.2.
  for (const Case& c : {Case{"designate", "PASS 1: DESIGNATING PARAMETERS", false, true},
                        Case{"add", "PASS 1: ADDING PARAMETERS", true, false}}) {
    SCOPED_TRACE(c.steps);
    // Only nut is listed, so each run handles one model, reported as 1 of 1.
    listModels({"nut.prt"});
    writeIni("execute.steps=" + c.steps + "\n" + std::string(kLists));
    const Run run = runTambrel();
    EXPECT_EQ(run.status, 0) << run.console << run.errors;
    EXPECT_THAT(run.console, HasSubstr("\n" + c.title + "\n"));
    // The processing line names only the action the step asks for.
    const std::string suffix = c.adds ? " for adding parameters" : " for designation";
    // The second run starts from the iteration the first one saved.
    EXPECT_THAT(run.console, HasSubstr("Processing file " + m(c.adds ? "nut.prt.1" : "nut.prt") + " (1 of 1)" + suffix + "\n"));
    // Each message appears exactly when its action is chosen.
    EXPECT_EQ(run.console.find("Adding MATERIAL") != std::string::npos, c.adds);
    EXPECT_EQ(run.console.find("Designating DESCRIPTION") != std::string::npos, c.designates);
    // Each run saves the newest iteration, which the next run resolves to.
    EXPECT_THAT(run.console, HasSubstr("Passed files\n---------------------------------------------------\n  " +
                                       m("nut.prt.")));
  }
  // The designate-only run designated DESCRIPTION and added nothing.
  EXPECT_THAT(savedModel("nut.prt.1"), HasSubstr("param DESCRIPTION text designated = Nut\n"));
  EXPECT_THAT(savedModel("nut.prt.1"), Not(HasSubstr("MATERIAL")));
  // A new parameter is designated as it is added.
  EXPECT_THAT(savedModel("nut.prt.2"), HasSubstr("param MATERIAL text designated = steel\n"));
  // The add run keeps the DESCRIPTION designation it found in nut.prt.1.
  EXPECT_THAT(savedModel("nut.prt.2"), HasSubstr("param DESCRIPTION text designated = Nut\n"));
}

TEST_F(PassOneTest, NothingWantedEndsAfterTheListWithAPrize) {
  // With nothing among the steps, the verify step given next to it is not run either: no pass
  // begins.
  writeIni("execute.steps=nothing,verify\n" + std::string(kLists));
  const Run run = runTambrel();
  EXPECT_EQ(run.status, 0);
  EXPECT_THAT(run.console, HasSubstr("\n2 files to be processed.\nHow did you know you could do nothing?...you win "
                                     "a prize!\n"));
  EXPECT_THAT(run.console, Not(HasSubstr("PASS")));
  EXPECT_THAT(installed("execute.log"),
              HasSubstr("Tambrel.main...How did you know you could do nothing?...you win a prize!\n"));
  // The run stops after the list is read and counted, before a CAD session would be needed.
  EXPECT_TRUE(cadStarts().empty()) << "no session was started";
}

// Models that fail in different ways each go their own way, and the batch goes on.
TEST_F(PassOneTest, FailingModelsAreSortedAndTheBatchGoesOn) {
  // A drawing, skipped as designate.drawings=false asks, yet listed under failed files.
  model("plate.drw", "DRW", "drawing_model bolt.prt\n");
  // An assembly whose component failed cannot be regenerated, so it fails without any parameter
  // work.
  model("frame.asm", "ASM", "component nut.prt failed\n");
  // The refused parameter creation makes the add fail, and the set that follows fails with it.
  model("stubborn.prt", "PRT", "param DESCRIPTION text = Stubborn\nfault ProParameterCreate refuse\n");
  // missing.prt does not exist, so it is dropped when the list is read: 4 of the 5 entries are
  // counted.
  listModels({"missing.prt", "plate.drw", "frame.asm", "stubborn.prt", "nut.prt"});
  writeIni("execute.steps=add,designate\ndesignate.drawings=false\n" + std::string(kLists));
  const Run run = runTambrel();
  EXPECT_EQ(run.status, 0) << run.errors;
  const std::string stubborn = m("stubborn.prt");
  std::string lowerStubborn = stubborn;
  for (char& c : lowerStubborn) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_TRUE(containsInOrder(
      run.console,
      {"ERROR: Could not read input file " + m("missing.prt"), "4 files to be processed.",
       "WARNING: " + m("plate.drw") + " is a drawing and will not be processed",
       "ERROR: " + m("frame.asm") + " could not be regenerated.",
       "Adding MATERIAL to file " + lowerStubborn, "WARNING: Unable to add param MATERIAL to file " + lowerStubborn,
       "Setting MATERIAL to value steel for file " + lowerStubborn,
       "ERROR: Unable to set param MATERIAL to steel for file " + lowerStubborn,
       // Designating a parameter the model lacks designates nothing, and is no error; but
       // the value that could not be set leaves the model not done, and it is not saved.
       "Designating MATERIAL for file " + lowerStubborn,
       "Designating DESCRIPTION for file " + lowerStubborn,
       "ERROR: " + stubborn + " had errors while adding or designating parameters.",
       "Successfully designated 1 of 4 files.", "Passed files", "  " + m("nut.prt.1"),
       "Failed files", "---------------------------------------------------", "  " + m("plate.drw"),
       "  " + m("frame.asm"), "  " + stubborn}));
  // A file dropped while reading the list appears in neither summary list.
  EXPECT_THAT(run.console, Not(HasSubstr("  " + m("missing.prt"))));
  EXPECT_FALSE(fs::exists(dir_.path() / "models" / "stubborn.prt.1")) << "a model not done is not saved";
  EXPECT_FALSE(fs::exists(dir_.path() / "models" / "plate.drw.1")) << "a skipped drawing is not saved";
}

// A model that was there when the list was read but is gone when its turn comes.
TEST_F(PassOneTest, AModelGoneBeforeItsTurnIsOnNeitherList) {
  // A model with no parameters at all; it only has to exist while the list is read.
  model("gone.prt", "PRT");
  listModels({"nut.prt", "gone.prt"});
  writeIni("execute.steps=designate\n" + std::string(kLists));
  // The session starts after the list is read: its start script takes the model away.
  dir_.write("proe/bin/start.sh", "#!/bin/sh\nrm -f '" + m("gone.prt") + "'\nexec \"$KT_BIN_DIR/xtop.exe\" \"$@\"\n");
  // The rewritten script is given owner permissions, so it must be the same file as startScript_
  // for the session to run through it.
  fs::permissions(startScript_, fs::perms::owner_all);
  const Run run = runTambrel();
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_TRUE(containsInOrder(run.console, {"2 files to be processed.",
                                            "ERROR: " + m("gone.prt") + " is invalid or does not exist.",
                                            "Successfully designated 1 of 2 files.", "  " + m("nut.prt.1")}));
  // The vanished model is counted in "1 of 2" but sits on neither list, so no failed list is
  // printed.
  EXPECT_THAT(run.console, Not(HasSubstr("Failed files")));
  EXPECT_THAT(run.console, Not(HasSubstr("  " + m("gone.prt"))));
}

// The generic adapter cannot start CAD system 7 when its specific adapter is not there:
// the pass stops before any model.
TEST_F(PassOneTest, ACadSystemThatCannotBeStartedEndsTheRun) {
  // Unregistering karvo removes the specific adapter, so the generic adapter cannot start CAD
  // system 7.
  ASSERT_EQ(automation::testing::run({automation::testing::binary("karvo"), "-UnregServer"}), 0);
  writeIni("execute.steps=designate\n" + std::string(kLists));
  const Run run = runTambrel();
  EXPECT_EQ(run.status, 255);
  const std::string fatal =
      "FATAL ERROR: Pro/Engineer could not be started.  Please check your initialization settings.";
  // What the adapter client said follows, at the same level.
  const std::string reason = "FATAL ERROR: Reason: Error initializing cadsystemm, id = 7";
  // The pass header is printed first, then the two fatal lines, in this order.
  EXPECT_TRUE(containsInOrder(run.console, {"PASS 1: DESIGNATING PARAMETERS", "***************************************************", fatal, reason}));
  // Nothing follows the reason: no model was tried and no summary was printed.
  EXPECT_EQ(linesOf(run.console).back(), reason) << "no model, no summary";
  EXPECT_THAT(installed("execute.log"), HasSubstr("Tambrel.performParamActions..." + fatal + "\n"));
  EXPECT_THAT(installed("execute.log"), HasSubstr("Tambrel.performParamActions..." + reason + "\n"));
}

// A start file that names no program: the adapter comes up, but no model opens, so no
// model passes and the run ends without a summary.
TEST_F(PassOneTest, ASessionThatNeverRunsFailsEveryModel) {
  // A program that can be started but is no CAD system: it ends at once.
  const fs::path quitter = installFile("quitter.sh", "#!/bin/sh\nexit 0\n");
  // installFile does not make a file executable, so the owner is given the permissions here.
  fs::permissions(quitter, fs::perms::owner_all);
  // The whole tambrel.ini is written by hand so that init.file can name the quitter; 5-second
  // watchdog limits keep each failed model short.
  installFile("tambrel.ini", "[Initialization]\ninit.file=" + quitter.string() +
                                 "\n[Tambrel Options]\nexecute.steps=designate\n" + std::string(kLists) +
                                 "[Watchdog]\ninit.timeout=5\noperation.timeout=5\n");
  const Run run = runTambrel();
  // With every model failed as unknown, the run ends with 255 and never prints a summary.
  EXPECT_EQ(run.status, 255);
  EXPECT_TRUE(containsInOrder(run.console, {"ERROR: " + m("bolt.prt") + " could not be processed due to an unknown error.",
                                            "ERROR: " + m("nut.prt") + " could not be processed due to an unknown error.",
                                            "Successfully designated 0 of 2 files."}));
  EXPECT_THAT(run.console, Not(HasSubstr("PASS SUMMARY")));
}

// The list names its models from the installation directory, as tambrel.ini names the list.
TEST_F(PassOneTest, ARelativeEntryIsAModelOfTheInstallationDirectory) {
  // A relative entry is resolved against the installation directory, which holds files.txt.
  installFile("files.txt", "../models/nut.prt\n");
  writeIni("execute.steps=designate\n" + std::string(kLists));
  const Run run = runTambrel();
  EXPECT_EQ(run.status, 0) << run.console;
  // The console keeps the path as joined, with the ../ still in it, not normalised.
  const std::string nut = (install_ / "../models/nut.prt").string();
  EXPECT_TRUE(containsInOrder(run.console, {"1 files to be processed.", nut + " was successfully opened.",
                                            "Saving file as " + nut + ".1", "Passed files", "  " + nut + ".1"}))
      << run.console;
  // The save lands in the models directory the relative path pointed to.
  EXPECT_THAT(savedModel("nut.prt.1"), HasSubstr("param DESCRIPTION text designated = Nut\n"));
}

TEST_F(PassOneTest, AStartProgramThatCannotBeRunIsRefusedBeforeAnyModel) {
  // add.txt exists but was never made executable, so it cannot be run as init.file.
  const std::string notAProgram = (install_ / "add.txt").string();
  installFile("tambrel.ini", "[Initialization]\ninit.file=" + notAProgram +
                                 "\n[Tambrel Options]\nexecute.steps=designate\n" + std::string(kLists) +
                                 "[Watchdog]\ninit.timeout=5\noperation.timeout=5\n");
  const Run run = runTambrel();
  EXPECT_EQ(run.status, 255);
  EXPECT_THAT(run.console, HasSubstr("ERROR: The file specified by init.file (" + notAProgram +
                                     ") is invalid, unable to load Pro/Engineer.\n"));
  // The refusal comes before the pass header, so no session and no model work begins.
  EXPECT_THAT(run.console, Not(HasSubstr("PASS 1")));
}

TEST_F(PassOneTest, AHungModelCostsThatModelOnly) {
  // Opening this model never returns, so only the watchdog can end it.
  model("stuck.prt", "PRT", "fault ProMdlRetrieve hang\n");
  listModels({"stuck.prt", "nut.prt"});
  // Sixty seconds for startup, but one second per operation, so the hung open expires quickly
  // while startup is not hurried.
  writeIni("execute.steps=designate\n" + std::string(kLists), "init.timeout=60\noperation.timeout=1\n");
  const Run run = runTambrel();
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_TRUE(containsInOrder(run.console, {"ERROR: " + m("stuck.prt") + " could not be processed due to an unknown error.",
                                            "Saving file as " + m("nut.prt.1"), "Successfully designated 1 of 2 files.",
                                            "Passed files", "  " + m("nut.prt.1"), "Failed files",
                                            "---------------------------------------------------",
                                            "  " + m("stuck.prt")}));
  // Exactly one watchdog expiry is recorded, for the stuck model alone.
  EXPECT_EQ(karvo::testing::recordLines(record(), "expired").size(), 1u) << record();
  // Two registered adapters: the one the watchdog ended and the one that took over for nut.prt.
  EXPECT_EQ(registeredAdapters().size(), 2u) << "a new adapter took over after the watchdog ended the first";
}

}  // namespace
}  // namespace tambrel::testing
