// How a tambrel run starts and stops: the adapter, tambrel.ini, the command line, the
// settings, the file list, and inputs that must be taken as data.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tambrel/tests/tambrel_run_fixture.h"

namespace tambrel::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// Settings shared by every test in this file: only the designate step, explicit iterations,
// files.txt as the list and designate.txt as the parameters to designate; tests append a log line
// to it where they need one, and writeIni puts it into tambrel.ini.
constexpr std::string_view kOptions = "execute.steps=designate\nuse.explicit.iteration=true\nfiles.list=files.txt\n"
                                      "parameters.file=designate.txt\n";

class MainFlowTest : public TambrelRunTest {
 protected:
  void SetUp() override {
    TambrelRunTest::SetUp();
    // An ASSERT failure in the base SetUp marks a fatal failure; returning here keeps this SetUp
    // from installing files on top of a setup that did not finish.
    if (HasFatalFailure()) return;
    model("nut.prt", "PRT", "param DESCRIPTION text = Nut\n");
    installFile("designate.txt", "description\n");
    installFile("files.txt", modelFile("nut.prt") + "\n");
  }
};

TEST_F(MainFlowTest, AnAdapterThatCannotBeReachedEndsTheRunAtOnce) {
  // Unregistering the generic adapter first makes it unreachable; the ASSERT stops the test if the
  // command did not exit 0, since the rest would then test nothing.
  ASSERT_EQ(automation::testing::run({automation::testing::binary("genericcad"), "-UnregServer"}), 0);
  writeIni(kOptions);
  const Run run = runTambrel();
  EXPECT_EQ(run.status, 255);
  // The whole console is compared, so this one line must be all that is printed before the run
  // ends with 255.
  EXPECT_EQ(run.console, "FATAL ERROR: Caught exception calling getClient.  Generic CAD adapter not started\n");
  EXPECT_FALSE(fs::exists(install_ / "execute.log")) << "no log is opened before the adapter is there";
}

// No writeIni call here, so the installation directory holds no tambrel.ini at all.
TEST_F(MainFlowTest, WithoutTambrelIniInTheWorkingDirectoryNothingRuns) {
  const Run run = runTambrel();
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.console,
            "Error loading tambrel.ini, please check installation and run from the installation directory.\n");
  EXPECT_FALSE(fs::exists(install_ / "execute.log"));
}

TEST_F(MainFlowTest, ATambrelIniThatCannotBeReadIsNamed) {
  // A directory where tambrel.ini should be exists but cannot be read as a settings file, so a
  // second line naming its full path follows the general message.
  fs::create_directory(install_ / "tambrel.ini");
  const Run run = runTambrel();
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.console,
            "Error loading tambrel.ini, please check installation and run from the installation directory.\n" +
                (install_ / "tambrel.ini").string() + " is not a readable settings file.\n");
  EXPECT_FALSE(fs::exists(install_ / "execute.log"));
}

TEST_F(MainFlowTest, AWrongCommandLineShowsTheUsage) {
  writeIni(kOptions);
  // Two arguments where the usage allows none or one. The console is matched byte for byte,
  // including the empty name in "Unable to read , ", so any change of wording breaks this test.
  const Run run = runTambrel({"files.txt", "extra"});
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.console, "\n"
                         "ERROR: Incorrect number of arguments.\n"
                         "ERROR: Unable to read , invalid list of files.\n"
                         "\n"
                         "Tambrel could not run because it did not recieve valid arguments\n"
                         "USAGE: tambrel\n"
                         "       tambrel <file list>\n");
  // The log still records the argument error, then the settings, then the usage, in this order.
  EXPECT_TRUE(containsInOrder(installed("execute.log"),
                              {"Tambrel.getArgs...ERROR: Incorrect number of arguments.",
                               "Tambrel.getArgs...operation.timeout=45",
                               "Tambrel.printUsage...Tambrel could not run because it did not recieve valid arguments",
                               "Tambrel.printUsage...       tambrel <file list>"}));
}

TEST_F(MainFlowTest, InvalidSettingsAreAllReportedBeforeTheRunStops) {
  // The second argument holds the watchdog lines; it gives only init.timeout=0, so
  // operation.timeout is unset and is reported with an empty value. The step Both, the value yes,
  // the zero timeout and the empty timeout each get their own error before the closing one.
  writeIni("execute.steps=Both\nuse.explicit.iteration=yes\nfiles.list=files.txt\n", "init.timeout=0\n");
  const Run run = runTambrel();
  EXPECT_EQ(run.status, 255);
  EXPECT_TRUE(containsInOrder(run.console, {"ERROR: execute.steps contains no valid options, please reconfigure.",
                                            "ERROR: yes is not a valid use.explicit.iteration option.",
                                            "ERROR: 0 is not a valid init.timeout option.",
                                            "ERROR:  is not a valid operation.timeout option.",
                                            "ERROR: tambrel.ini incorrectly configured, please check configuration "
                                            "settings."}));
  // An unknown step is only a warning in the log; the console error says that no valid step was
  // left.
  EXPECT_THAT(installed("execute.log"),
              HasSubstr("Tambrel.getExecuteSteps...WARNING: Found invalid execute.steps option: Both\n"));
}

// A list that passes the readability test but is no file that can be read.
TEST_F(MainFlowTest, AFileListThatIsADirectoryEndsTheRunWithAMessage) {
  fs::create_directories(install_ / "lists");
  writeIni(kOptions);
  // A directory named as the list on the command line.
  const Run run = runTambrel({"lists"});
  EXPECT_EQ(run.status, 255);
  EXPECT_THAT(run.console, HasSubstr("\nFATAL ERROR: Unable to read lists, it is not a readable list of files.\n"));
  EXPECT_THAT(installed("execute.log"),
              HasSubstr("Tambrel.main...FATAL ERROR: Unable to read lists, it is not a readable list of files.\n"));
}

TEST_F(MainFlowTest, AListOfUnreadableEntriesEndsWithNothingToDo) {
  // A line starting with a semicolon and an empty line are skipped, and the one model named does
  // not exist, so no file is left; that still ends with status 0.
  installFile("files.txt", "; a comment\n\n" + modelFile("absent.prt") + "\n");
  writeIni(kOptions);
  const Run run = runTambrel();
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(containsInOrder(run.console, {"ERROR: Could not read input file " + modelFile("absent.prt"),
                                            "FATAL ERROR: No files listed in files.txt."}));
  EXPECT_EQ(linesOf(run.console).back(), "FATAL ERROR: No files listed in files.txt.");
  EXPECT_THAT(installed("execute.log"), HasSubstr("Tambrel.getInputFiles...Found empty line, ignoring as input file.\n"));
  // cadStarts stays empty: the run ends before any CAD session is started.
  EXPECT_TRUE(cadStarts().empty());
}

// Every line of a log that cannot be created reaches the console behind the fallback.
TEST_F(MainFlowTest, ALogThatCannotBeCreatedGoesToTheConsole) {
  // A directory at the log's path makes execute.log impossible to create.
  fs::create_directories(install_ / "execute.log");
  writeIni(kOptions);
  const Run run = runTambrel();
  EXPECT_EQ(run.status, 0) << run.console;
  // Each line meant for the log is printed with the fallback prefix and then, where it is a
  // console line too, once more plainly; the run itself goes on to its summary.
  EXPECT_TRUE(containsInOrder(run.console, {"Unable to write message to logging file: Tambrel.getArgs...Logging tambrel.ini settings...",
                                            "Unable to write message to logging file: Tambrel.main...1 files to be processed.",
                                            "1 files to be processed.", "PASS SUMMARY"}));
  EXPECT_THAT(installed("designate.log"), HasSubstr("PASS SUMMARY"));
}

// Opening a log empties its file: a log setting that names an input, under any spelling
// of its path, stops the run before anything is opened or changed.
TEST_F(MainFlowTest, ALogThatNamesAnInputIsRefusedBeforeAnyLogIsOpened) {
  installFile("mylist.txt", modelFile("nut.prt") + "\n");
  installFile("wildfire_trail_template.txt", "template\n");
  // alias.txt is a symbolic link to files.txt, so its case only matches once the path is resolved.
  fs::create_symlink(install_ / "files.txt", install_ / "alias.txt");
  struct Case {
    std::string log;
    std::vector<std::string> arguments;
    std::string message;
  };
  // Spellings covered: a plain name, the settings file itself, a ./ prefix, a list given on the
  // command line, a symlink, and an absolute path to the trail template.
  const Case cases[] = {
      {"std.err.log=files.txt", {}, "std.err.log (files.txt) is the list of files to process (files.txt)"},
      {"execute.log=tambrel.ini", {}, "execute.log (tambrel.ini) is the settings file (" + (install_ / "tambrel.ini").string() + ")"},
      {"verify.log=./designate.txt", {},
       "verify.log (./designate.txt) is the list of parameters to designate (parameters.file) (designate.txt)"},
      {"designate.log=mylist.txt", {"mylist.txt"}, "designate.log (mylist.txt) is the list of files to process (mylist.txt)"},
      {"std.out.log=alias.txt", {}, "std.out.log (alias.txt) is the list of files to process (files.txt)"},
      {"std.out.log=" + (install_ / "wildfire_trail_template.txt").string(), {},
       "std.out.log (" + (install_ / "wildfire_trail_template.txt").string() +
           ") is a trail template (wildfire_trail_template.txt)"},
  };
  for (const Case& c : cases) {
    // Each case rewrites tambrel.ini in the same installation directory, so one case's log setting
    // never carries into the next.
    writeIni(std::string(kOptions) + c.log + "\n");
    // The settings as written are kept so that the run can be shown to leave tambrel.ini
    // untouched.
    const std::string settings = installed("tambrel.ini");
    const Run run = runTambrel(c.arguments);
    EXPECT_EQ(run.status, 255) << c.log;
    EXPECT_THAT(run.console, HasSubstr("ERROR: The file specified by " + c.message + "; a log file there would destroy it.\n"
                                       "ERROR: tambrel.ini incorrectly configured, please check configuration settings.\n"))
        << c.log;
    EXPECT_EQ(installed("tambrel.ini"), settings) << c.log;
    EXPECT_EQ(installed("files.txt"), modelFile("nut.prt") + "\n") << c.log;
    EXPECT_EQ(installed("mylist.txt"), modelFile("nut.prt") + "\n") << c.log;
    EXPECT_EQ(installed("designate.txt"), "description\n") << c.log;
    EXPECT_EQ(installed("wildfire_trail_template.txt"), "template\n") << c.log;
    // No execute.log proves that the check ran before any log was opened.
    EXPECT_FALSE(fs::exists(install_ / "execute.log")) << c.log;
    EXPECT_TRUE(cadStarts().empty()) << c.log;
  }
}

// A log whose lines stop reaching the disk is said once on the console; the run goes on.
TEST_F(MainFlowTest, ALogThatTakesNoMoreLinesIsReportedOnce) {
  // /dev/full can be opened, but every write to it fails with "No space left on device", the
  // reason quoted in the message.
  writeIni(std::string(kOptions) + "designate.log=/dev/full\n");
  const Run run = runTambrel();
  EXPECT_EQ(run.status, 0) << run.console;
  const std::string lost =
      "ERROR: Unable to write to the log file /dev/full (No space left on device); its lines from here on may be lost.";
  EXPECT_TRUE(containsInOrder(run.console, {lost, "PASS SUMMARY", "  " + modelFile("nut.prt.1")}));
  // The first and last positions of the message match only if it appears exactly once.
  EXPECT_EQ(run.console.find(lost), run.console.rfind(lost)) << "once only";
  // The other logs keep working after one log fails.
  EXPECT_THAT(installed("execute.log"), HasSubstr("PASS SUMMARY"));
}

// Paths are data: blanks, quotes, semicolons and shell characters reach the CAD system
// as they are, and nothing runs them. (The CAD system's model names themselves are plain
// words, as its own are.)
TEST_F(MainFlowTest, PathsWithShellCharactersAreOnlyData) {
  // A directory name with a blank, a semicolon, command substitution, backticks, both quotes, an
  // ampersand and a pipe; any shell that evaluated it would create pwned or pwned2.
  const std::string odd = "we ird; $(touch pwned) `touch pwned2` 'q\" & |";
  fs::create_directories(dir_.path() / "models" / odd);
  const std::string path = (dir_.path() / "models" / odd / "odd.prt").string();
  dir_.write(fs::path("models") / odd / "odd.prt", toolkit::testing::modelText("PRT", "param DESCRIPTION text = Odd\n"));
  // The list file's own name carries shell characters too, and it reaches tambrel as a
  // command-line argument.
  installFile("list; $(x).txt", path + "\n");
  writeIni(kOptions);
  const Run run = runTambrel({"list; $(x).txt"});
  EXPECT_EQ(run.status, 0) << run.console << run.errors;
  EXPECT_TRUE(containsInOrder(run.console, {"Using list; $(x).txt as list of files to process.",
                                            "Saving file as " + path + ".1", "  " + path + ".1"}));
  EXPECT_THAT(toolkit::testing::readFile(path + ".1"), HasSubstr("param DESCRIPTION text designated = Odd\n"));
  // Checks every directory a shell could have run in, the installation directory, the test root,
  // the models directory and the odd directory, for the files the commands would create.
  for (const fs::path& where : {install_, dir_.path(), dir_.path() / "models", dir_.path() / "models" / odd})
    for (const char* name : {"pwned", "pwned2"}) EXPECT_FALSE(fs::exists(where / name)) << where;
}

}  // namespace
}  // namespace tambrel::testing
