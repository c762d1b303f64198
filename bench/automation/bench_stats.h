// Timing for the benchmarks: medians of repeated samples, printed with their floor.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

// Median of samples (microseconds per operation) of ops operations each.
inline double medianMicros(int samples, int ops, const std::function<void()>& op) {
  std::vector<double> each;
  for (int s = 0; s < samples; ++s) {
    const auto start = Clock::now();
    for (int i = 0; i < ops; ++i) op();
    each.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count() / ops);
  }
  std::sort(each.begin(), each.end());
  return each[each.size() / 2];
}

inline void report(const char* what, double measured, const char* floorName, double floor, double goal) {
  const double ratio = measured / floor;
  std::printf("%-44s median %9.2f us | %-28s median %9.2f us | ratio %5.2f (goal <= %.1f) %s\n", what, measured,
              floorName, floor, ratio, goal, ratio <= goal ? "ok" : "MISSED");
}

}  // namespace bench
