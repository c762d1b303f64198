// The median of a set of samples: the figure every benchmark here reports, since the
// machines are noisy.
#pragma once

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace bench {

// The middle value; the upper of the two middle ones for an even count.
inline double median(std::vector<double> values) {
  if (values.empty()) throw std::logic_error("the median of nothing");
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace bench
