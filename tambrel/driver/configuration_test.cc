/*
 * Tests the configuration functions by running each one inside a fresh temporary directory that is
 * also the working directory. ConfigurationTest owns that directory and the working-directory
 * switch in SetUp and TearDown. Its run() is the one path into getArgs, getExecuteSteps,
 * verifyArgs, verifyTemplates and printUsage: it writes tambrel.ini, opens the logs through
 * initLogFiles, captures stdout around the action, closes the logs and reads execute.log back as
 * lines. VerifyArgsTest adds a baseline record that passes every check, and a helper that requires
 * the console and the execute log to carry the same errors. The BatchSettings predicates are
 * tested without the fixture, since they touch no file.
 */
#include "tambrel/driver/configuration.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/profile_reader.h"
#include "tambrel/driver/batch_settings.h"
#include "tambrel/driver/log.h"

namespace tambrel {
namespace {

using Lines = std::vector<std::string>;

// What one action wrote: the lines of execute.log and of the console.
struct Output {
  // Lines of execute.log read back after the action, or empty when the file has no content or was
  // never written.
  Lines executeLog;
  // Lines printed to stdout during the action; a message printed after a newline shows up with an
  // empty first entry, as in the getArgs expectations.
  Lines console;
};

// getline strips each "\n", so a trailing newline adds no empty last entry while a blank line
// does; "\r" is kept. Example: "a\n\nb\n" gives {"a", "", "b"}.
Lines splitLines(const std::string& text) {
  Lines lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// Each test works in a directory of its own, which is also the working directory, so
// that tambrel.ini, the log files and the templates are found there.
class ConfigurationTest : public ::testing::Test {
 protected:
  // mkdtemp replaces the XXXXXX inside pattern's own buffer, so afterwards pattern names the
  // created directory; the ASSERT stops the test there if it could not be made.
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "tambrel_configuration_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    // Symbolic links in the temporary path are resolved so that paths built from dir_ match the
    // ones findIniFile builds from the working directory.
    dir_ = std::filesystem::canonical(pattern);
    previous_ = std::filesystem::current_path();
    // From here on, relative names such as "tambrel.ini", "execute.log" and the template names all
    // resolve inside dir_.
    std::filesystem::current_path(dir_);
  }
  // Closes the logs first, so no file of the run is held open, and leaves dir_ before remove_all,
  // so the process is not left in a deleted directory.
  void TearDown() override {
    closeLogFiles();
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(dir_);
  }

  // Binary mode writes "\r\n" in content unchanged. The temporary stream is closed at the end of
  // the statement, so the file is complete before any action reads it. A name with a subdirectory
  // needs that directory to exist already. Returns the absolute path.
  std::string writeFile(const std::filesystem::path& name, const std::string& content) {
    const std::filesystem::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
  }

  // Writes tambrel.ini, opens the logs it names, runs `action` with the console
  // captured and closes the logs again.
  Output run(const std::string& iniText, const std::function<void()>& action) {
    // Kept so that the action can hand the same path to getArgs. The read below looks for
    // execute.log in dir_ even when the settings text is empty, so the tests expect the log
    // facility to use that name in the working directory by default.
    iniPath_ = writeFile("tambrel.ini", iniText);
    initLogFiles(iniPath_);
    ::testing::internal::CaptureStdout();
    // Everything the action prints between CaptureStdout and GetCapturedStdout lands in console.
    action();
    Output output;
    output.console = splitLines(::testing::internal::GetCapturedStdout());
    // Closed before reading, so that every logged line has been written out to the file.
    closeLogFiles();
    // If execute.log does not exist, the stream fails, nothing is copied, and executeLog comes
    // back empty.
    std::ifstream file(dir_ / "execute.log", std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    output.executeLog = splitLines(text.str());
    return output;
  }

  // Canonical test directory, and the working directory for the whole test.
  std::filesystem::path dir_;
  // Working directory before SetUp, restored in TearDown.
  std::filesystem::path previous_;
  // Absolute path of the tambrel.ini most recently written by run().
  std::string iniPath_;
};

// -- findIniFile --------------------------------------------------------------------

TEST_F(ConfigurationTest, FindsTheSettingsFileInTheWorkingDirectoryOnly) {
  // The "stale" value shows that a miss clears path rather than leaving it as it was.
  std::string path = "stale";
  EXPECT_FALSE(findIniFile(path));
  EXPECT_EQ(path, "");

  // A settings file one level down must be ignored.
  std::filesystem::create_directory(dir_ / "sub");
  writeFile("sub/tambrel.ini", "");
  EXPECT_FALSE(findIniFile(path));  // not looked for below the working directory
  EXPECT_EQ(path, "");

  writeFile("tambrel.ini", "");
  // An empty file still counts: only the kind of file and its readability matter, not its
  // contents.
  EXPECT_TRUE(findIniFile(path));
  EXPECT_EQ(path, (dir_ / "tambrel.ini").string());

  // Something that cannot be read as settings is named, but not taken.
  std::filesystem::remove(dir_ / "tambrel.ini");
  // A directory with the settings file's name is refused, but path names it so that the caller can
  // report what is in the way.
  std::filesystem::create_directory(dir_ / "tambrel.ini");
  path = "stale";
  EXPECT_FALSE(findIniFile(path));
  EXPECT_EQ(path, (dir_ / "tambrel.ini").string());
}

// Checks kMaxWorkingDirectoryLength from both sides. A parent of 1022 characters plus "/a" gives a
// 1024-character directory, which is accepted; plus "/ab" gives 1025, which is refused with path
// emptied.
TEST_F(ConfigurationTest, AcceptsAWorkingDirectoryOfAtMost1024Characters) {
  // A parent of 1022 characters, then children of 1024 and 1025 characters.
  if (dir_.string().size() > 700) GTEST_SKIP() << "temporary directory too long: " << dir_;
  // The skip above keeps this under 1022, so the unsigned subtractions below cannot wrap.
  std::string parent = dir_.string();
  while (1022 - parent.size() > 250) parent += "/" + std::string(200, 'd');
  // Fills the rest in one component. Continuing the example: 1022 - 844 - 1 = 177 'e's, giving
  // exactly 1022.
  parent += "/" + std::string(1022 - parent.size() - 1, 'e');
  ASSERT_EQ(parent.size(), 1022u);
  const std::string longest = parent + "/a";
  const std::string tooLong = parent + "/ab";
  // Both directories get a settings file, so only the length decides the outcome.
  for (const std::string& directory : {longest, tooLong}) {
    std::filesystem::create_directories(directory);
    std::ofstream(directory + "/tambrel.ini") << "";
  }

  std::string path;
  std::filesystem::current_path(longest);
  EXPECT_TRUE(findIniFile(path));
  EXPECT_EQ(path, longest + "/tambrel.ini");

  path = "stale";
  std::filesystem::current_path(tooLong);
  EXPECT_FALSE(findIniFile(path));
  EXPECT_EQ(path, "");
  std::filesystem::current_path(dir_);
}

// -- getArgs ------------------------------------------------------------------------

TEST_F(ConfigurationTest, GetArgsFillsTheRecordAndDumpsEverySetting) {
  // The file list must exist and be readable, since getArgs returns false otherwise. The command
  // line's list.txt takes the place of files.list=not_used.txt.
  writeFile("list.txt", "a.prt\n");
  // CRLF line ends and a trailing tab: values are stored without them.
  const std::string ini =
      "[Initialization]\r\n"
      "init.file=start.ini\r\n"
      "graphics=no\r\n"
      "process.name=cad.exe\r\n"
      "[Tambrel Options]\r\n"
      "proe.version=2001\t\r\n"
      "execute.steps=designate,both\r\n"
      "use.explicit.iteration=true\r\n"
      "designate.drawings=false\r\n"
      "batch.verify=true\r\n"
      "files.list=not_used.txt\r\n"
      "parameters.file=params.txt\r\n"
      "new.parameters.file=new.txt\r\n"
      "execute.log=execute.log\r\n"
      "designate.log=d.log\r\n"
      "verify.log=v.log\r\n"
      "std.out.log=o.log\r\n"
      "std.err.log=e.log\r\n"
      "[Watchdog]\r\n"
      "init.timeout=600\r\n"
      "operation.timeout=15 seconds\r\n"
      "replay.timeout=30\r\n";
  BatchSettings settings;
  bool result = false;
  // Two words: the program name, then the file list.
  const char* const argv[] = {"tambrel", "list.txt"};
  const Output output = run(ini, [&] { result = getArgs(2, argv, settings, iniPath_); });

  EXPECT_TRUE(result);
  // The dump follows a fixed order. The getExecuteSteps lines come before the execute.steps line,
  // so steps are parsed before they are dumped. process.name, read from [Initialization], is
  // logged between operation.timeout and replay.timeout. The graphics key produces no line.
  EXPECT_EQ(output.executeLog, (Lines{
                                   "Tambrel.getArgs...Logging tambrel.ini settings...",
                                   "Tambrel.getArgs...init.file=start.ini",
                                   "Tambrel.getArgs...proe.version=2001",
                                   "Tambrel.getExecuteSteps...Found valid execute.steps option: designate",
                                   "Tambrel.getExecuteSteps...Found valid execute.steps option: both",
                                   "Tambrel.getArgs...execute.steps=designate,both",
                                   "Tambrel.getArgs...use.explicit.iteration=true",
                                   "Tambrel.getArgs...designate.drawings=false",
                                   "Tambrel.getArgs...batch.verify=true",
                                   "Tambrel.getArgs...Using list.txt as list of files to process.",
                                   "Tambrel.getArgs...files.list=list.txt",
                                   "Tambrel.getArgs...parameters.file=params.txt",
                                   "Tambrel.getArgs...new.parameters.file=new.txt",
                                   "Tambrel.getArgs...execute.log=execute.log",
                                   "Tambrel.getArgs...designate.log=d.log",
                                   "Tambrel.getArgs...verify.log=v.log",
                                   "Tambrel.getArgs...std.out.log=o.log",
                                   "Tambrel.getArgs...std.err.log=e.log",
                                   "Tambrel.getArgs...init.timeout=600",
                                   "Tambrel.getArgs...operation.timeout=15 seconds",
                                   "Tambrel.getArgs...process.name=cad.exe",
                                   "Tambrel.getArgs...replay.timeout=30",
                               }));
  // Only the file-list message reaches the console; the settings dump goes to the execute log
  // alone.
  EXPECT_EQ(output.console, (Lines{"", "Using list.txt as list of files to process."}));

  // Every value is stored as text without the CR or tab. "15 seconds" is kept verbatim; whether a
  // time limit is valid is decided later by verifyArgs.
  EXPECT_EQ(settings.filesList, "list.txt");
  EXPECT_EQ(settings.parametersFile, "params.txt");
  EXPECT_EQ(settings.executeLog, "execute.log");
  EXPECT_EQ(settings.designateLog, "d.log");
  EXPECT_EQ(settings.verifyLog, "v.log");
  EXPECT_EQ(settings.executeStepsText, "designate,both");
  EXPECT_EQ(settings.designateDrawings, "false");
  EXPECT_EQ(settings.batchVerify, "true");
  EXPECT_EQ(settings.proeVersion, "2001");
  EXPECT_EQ(settings.useExplicitIteration, "true");
  EXPECT_EQ(settings.initTimeout, "600");
  EXPECT_EQ(settings.operationTimeout, "15 seconds");
  EXPECT_EQ(settings.replayTimeout, "30");
  EXPECT_EQ(settings.processName, "cad.exe");
  EXPECT_EQ(settings.initFile, "start.ini");
  EXPECT_EQ(settings.newParametersFile, "new.txt");
  EXPECT_EQ(settings.stdOutLog, "o.log");
  EXPECT_EQ(settings.stdErrLog, "e.log");
  EXPECT_EQ(settings.executeSteps, (Lines{"designate", "both"}));
}

// With an empty settings file every default applies, and the false result comes only from the
// unreadable missing.txt.
TEST_F(ConfigurationTest, GetArgsDefaultsOfAnEmptyFile) {
  BatchSettings settings;
  const char* const argv[] = {"tambrel", "missing.txt"};
  bool result = true;
  const Output output = run("", [&] { result = getArgs(2, argv, settings, iniPath_); });

  EXPECT_FALSE(result);
  EXPECT_EQ(settings.proeVersion, "wildfire");
  EXPECT_EQ(settings.designateDrawings, "true");
  EXPECT_EQ(settings.batchVerify, "false");
  EXPECT_EQ(settings.useExplicitIteration, "");
  EXPECT_EQ(settings.executeLog, "");  // the dump shows no value although the log exists
  EXPECT_TRUE(settings.executeSteps.empty());
  // Compared with the full dump above, process.name and replay.timeout have no line here, so they
  // are logged only when set and the dump ends at operation.timeout.
  EXPECT_EQ(output.executeLog, (Lines{
                                   "Tambrel.getArgs...Logging tambrel.ini settings...",
                                   "Tambrel.getArgs...init.file=",
                                   "Tambrel.getArgs...proe.version=wildfire",
                                   "Tambrel.getArgs...execute.steps=",
                                   "Tambrel.getArgs...use.explicit.iteration=",
                                   "Tambrel.getArgs...designate.drawings=true",
                                   "Tambrel.getArgs...batch.verify=false",
                                   "Tambrel.getArgs...Using missing.txt as list of files to process.",
                                   "Tambrel.getArgs...files.list=missing.txt",
                                   "Tambrel.getArgs...ERROR: Unable to read missing.txt, invalid list of files.",
                                   "Tambrel.getArgs...parameters.file=",
                                   "Tambrel.getArgs...new.parameters.file=",
                                   "Tambrel.getArgs...execute.log=",
                                   "Tambrel.getArgs...designate.log=",
                                   "Tambrel.getArgs...verify.log=",
                                   "Tambrel.getArgs...std.out.log=",
                                   "Tambrel.getArgs...std.err.log=",
                                   "Tambrel.getArgs...init.timeout=",
                                   "Tambrel.getArgs...operation.timeout=",
                               }));
}

// The file list comes from the second command-line word when there is one, otherwise from
// files.list. With a wrong word count, files.list is ignored and the list stays empty. In every
// case getArgs still checks the list it ended with and finishes the dump.
TEST_F(ConfigurationTest, GetArgsTakesTheFileListFromTheCommandLineOrTheSettings) {
  writeFile("list.txt", "a.prt\n");
  writeFile("other.txt", "b.prt\n");
  const struct {
    const char* name;
    Lines words;
    // nullptr leaves files.list out, so the fallback name is empty and is logged as "()".
    const char* filesListLine;  // in [Tambrel Options], or nullptr for none
    bool result;
    const char* filesList;
    Lines fileListLog;  // the execute log from the file-list messages to files.list's check
    Lines console;
  } cases[] = {
      {"no argument, no files.list",
       {"tambrel"},
       nullptr,
       false,
       "",
       {"Tambrel.getArgs...No list of files to process specified.",
        "Tambrel.getArgs...Using default file () indicated by the files.list option in tambrel.ini.",
        "Tambrel.getArgs...files.list=", "Tambrel.getArgs...ERROR: Unable to read , invalid list of files."},
       {"", "No list of files to process specified.",
        "Using default file () indicated by the files.list option in tambrel.ini.",
        "ERROR: Unable to read , invalid list of files."}},
      {"no argument, readable files.list",
       {"tambrel"},
       "files.list=list.txt",
       true,
       "list.txt",
       {"Tambrel.getArgs...No list of files to process specified.",
        "Tambrel.getArgs...Using default file (list.txt) indicated by the files.list option in tambrel.ini.",
        "Tambrel.getArgs...files.list=list.txt"},
       {"", "No list of files to process specified.",
        "Using default file (list.txt) indicated by the files.list option in tambrel.ini."}},
      {"argument over files.list",
       {"tambrel", "other.txt"},
       "files.list=list.txt",
       true,
       "other.txt",
       {"Tambrel.getArgs...Using other.txt as list of files to process.", "Tambrel.getArgs...files.list=other.txt"},
       {"", "Using other.txt as list of files to process."}},
      {"three words",
       {"tambrel", "list.txt", "other.txt"},
       "files.list=list.txt",
       false,
       "",
       {"Tambrel.getArgs...ERROR: Incorrect number of arguments.",
        "Tambrel.getArgs...files.list=", "Tambrel.getArgs...ERROR: Unable to read , invalid list of files."},
       {"", "ERROR: Incorrect number of arguments.", "ERROR: Unable to read , invalid list of files."}},
      {"no words at all",
       {},
       "files.list=list.txt",
       false,
       "",
       {"Tambrel.getArgs...ERROR: Incorrect number of arguments.",
        "Tambrel.getArgs...files.list=", "Tambrel.getArgs...ERROR: Unable to read , invalid list of files."},
       {"", "ERROR: Incorrect number of arguments.", "ERROR: Unable to read , invalid list of files."}},
  };
  // With no words at all, argc is 0, which counts as a wrong number of words just as three words
  // do.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The [Watchdog] line gives the dump a known last line to check against.
    std::string ini = "[Tambrel Options]\n";
    if (c.filesListLine != nullptr) ini += std::string(c.filesListLine) + "\n";
    ini += "[Watchdog]\noperation.timeout=30\n";
    std::vector<const char*> argv;
    // The pointers refer to c.words, which lives until the loop ends, past the getArgs call.
    for (const std::string& word : c.words) argv.push_back(word.c_str());
    BatchSettings settings;
    // Starting from the opposite value makes the check fail unless the action actually ran and
    // returned the expected result.
    bool result = !c.result;
    const Output output =
        run(ini, [&] { result = getArgs(static_cast<int>(argv.size()), argv.data(), settings, iniPath_); });

    EXPECT_EQ(result, c.result);
    EXPECT_EQ(settings.filesList, c.filesList);
    EXPECT_EQ(output.console, c.console);
    // The file-list lines follow batch.verify's; the dump goes on to the end regardless.
    ASSERT_EQ(output.executeLog.size(), 7 + c.fileListLog.size() + 9);
    EXPECT_EQ(output.executeLog[6], "Tambrel.getArgs...batch.verify=false");
    EXPECT_EQ(Lines(output.executeLog.begin() + 7, output.executeLog.end() - 9), c.fileListLog);
    EXPECT_EQ(output.executeLog.back(), "Tambrel.getArgs...operation.timeout=30");
  }
}

// -- getExecuteSteps ----------------------------------------------------------------

TEST_F(ConfigurationTest, ExecuteStepsKeepTheValidOptionsInOrder) {
  // Only commas separate tokens, and each token is trimmed of spaces. Empty tokens are dropped
  // without a log line. Matching is case-sensitive, so "Both" is invalid, and duplicates stay. " ,
  // ," yields no steps and logs nothing.
  const struct {
    const char* text;
    Lines steps;
    Lines log;
  } cases[] = {
      {" verify , Both,,designate",
       {"verify", "designate"},
       {"Tambrel.getExecuteSteps...Found valid execute.steps option: verify",
        "Tambrel.getExecuteSteps...WARNING: Found invalid execute.steps option: Both",
        "Tambrel.getExecuteSteps...Found valid execute.steps option: designate"}},
      {"add,nothing,add",
       {"add", "nothing", "add"},
       {"Tambrel.getExecuteSteps...Found valid execute.steps option: add",
        "Tambrel.getExecuteSteps...Found valid execute.steps option: nothing",
        "Tambrel.getExecuteSteps...Found valid execute.steps option: add"}},
      {"verify;add, both",
       {"both"},
       {"Tambrel.getExecuteSteps...WARNING: Found invalid execute.steps option: verify;add",
        "Tambrel.getExecuteSteps...Found valid execute.steps option: both"}},
      {" , ,", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Lines steps;
    // An empty settings text is enough here: getExecuteSteps reads only its argument, and it
    // writes to the execute log but never to the console.
    const Output output = run("", [&] { steps = getExecuteSteps(c.text); });
    EXPECT_EQ(steps, c.steps);
    EXPECT_EQ(output.executeLog, c.log);
    EXPECT_TRUE(output.console.empty());
  }
}

// The dump shows the valid steps joined by commas without spaces, while executeStepsText keeps the
// trimmed raw text. Index 6 follows the three getExecuteSteps lines at 3 to 5.
TEST_F(ConfigurationTest, GetArgsDumpsOnlyTheValidSteps) {
  BatchSettings settings;
  const char* const argv[] = {"tambrel"};
  const Output output = run("[Tambrel Options]\nexecute.steps= verify , Both,,designate\n",
                            [&] { getArgs(1, argv, settings, iniPath_); });
  EXPECT_EQ(settings.executeStepsText, "verify , Both,,designate");
  EXPECT_EQ(settings.executeSteps, (Lines{"verify", "designate"}));
  ASSERT_GE(output.executeLog.size(), 7u);
  EXPECT_EQ(output.executeLog[6], "Tambrel.getArgs...execute.steps=verify,designate");
}

// -- BatchSettings ------------------------------------------------------------------

TEST(BatchSettingsTest, PredicatesCompareExactly) {
  // The step predicates match exactly and are case-sensitive. "both" counts as designate and
  // verify but not add. "designate " with its space matches nothing, because steps set directly
  // skip the trimming done by getExecuteSteps.
  const struct {
    Lines steps;
    bool designate, verify, add, nothing;
  } cases[] = {
      {{}, false, false, false, false},           {{"both"}, true, true, false, false},
      {{"designate"}, true, false, false, false}, {{"verify", "add"}, false, true, true, false},
      {{"nothing"}, false, false, false, true},   {{"Both", "ADD", "designate "}, false, false, false, false},
  };
  for (const auto& c : cases) {
    BatchSettings settings;
    settings.executeSteps = c.steps;
    SCOPED_TRACE(::testing::PrintToString(c.steps));
    EXPECT_EQ(settings.wantsDesignate(), c.designate);
    EXPECT_EQ(settings.wantsVerify(), c.verify);
    EXPECT_EQ(settings.wantsAdd(), c.add);
    EXPECT_EQ(settings.wantsNothing(), c.nothing);
  }

  BatchSettings settings;
  // The two flags hold only for the exact text "true"; defaults, "True" and "TRUE" all read as
  // false.
  EXPECT_FALSE(settings.useExplicitIterationFlag());
  EXPECT_FALSE(settings.batchVerifyFlag());
  settings.useExplicitIteration = "True";
  settings.batchVerify = "TRUE";
  EXPECT_FALSE(settings.useExplicitIterationFlag());
  EXPECT_FALSE(settings.batchVerifyFlag());
  settings.useExplicitIteration = "true";
  settings.batchVerify = "true";
  EXPECT_TRUE(settings.useExplicitIterationFlag());
  EXPECT_TRUE(settings.batchVerifyFlag());
}

// -- verifyArgs ---------------------------------------------------------------------

class VerifyArgsTest : public ConfigurationTest {
 protected:
  // Settings that pass every check, with every step wanted.
  BatchSettings validSettings() {
    // Absolute paths come from writeFile, and the start program needs them because a relative
    // init.file is refused further down. owner_all adds the execute permission that the init.file
    // check requires. Empty list files pass, since only their kind and readability are checked.
    BatchSettings settings;
    settings.initFile = writeFile("start.sh", "#!/bin/sh\n");
    std::filesystem::permissions(settings.initFile, std::filesystem::perms::owner_all);
    settings.filesList = writeFile("list.txt", "");
    settings.parametersFile = writeFile("params.txt", "");
    settings.newParametersFile = writeFile("new.txt", "");
    settings.executeSteps = {"designate", "verify", "add"};
    settings.useExplicitIteration = "false";
    settings.designateDrawings = "true";
    settings.batchVerify = "false";
    settings.proeVersion = "wildfire";
    settings.initTimeout = "600";
    settings.operationTimeout = "60";
    settings.resume = "false";
    return settings;
  }

  // Runs verifyArgs; checks that the console and the execute log carry the same errors.
  Lines verify(const BatchSettings& settings, bool& result) {
    // Every console line must appear in the execute log, in the same order, with the verifyArgs
    // prefix, and the log may hold nothing else. The returned console lines are the bare error
    // messages.
    const Output output = run("", [&] { result = verifyArgs(settings); });
    Lines fileErrors;
    for (const std::string& line : output.console) fileErrors.push_back("Tambrel.verifyArgs..." + line);
    EXPECT_EQ(output.executeLog, fileErrors);
    return output.console;
  }
};

TEST_F(VerifyArgsTest, TimeLimitsAreReadTheWayStrtolReadsThem) {
  // The adapter reads the same keys keeping common::kTimeoutBufferSize - 1 characters.
  const std::string zeros(common::kTimeoutBufferSize - 2, '0');
  // The accepted range runs from 1 to 2147483646. Leading spaces and a "+" are read, text after
  // the number is ignored, and a leading non-digit makes the value invalid.
  const struct {
    std::string text;
    bool valid;
  } cases[] = {
      {zeros + "5", true},            // the whole number fits what the adapter keeps
      {zeros + "05", false},          // the adapter would cut it to 0
      {"5 " + zeros + zeros, true},  // what follows the number does not count
      {"15 seconds", true},   {"1", true},
      {" +7", true},          {"2147483646", true},
      {"0", false},           {"-5", false},
      {"abc", false},         {"", false},
      {"2147483647", false},  {"99999999999", false},
      {"-2147483648", false}, {"-99999999999", false},
      {"x15", false},         {"4294967297", false},  // wraps to 1 in a 32-bit integer without clamping
  };
  for (const auto& c : cases) {
    // Long texts are cut to 40 characters in the trace, with their length added.
    SCOPED_TRACE(c.text.substr(0, 40) + (c.text.size() > 40 ? "... (" + std::to_string(c.text.size()) + ")" : ""));
    BatchSettings settings = validSettings();
    settings.initTimeout = c.text;
    bool result = !c.valid;
    const Lines console = verify(settings, result);
    EXPECT_EQ(result, c.valid);
    EXPECT_EQ(console,
              c.valid ? Lines{} : Lines{"ERROR: " + c.text + " is not a valid init.timeout option."});

    settings = validSettings();
    settings.operationTimeout = c.text;
    result = !c.valid;
    EXPECT_EQ(verify(settings, result),
              c.valid ? Lines{} : Lines{"ERROR: " + c.text + " is not a valid operation.timeout option."});
    EXPECT_EQ(result, c.valid);

    // The replay's bound is optional: left out, it is the default one.
    const bool replayValid = c.valid || c.text.empty();
    settings = validSettings();
    settings.replayTimeout = c.text;
    result = !replayValid;
    EXPECT_EQ(verify(settings, result),
              replayValid ? Lines{} : Lines{"ERROR: " + c.text + " is not a valid replay.timeout option."});
    EXPECT_EQ(result, replayValid);
  }
  BatchSettings settings;
  // The default replay limit is 100000 ms. "15 seconds" reads as 15 and gives 15000 ms, so the
  // number counts seconds.
  EXPECT_EQ(settings.replayLimit(), std::chrono::milliseconds(100000));
  settings.replayTimeout = "15 seconds";
  EXPECT_EQ(settings.replayLimit(), std::chrono::milliseconds(15000));
}

TEST_F(VerifyArgsTest, ChecksOnlyWhatTheWantedStepsUse) {
  const struct {
    const char* name;
    std::function<void(BatchSettings&)> change;
    Lines errors;
  } cases[] = {
      {"all valid", [](BatchSettings&) {}, {}},
      {"nothing alone",
       [](BatchSettings& s) {
         s.executeSteps = {"nothing"};
         s.parametersFile = s.newParametersFile = s.designateDrawings = s.batchVerify = "";
         s.proeVersion = "bogus";
       },
       {}},
      {"Wildfire with designate only",
       [](BatchSettings& s) {
         s.executeSteps = {"designate"};
         s.proeVersion = "Wildfire";
         s.batchVerify = "yes";
         s.newParametersFile = "";
       },
       {}},
      {"Wildfire with verify",
       [](BatchSettings& s) {
         s.executeSteps = {"verify"};
         s.proeVersion = "Wildfire";
       },
       {"ERROR: Wildfire is not a valid proe.version option."}},
      {"2001 with both",
       [](BatchSettings& s) {
         s.executeSteps = {"both"};
         s.proeVersion = "2001";
       },
       {}},
      {"a CAD process named by a path, with verify",
       [](BatchSettings& s) {
         s.executeSteps = {"verify"};
         s.processName = "/opt/cad/xtop.exe";
       },
       {"ERROR: /opt/cad/xtop.exe is not a valid process.name option."}},
      {"a CAD process named by a path, without verify",
       [](BatchSettings& s) {
         s.executeSteps = {"designate"};
         s.processName = "/opt/cad/xtop.exe";
       },
       {}},
      {"use.explicit.iteration absent",
       [](BatchSettings& s) { s.useExplicitIteration = ""; },
       {"ERROR:  is not a valid use.explicit.iteration option."}},
      {"only unknown steps",
       [](BatchSettings& s) { s.executeSteps = {"Both"}; },
       {"ERROR: execute.steps contains no valid options, please reconfigure."}},
      {"no steps",
       [](BatchSettings& s) { s.executeSteps = {}; },
       {"ERROR: execute.steps contains no valid options, please reconfigure."}},
      {"unreadable files",
       [](BatchSettings& s) {
         s.initFile = "missing.ini";
         s.filesList = "";
       },
       {"ERROR: The file specified by init.file (missing.ini) is invalid, unable to load Pro/Engineer.",
        "ERROR: The file specified by files.list () is invalid."}},
      {"everything wrong, in check order",
       [](BatchSettings& s) {
         // With "both" and "add" every check runs, and errors follow the fixed order init.file,
         // files.list, use.explicit.iteration, parameters.file, designate.drawings, proe.version,
         // batch.verify, new.parameters.file, init.timeout, operation.timeout.
         s.executeSteps = {"both", "add"};
         s.initFile = "i";
         s.filesList = "f";
         s.useExplicitIteration = "TRUE";
         s.parametersFile = "p";
         s.designateDrawings = "yes";
         s.proeVersion = "2001.0";
         s.batchVerify = "no";
         s.newParametersFile = "n";
         s.initTimeout = "0";
         s.operationTimeout = "-1";
       },
       {"ERROR: The file specified by init.file (i) is invalid, unable to load Pro/Engineer.",
        "ERROR: The file specified by files.list (f) is invalid.",
        "ERROR: TRUE is not a valid use.explicit.iteration option.",
        "ERROR: The file specified by parameters.file option (p) is invalid.",
        "ERROR: yes is not a valid designate.drawings option.", "ERROR: 2001.0 is not a valid proe.version option.",
        "ERROR: no is not a valid batch.verify option.",
        "ERROR: The file specified by the new.parameters.file option (n) is invalid.",
        "ERROR: 0 is not a valid init.timeout option.", "ERROR: -1 is not a valid operation.timeout option."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BatchSettings settings = validSettings();
    c.change(settings);
    // Starting from the opposite value makes the check fail unless verifyArgs ran and returned the
    // expected result.
    bool result = !c.errors.empty();
    EXPECT_EQ(verify(settings, result), c.errors);
    EXPECT_EQ(result, c.errors.empty());
  }
}

// Settings that name something a run cannot use as it stands would fail every model
// later, or read as nothing and report work done.
TEST_F(VerifyArgsTest, SettingsThatWouldRunSilentlyWrongAreRefused) {
  // Written without setting permissions, so unlike start.sh in validSettings it carries no execute
  // bit.
  const std::string plain = writeFile("plain.sh", "#!/bin/sh\n");
  std::filesystem::create_directory(dir_ / "lists.d");
  const std::string directory = (dir_ / "lists.d").string();
  // "start.sh" exists and may be run in the working directory, yet the relative name is refused. A
  // directory is refused both as start program and as either list.
  const struct {
    const char* name;
    std::function<void(BatchSettings&)> change;
    Lines errors;
  } cases[] = {
      {"a relative start program", [](BatchSettings& s) { s.initFile = "start.sh"; },
       {"ERROR: The file specified by init.file (start.sh) is invalid, unable to load Pro/Engineer."}},
      {"a start program that may not be run", [&](BatchSettings& s) { s.initFile = plain; },
       {"ERROR: The file specified by init.file (" + plain + ") is invalid, unable to load Pro/Engineer."}},
      {"a directory as start program", [&](BatchSettings& s) { s.initFile = directory; },
       {"ERROR: The file specified by init.file (" + directory + ") is invalid, unable to load Pro/Engineer."}},
      {"a directory as lists", [&](BatchSettings& s) { s.parametersFile = s.newParametersFile = directory; },
       {"ERROR: The file specified by parameters.file option (" + directory + ") is invalid.",
        "ERROR: The file specified by the new.parameters.file option (" + directory + ") is invalid."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BatchSettings settings = validSettings();
    c.change(settings);
    bool result = true;
    EXPECT_EQ(verify(settings, result), c.errors);
    EXPECT_FALSE(result);
  }
}

// -- verifyTemplates ----------------------------------------------------------------

TEST_F(ConfigurationTest, TemplatesOfTheSelectedVersionMustBeReadable) {
  // The templates are <version>_trail_template.txt and <version>_verify_template.txt in the
  // working directory. Each missing one is reported as a fatal error on the console and in the
  // execute log, trail before verify. Versions other than "wildfire" and "2001", such as
  // "Wildfire" or "", pass without a look.
  const std::string trail = "wildfire_trail_template.txt";
  const std::string verify = "wildfire_verify_template.txt";
  const auto missing = [](const std::string& name) {
    return "Can't access " + name + ", a necessary verification file for Tambrel";
  };
  const struct {
    const char* version;
    Lines present;
    bool result;
    Lines missing;
  } cases[] = {
      {"wildfire", {trail, verify}, true, {}},
      {"wildfire", {verify}, false, {trail}},
      {"wildfire", {trail}, false, {verify}},
      {"2001", {trail, verify}, false, {"2001_trail_template.txt", "2001_verify_template.txt"}},
      {"2001", {"2001_trail_template.txt", "2001_verify_template.txt"}, true, {}},
      {"Wildfire", {}, true, {}},
      {"", {}, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.version) + " with " + ::testing::PrintToString(c.present));
    // Every case shares one directory, so templates left by the previous case are removed first.
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
      if (entry.path().filename().string().ends_with("_template.txt")) std::filesystem::remove(entry.path());
    for (const std::string& name : c.present) writeFile(name, "template\n");

    // Only the version is set; verifyTemplates reads no other field here.
    BatchSettings settings;
    settings.proeVersion = c.version;
    bool result = !c.result;
    const Output output = run("", [&] { result = verifyTemplates(settings); });

    EXPECT_EQ(result, c.result);
    Lines console, executeLog;
    for (const std::string& name : c.missing) {
      console.push_back("FATAL ERROR: " + missing(name));
      executeLog.push_back("Tambrel.verifyTemplates...FATAL ERROR: " + missing(name));
    }
    EXPECT_EQ(output.console, console);
    EXPECT_EQ(output.executeLog, executeLog);
  }
}

// -- printUsage ---------------------------------------------------------------------

TEST_F(ConfigurationTest, PrintsTheUsage) {
  // The same three usage lines go to the execute log and, after an empty first line, to the
  // console.
  const Output output = run("", [] { printUsage(); });
  EXPECT_EQ(output.executeLog,
            (Lines{
                "Tambrel.printUsage...Tambrel could not run because it did not recieve valid arguments",
                "Tambrel.printUsage...USAGE: tambrel",
                "Tambrel.printUsage...       tambrel <file list>",
            }));
  EXPECT_EQ(output.console, (Lines{
                                "",
                                "Tambrel could not run because it did not recieve valid arguments",
                                "USAGE: tambrel",
                                "       tambrel <file list>",
                            }));
}

}  // namespace
}  // namespace tambrel
