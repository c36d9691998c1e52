// The timing of the benchmarks that time one call at a time.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>

// The best time of one call in microseconds over repeated calls for about millis
// milliseconds: a shared machine preempts some calls, the best ones mostly ran undisturbed.
inline double bestMicros(const std::function<void()>& op, int millis = 600) {
  using Clock = std::chrono::steady_clock;
  double best = 1e300;
  auto until = Clock::now() + std::chrono::milliseconds(millis);
  do {
    auto start = Clock::now();
    op();
    best = std::min(best, std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  } while (Clock::now() < until);
  return best;
}
