#pragma once
// CPU time of small pieces of work, for the benchmarks that print their own
// figures: the process's CPU clock, and the median of seven samples.
#include <algorithm>
#include <array>
#include <ctime>

namespace bench {

inline double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Median CPU time of one run of `work`, over 7 samples of `scale` times the
// runs that first take 20 ms together.
template <typename Work>
double MedianSeconds(Work work, int scale = 1) {
  int runs = 1;
  for (double start = CpuSeconds(); CpuSeconds() - start < 0.02; runs *= 2) {
    for (int i = 0; i < runs; ++i) work();
  }
  runs *= scale;
  std::array<double, 7> samples{};
  for (double& s : samples) {
    double start = CpuSeconds();
    for (int i = 0; i < runs; ++i) work();
    s = (CpuSeconds() - start) / runs;
  }
  std::sort(samples.begin(), samples.end());
  return samples[3];
}

}  // namespace bench
