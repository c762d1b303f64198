// tambrel end to end: a model whose work the CAD system did not do (a save it refused or
// could not write, a session lost in the middle, a designation it would not make) is a
// failed model with its reason, never a passed one, and the other models go on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "tambrel/tests/tambrel_run_fixture.h"

namespace tambrel::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using toolkit::testing::readFile;

class LostWorkTest : public TambrelRunTest {};

TEST_F(LostWorkTest, ModelsWhoseWorkWasNotDoneFailWithTheirReason) {
  // Each model has an iteration on disk already, so that a save that wrote nothing would
  // still find one to report as saved.
  std::string large;
  for (int i = 0; large.size() < 128 * 1024; ++i)
    large += "param P" + std::to_string(i) + " text = " + std::string(60, 'x') + "\n";
  const struct {
    const char* file;
    std::string body;
    const char* reason;
  } models[] = {
      {"refused.prt", "fault ProMdlSave refuse\n", "Reason: Could not save file "},
      {"crashing.prt", "fault ProMdlSave crash\n", "Reason: Could not save file "},
      {"large.prt", large, "Reason: Could not save file "},
      {"undesignated.prt", "fault ProParameterDesignationAdd refuse\n",
       "had errors while adding or designating parameters."},
  };
  std::string list;
  for (const auto& m : models) {
    model(std::string(m.file) + ".1", "PRT", "param DESCRIPTION text = d\n" + m.body);
    list += modelFile(m.file) + "\n";
  }
  model("bolt.prt.1", "PRT", "param DESCRIPTION text = d\n");
  list += modelFile("bolt.prt") + "\n";
  installFile("files.txt", list);
  installFile("designate.txt", "description\n");
  installFile("add.txt", "material, steel\n");
  // A disk that takes no more: the CAD process may write no file past 64 KiB.
  const fs::path limited = dir_.write("proe/bin/limited.sh", "#!/bin/sh\ntrap '' XFSZ\nulimit -f 128\nexec \"" +
                                                                 startScript_.string() + "\" \"$@\"\n");
  fs::permissions(limited, fs::perms::owner_all);
  startScript_ = limited;
  writeIni("execute.steps=add,designate\nuse.explicit.iteration=false\nfiles.list=files.txt\n"
           "parameters.file=designate.txt\nnew.parameters.file=add.txt\n");

  const Run run = runTambrel();
  EXPECT_EQ(run.status, 0) << "one model passed";
  for (const auto& m : models) {
    SCOPED_TRACE(m.file);
    const std::string file = modelFile(m.file) + ".1";
    EXPECT_TRUE(containsInOrder(run.console, {"Failed files", "  " + file})) << run.console;
    EXPECT_THAT(run.console, HasSubstr(m.reason));
    EXPECT_FALSE(fs::exists(modelFile(m.file) + ".2")) << "nothing was saved";
  }
  EXPECT_TRUE(containsInOrder(run.console, {"Successfully designated 1 of 5 files.", "Passed files",
                                            "  " + modelFile("bolt.prt") + ".2", "Failed files"}))
      << run.console;
  EXPECT_THAT(readFile(modelFile("bolt.prt") + ".2"), HasSubstr("param MATERIAL text designated = steel"));
}

}  // namespace
}  // namespace tambrel::testing
