/*
 * Drives an OperationClock through table cases of stops and starts at offsets from one time point,
 * then compares the elapsed time read at the end with the expected milliseconds.
 */
#include "peers/watchdog/operation_clock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace watchdog {
namespace {

using std::chrono::milliseconds;

TEST(OperationClockTest, CountsOnlyWhileRunning) {
  struct Step {
    char action;  // 's' stop, 'g' go (start)
    int atMs;
  };
  struct Case {
    const char* name;
    bool startsRunning;
    std::vector<Step> steps;
    int readAtMs;
    int expectedMs;
  };
  // In "two pauses" the clock runs 0–100, 200–300 and 500–600, so it reads 300. In "started twice"
  // the start at 300 is ignored, so it counts all 900.
  const Case cases[] = {
      {"running", true, {}, 700, 700},
      {"started stopped", false, {}, 700, 0},
      {"stopped", true, {{'s', 300}}, 900, 300},
      {"stopped and started", true, {{'s', 300}, {'g', 800}}, 1000, 500},
      {"started late", false, {{'g', 400}}, 1000, 600},
      {"stopped twice", true, {{'s', 300}, {'s', 600}}, 900, 300},
      {"started twice", true, {{'g', 300}}, 900, 900},
      {"two pauses", true, {{'s', 100}, {'g', 200}, {'s', 300}, {'g', 500}}, 600, 300},
  };
  // A default time point is enough because only differences between time points are measured.
  const Clock::time_point t0{};
  for (const Case& c : cases) {
    OperationClock clock(t0, c.startsRunning);
    for (const Step& step : c.steps) {
      if (step.action == 's') clock.stop(t0 + milliseconds(step.atMs));
      if (step.action == 'g') clock.start(t0 + milliseconds(step.atMs));
    }
    EXPECT_EQ(clock.elapsed(t0 + milliseconds(c.readAtMs)), milliseconds(c.expectedMs)) << c.name;
  }
}

}  // namespace
}  // namespace watchdog
