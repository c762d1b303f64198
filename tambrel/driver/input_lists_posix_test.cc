// Lists that are FIFOs, which only POSIX has: refused without waiting for a writer.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tambrel/driver/file_list_input.h"
#include "tambrel/driver/input_lists.h"
#include "tambrel/driver/log.h"
#include "tambrel/driver/log_testing.h"

namespace tambrel {
namespace {

using namespace log_testing;
using Lines = std::vector<std::string>;

TEST(InputListsPosixTest, AFifoIsNoListAndIsNotWaitedOn) {
  const RunDirectory run("tambrel_input_lists_posix_");
  writeFile("tambrel.ini", logSettings());
  initLogFiles((run.path() / "tambrel.ini").string());
  ASSERT_EQ(::mkfifo("fifo", 0600), 0);  // no writer: opening it must not wait for one

  EXPECT_THROW(FlatFileListInput{"fifo"}, FlatFileListInputException);
  testing::internal::CaptureStdout();
  Lines designated{"D"}, names{"N"}, values{"V"};
  getParamsForDesignation("fifo", designated);
  getParamsAndValuesToAdd("fifo", names, values);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(designated, Lines{"D"});
  EXPECT_EQ(names, Lines{"N"});
  EXPECT_EQ(values, Lines{"V"});
  closeLogFiles();
  EXPECT_EQ(readFile("designate.log"), "");
}

}  // namespace
}  // namespace tambrel
