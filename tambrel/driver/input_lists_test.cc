/*
 * Checks FlatFileListInput and the three list readers of input_lists against real files: what they
 * return, what reaches standard output, and the exact lines of execute.log and designate.log. The
 * fixture opens the logs in SetUp; logLines closes them before reading, so a test reads its log
 * once, after every call it checks.
 */
#include "tambrel/driver/input_lists.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/testing/native_path.h"
#include "tambrel/driver/file_list_input.h"
#include "tambrel/driver/log.h"
#include "tambrel/driver/log_testing.h"

namespace tambrel {
namespace {

namespace fs = std::filesystem;
using namespace log_testing;
using common::testing::nativePath;
using Lines = std::vector<std::string>;

// Binary mode keeps any CR, and getline splits only at LF, so a final line without LF still counts
// and a trailing LF adds no empty line.
Lines readLines(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  Lines lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Each test runs in a directory of its own, with the real log files open in it (the log
// facility is process-wide). Paths are written with '/' in the tests and handed to tambrel
// with this platform's separator (path(), nativePath()). FIFOs: input_lists_posix_test.cc.
class InputListsTest : public testing::Test {
 protected:
  void SetUp() override {
    writeFile("tambrel.ini", logSettings());
    // writeFile takes names relative to the working directory, which these tests treat as dir_;
    // initLogFiles gets the same file by its full path.
    initLogFiles((dir_ / "tambrel.ini").string());
  }

  // Closes the logs, so that what was written is complete, and returns its lines.
  Lines logLines(const char* name) {
    closeLogFiles();
    return readLines(dir_ / name);
  }
  // Joining with nativePath gives the expected strings this platform's separator, as the paths
  // getInputFiles builds have, so exact comparisons with returned files and log lines hold.
  std::string path(const std::string& relative) const { return (dir_ / nativePath(relative)).string(); }
  // Loads `content` as a file list.
  Lines loadList(const std::string& content) {
    writeFile("list.txt", content);
    // A fresh list per call keeps one case's entries out of the next, since load appends.
    const FlatFileListInput list("list.txt");
    Lines entries;
    for (long i = 0; i < list.getLineCount(); ++i) entries.push_back(list.getLine(i).value());
    return entries;
  }

  RunDirectory run_{"tambrel_input_lists_"};
  // dir_ binds to run_'s path, so run_ must stay declared first; members are built in declaration
  // order.
  const fs::path& dir_ = run_.path();
};

TEST_F(InputListsTest, LoadsEveryLineButComments) {
  const std::string longLine(100000, 'x');
  // longLine is far past the 1023-character limit. In the NUL case the explicit length 13 keeps
  // the embedded NULs; the text after a NUL is dropped, so "\0;x" is an empty entry and no
  // comment. 1024 characters are cut and stop the list while 1023 are not, pinning the limit
  // exactly.
  const struct {
    const char* what;
    std::string content;
    Lines entries;
  } cases[] = {
      {"comment, empty line, blank-padded", "; old model\n\n  /m/gear.asm \n", {"", "  /m/gear.asm "}},
      {"only the first column marks a comment", " ;kept\n;\n;;\nb\n", {" ;kept", "b"}},
      {"no final line break", "a\nb", {"a", "b"}},
      {"empty file", "", {}},
      {"one empty line", "\n", {""}},
      {"CR LF line ends", "a.prt\r\n\r\n;c\r\nb.prt\r\n", {"a.prt", "", "b.prt"}},
      {"a UTF-8 BOM stays part of the first entry", "\xEF\xBB\xBF" "a.prt\nb.prt\n", {"\xEF\xBB\xBF" "a.prt", "b.prt"}},
      {"a BOM before ';' is no comment", "\xEF\xBB\xBF;c\n", {"\xEF\xBB\xBF;c"}},
      {"a NUL ends the entry's text, not the line", std::string("ab\0cd\n\0;x\nef\n", 13), {"ab", "", "ef"}},
      {"a long line is cut and ends the list", longLine + "\nnext\n", {std::string(1023, 'x')}},
      {"1024 characters are cut", std::string(1024, 'y') + "\nnext\n", {std::string(1023, 'y')}},
      {"1023 characters are whole", std::string(1023, 'z') + "\nnext\n", {std::string(1023, 'z'), "next"}},
      {"a cut comment ends the list", ";" + longLine + "\nnext\n", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(loadList(c.content), c.entries) << c.what;
}

TEST_F(InputListsTest, ListThatCannotBeOpenedThrows) {
  // A directory exists but is no regular file, so it fails like a missing one.
  fs::create_directory("directory");
  for (const char* name : {"missing.txt", "directory"})
    EXPECT_THROW(FlatFileListInput{name}, FlatFileListInputException) << name;
  EXPECT_EQ(FlatFileListInput("").getLineCount(), 0);  // no path: nothing loaded
}

TEST_F(InputListsTest, EntriesByIndexAndWrittenOut) {
  writeFile("list.txt", "a.prt\n\nb.prt\n");
  FlatFileListInput list("list.txt");
  ASSERT_EQ(list.getLineCount(), 3);
  EXPECT_EQ(list.getLine(0), "a.prt");
  EXPECT_EQ(list.getLine(1), "");
  EXPECT_EQ(list.getLine(2), "b.prt");
  // Both edges of the range: -1 and the count itself give nullopt.
  EXPECT_EQ(list.getLine(-1), std::nullopt);
  EXPECT_EQ(list.getLine(3), std::nullopt);
  std::ostringstream out;
  list.writeLines(out);
  EXPECT_EQ(out.str(), "a.prt\n\nb.prt\n");
  // Loading the same file again adds its 3 entries to the 3 already held: 6.
  list.load("list.txt");  // appends
  EXPECT_EQ(list.getLineCount(), 6);
}

TEST_F(InputListsTest, CommentEmptyLineAndPaddedEntry) {
  fs::create_directory("m");
  writeFile("m/gear.asm", "");
  // The comment line never reaches getInputFiles, since the loader drops it; the empty line does,
  // and is logged and skipped.
  writeFile("list.txt", "; old model\n\n  " + path("m/gear.asm") + " \n");
  const FlatFileListInput list("list.txt");
  // A non-empty start shows that files are appended to, not replaced.
  Lines files{"earlier"};
  testing::internal::CaptureStdout();
  getInputFiles(&list, files, false);
  // Info messages and the iteration warning go to the log only, so nothing reaches stdout.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  const std::string gear = path("m/gear.asm");
  EXPECT_EQ(files, (Lines{"earlier", gear}));
  // The raw entry is logged with its padding, while the trimmed name is what is looked up and
  // returned. getLatestIteratedFileName succeeds without iterations, giving the plain name, so
  // "Retrieved latest iteration" repeats it.
  EXPECT_EQ(logLines("execute.log"),
            (Lines{
                "Tambrel.getInputFiles...Found empty line, ignoring as input file.",
                "Tambrel.getInputFiles...Processing input files list, finding file <  " + gear + " >",
                "WARNING: Util.getLatestIteratedFileName...found no iterations of " + gear +
                    ", using uniterated file name.",
                "Tambrel.getInputFiles...Retrieved latest iteration for processing: " + gear,
                "Tambrel.getInputFiles...Found file for processing: <" + gear + ">",
            }));
}

TEST_F(InputListsTest, ResolvesTheNewestIterationUnlessExplicit) {
  fs::create_directory("m");
  // The newest is .10 although .9 sorts after it as text; .bak does not win either.
  for (const char* name : {"m/a.prt.1", "m/a.prt.3", "m/a.prt.9", "m/a.prt.10", "m/a.prt.bak"}) writeFile(name, "");
  const std::string entry = path("m/a.prt.3");
  writeFile("list.txt", entry + "\n" + entry + "\n");

  const FlatFileListInput list("list.txt");
  Lines latest, explicitly;
  getInputFiles(&list, latest, false);
  getInputFiles(&list, explicitly, true);
  EXPECT_EQ(latest, (Lines{path("m/a.prt.10"), path("m/a.prt.10")}));  // listed twice, processed twice
  EXPECT_EQ(explicitly, (Lines{entry, entry}));
  const Lines log = logLines("execute.log");
  // Ten lines: three per entry (processing, retrieved, found) in the first call, two (processing,
  // found) in the explicit one, so log[6] opens the explicit call.
  ASSERT_EQ(log.size(), 10u);
  EXPECT_EQ(log[1], "Tambrel.getInputFiles...Retrieved latest iteration for processing: " + path("m/a.prt.10"));
  EXPECT_EQ(log[6], "Tambrel.getInputFiles...Processing input files list, finding file <" + entry + ">");
  EXPECT_EQ(log[7], "Tambrel.getInputFiles...Found file for processing: <" + entry + ">");
}

// A relative entry names a file of the installation directory (the working directory),
// as the list itself does, and is handed on whole: the CAD system works elsewhere.
TEST_F(InputListsTest, RelativeEntriesAreTakenFromTheInstallationDirectory) {
  writeFile("a.prt", "");
  fs::create_directory("m");
  writeFile("m/b.prt.2", "");
  // a.prt exists with no iterations, m/b.prt only as iteration 2, and missing.prt not at all.
  writeFile("list.txt", "a.prt\n" + nativePath("m/b.prt") + "\nmissing.prt\n");
  const FlatFileListInput list("list.txt");
  Lines files;
  testing::internal::CaptureStdout();
  getInputFiles(&list, files, false);
  // Only the unreadable file reaches stdout: logToBoth prints it with an ERROR prefix, while the
  // failed iteration lookup is logged only.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR: Could not read input file " + path("missing.prt") + "\n");
  // Relative entries come back resolved against the working directory, even when the file exists
  // only as an iteration.
  EXPECT_EQ(files, (Lines{path("a.prt"), path("m/b.prt.2")}));
  EXPECT_EQ(logLines("execute.log"),
            (Lines{
                "Tambrel.getInputFiles...Processing input files list, finding file <a.prt>",
                "WARNING: Util.getLatestIteratedFileName...found no iterations of " + path("a.prt") +
                    ", using uniterated file name.",
                "Tambrel.getInputFiles...Retrieved latest iteration for processing: " + path("a.prt"),
                "Tambrel.getInputFiles...Found file for processing: <" + path("a.prt") + ">",
                "Tambrel.getInputFiles...Processing input files list, finding file <" + nativePath("m/b.prt") + ">",
                "Tambrel.getInputFiles...Retrieved latest iteration for processing: " + path("m/b.prt.2"),
                "Tambrel.getInputFiles...Found file for processing: <" + path("m/b.prt.2") + ">",
                "Tambrel.getInputFiles...Processing input files list, finding file <missing.prt>",
                "Tambrel.getInputFiles...ERROR: Could not get latest iteration for " + path("missing.prt"),
                "Tambrel.getInputFiles...ERROR: Could not read input file " + path("missing.prt"),
            }));
}

TEST_F(InputListsTest, MissingModelInAnExistingDirectoryIsSkipped) {
  fs::create_directory("m");
  const std::string missing = path("m/gone.prt");
  writeFile("list.txt", missing + "\n");
  const FlatFileListInput list("list.txt");
  Lines files;
  testing::internal::CaptureStdout();
  getInputFiles(&list, files, false);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR: Could not read input file " + missing + "\n");
  EXPECT_TRUE(files.empty());
  EXPECT_EQ(logLines("execute.log").at(1),
            "Tambrel.getInputFiles...ERROR: Could not get latest iteration for " + missing);
}

TEST_F(InputListsTest, NoSourceAddsNothing) {
  Lines files{"kept"};
  // A null source returns before logging anything, so execute.log stays empty.
  getInputFiles(nullptr, files, false);
  EXPECT_EQ(files, Lines{"kept"});
  EXPECT_TRUE(logLines("execute.log").empty());
}

TEST_F(InputListsTest, AdditionListGivesNamesAndValues) {
  // Only the first comma splits, so a value keeps later commas; a name without a comma gets an
  // empty value; blank lines are skipped; names are upper-cased but values keep their case; and
  // the CR of the last line does not reach the value.
  writeFile("add.txt", "diameter , 12.5\nmaterial,steel, hardened\nnote\n   \n\nx,Y\r\n");
  Lines names{"OLD"}, values{"old"};
  getParamsAndValuesToAdd("add.txt", names, values);
  EXPECT_EQ(names, (Lines{"OLD", "DIAMETER", "MATERIAL", "NOTE", "X"}));
  EXPECT_EQ(values, (Lines{"old", "12.5", "steel, hardened", "", "Y"}));
  const std::string prefix =
      "Tambrel.getParamsAndValuesToAdd...Processing list of parameter/value pairs to add, adding ";
  EXPECT_EQ(logLines("designate.log"), (Lines{
                                           prefix + "DIAMETER/12.5 to list.",
                                           prefix + "MATERIAL/steel, hardened to list.",
                                           prefix + "NOTE/ to list.",
                                           prefix + "X/Y to list.",
                                       }));
}

TEST_F(InputListsTest, DesignationListSkipsBlankLines) {
  // Designation lines are not split at commas, duplicates are kept, and the last line counts
  // without a final line break.
  writeFile("designate.txt", "\nlength\n\n   \nw\n\na, b\nlength");
  Lines names;
  getParamsForDesignation("designate.txt", names);
  EXPECT_EQ(names, (Lines{"LENGTH", "W", "A, B", "LENGTH"}));
  const std::string prefix = "Tambrel.getParamsForDesignation...Processing list of parameters to designate, adding ";
  EXPECT_EQ(logLines("designate.log"), (Lines{prefix + "LENGTH to list.", prefix + "W to list.",
                                              prefix + "A, B to list.", prefix + "LENGTH to list."}));
}

TEST_F(InputListsTest, ParameterListsOfBadInput) {
  const std::string longLine(100000, 'p');
  // The BOM is kept and survives upper-casing. After a NUL the rest of the line is gone, comma
  // included, so "ab\0,c" gives the name AB and an empty value; the explicit length 8 keeps that
  // NUL in the string.
  const struct {
    const char* what;
    std::string content;
    Lines designated;
    Lines names;
    Lines values;
  } cases[] = {
      {"CR LF line ends", "a,1\r\n\r\nb\r\n", {"A,1", "B"}, {"A", "B"}, {"1", ""}},
      {"a UTF-8 BOM stays part of the first name", "\xEF\xBB\xBFk,v\n", {"\xEF\xBB\xBFK,V"}, {"\xEF\xBB\xBFK"}, {"v"}},
      {"a NUL ends a line's text", std::string("ab\0,c\nd\n", 8), {"AB", "D"}, {"AB", "D"}, {"", ""}},
      {"no final line break", "a,1\nb,2", {"A,1", "B,2"}, {"A", "B"}, {"1", "2"}},
      {"a long line is cut and ends the list",
       longLine + "\nnext\n",
       {std::string(8191, 'P')},
       {std::string(8191, 'P')},
       {""}},
  };
  // Both readers read the same file in each case, so their handling of line ends, BOM, NUL and the
  // 8191-character limit is compared side by side.
  for (const auto& c : cases) {
    writeFile("params.txt", c.content);
    Lines designated, names, values;
    getParamsForDesignation("params.txt", designated);
    getParamsAndValuesToAdd("params.txt", names, values);
    EXPECT_EQ(designated, c.designated) << c.what;
    EXPECT_EQ(names, c.names) << c.what;
    EXPECT_EQ(values, c.values) << c.what;
  }
}

TEST_F(InputListsTest, ParameterListThatCannotBeOpenedGivesNothing) {
  fs::create_directory("directory");
  testing::internal::CaptureStdout();
  // An empty path is refused like a missing file or a directory.
  for (const char* name : {"missing.txt", "directory", ""}) {
    Lines designated{"D"}, names{"N"}, values{"V"};
    getParamsForDesignation(name, designated);
    getParamsAndValuesToAdd(name, names, values);
    EXPECT_EQ(designated, Lines{"D"}) << name;
    EXPECT_EQ(names, Lines{"N"}) << name;
    EXPECT_EQ(values, Lines{"V"}) << name;
  }
  // Unlike the file list, which throws, an unopenable parameter list is silent: no output and no
  // log lines.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(logLines("designate.log").empty());
}

}  // namespace
}  // namespace tambrel
