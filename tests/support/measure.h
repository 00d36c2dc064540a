#pragma once
// Small helpers of the process-level measurements in bench/.
#include <algorithm>
#include <vector>

namespace vorna::test {

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace vorna::test
