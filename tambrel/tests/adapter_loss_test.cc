// A generic CAD adapter server that dies in the middle of pass 1: the real program
// against the whole chain, with genericcad killed while a model is in the CAD system.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>

#include "tambrel/tests/tambrel_run_fixture.h"

namespace tambrel::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using karvo::testing::eventually;
using toolkit::testing::readFile;

class AdapterLossTest : public TambrelRunTest {};

// The model in flight fails; the next call brings up a new generic adapter in the state
// the run had set up, the batch goes on, and its end leaves nothing running: neither the
// servers nor the CAD process the killed adapter's chain had started.
TEST_F(AdapterLossTest, AKilledGenericAdapterCostsTheModelInFlightOnly) {
  struct Case {
    std::string operation;  // genericcad is killed while the slow model is in this operation
    std::vector<std::string> models;  // in list order; "slow.prt" is the slow one
  };
  // When the slow model is the last, the next call on the adapter is the pass's Exit.
  for (const Case& c : {Case{"ProMdlRetrieve", {"first.prt", "slow.prt", "last.prt"}},
                        Case{"ProMdlSave", {"first.prt", "last.prt", "slow.prt"}}}) {
    SCOPED_TRACE(c.operation);
    fs::remove_all(dir_.path() / "models");
    model("first.prt", "PRT", "param DESCRIPTION text = First\n");
    model("slow.prt", "PRT", "param DESCRIPTION text = Slow\nfault " + c.operation + " delay 1500\n");
    model("last.prt", "PRT", "param DESCRIPTION text = Last\n");
    installFile("designate.txt", "description\n");
    std::string list;
    for (const std::string& file : c.models) list += modelFile(file) + "\n";
    installFile("files.txt", list);
    writeIni("execute.steps=designate\nuse.explicit.iteration=true\nfiles.list=files.txt\n"
             "parameters.file=designate.txt\n");

    const Run run = runTambrel({}, [&](ktsys::ProcessId) {
      // The slow model is in the CAD system once its fault is reported.
      const std::string delayed = "injected fault: " + c.operation + " delayed by 1500 ms";
      const fs::path errors = dir_.path() / "models" / "std.err";
      ASSERT_TRUE(eventually([&] { return readFile(errors).find(delayed) != std::string::npos; }, kUntilThere))
          << consoleSoFar();
      const ktsys::ProcessId generic = genericPid();
      ASSERT_GT(generic, 0);
      ASSERT_EQ(::kill(generic, SIGKILL), 0);
    });
    EXPECT_EQ(run.status, 0) << run.console << run.errors;
    EXPECT_TRUE(containsInOrder(run.console, {"ERROR: " + modelFile("slow.prt") +
                                                  " could not be processed due to an unknown error.",
                                              "Successfully designated 2 of 3 files.", "Passed files",
                                              "  " + modelFile("first.prt.1"), "  " + modelFile("last.prt.1"),
                                              "Failed files", "---------------------------------------------------",
                                              "  " + modelFile("slow.prt")}));
    EXPECT_THAT(run.console, Not(HasSubstr("did not exit as expected"))) << "the session was ended through the adapter";
    for (const char* saved : {"first.prt.1", "last.prt.1"})
      EXPECT_THAT(readFile(dir_.path() / "models" / saved), HasSubstr("param DESCRIPTION text designated = "))
          << saved;
    expectNothingLeftRunning();
    sandbox_.killServers();
  }
}

}  // namespace
}  // namespace tambrel::testing
