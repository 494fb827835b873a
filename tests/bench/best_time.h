// The benchmarks' clock: the best of a number of runs, in seconds.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>

namespace bench {

inline double Seconds(const std::function<void()>& run, int rounds) {
  double best = 1e30;
  for (int i = 0; i < rounds; ++i) {
    auto start = std::chrono::steady_clock::now();
    run();
    best = std::min(
        best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

}  // namespace bench
