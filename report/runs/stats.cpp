// Figures per worker count over all runs: best, median and spread of the
// times, and the bandwidth and scaling they give.
#include <algorithm>
#include <cmath>

#include "core/memscale.h"
#include "runs/runs.h"

namespace {

// Milliseconds in a second.
constexpr double kMsPerSecond = 1e3;
// Each pass reads every element and writes it back.
constexpr double kAccessesPerElement = 2;

// The median time: exact, as Millis are whole numbers well within a double.
double MedianMs(const std::vector<Millis>& times) {
  return Median(std::vector<double>(times.begin(), times.end()));
}

}  // namespace

double TrialBytes(int n) {
  return static_cast<double>(n) * PASS_COUNT * ELEMENT_COUNT * sizeof(int32_t) *
         kAccessesPerElement;
}

double TrialGBps(int n, double ms) {
  return TrialBytes(n) / (ms / kMsPerSecond) / kBytesPerGB;
}

std::vector<Row> Summarize(const std::vector<Run>& runs) {
  std::vector<Row> rows;
  Millis best_one = 0;
  for (int n = 1; n <= MAX_THREADS; ++n) {
    std::vector<Millis> times;
    for (const Run& run : runs) {
      if (static_cast<int>(run.ms.size()) >= n) times.push_back(run.ms[n - 1]);
    }
    if (times.empty()) continue;
    Row row{};
    row.n = n;
    row.runs = static_cast<int>(times.size());
    row.best_ms = *std::min_element(times.begin(), times.end());
    row.max_ms = *std::max_element(times.begin(), times.end());
    row.median_ms = MedianMs(times);
    row.best_resolved = row.best_ms > 0;
    row.median_resolved = row.median_ms > 0;
    row.worst_resolved = row.max_ms > 0;
    if (row.best_resolved) row.gbps_best = TrialGBps(n, row.best_ms);
    if (row.median_resolved) row.gbps_median = TrialGBps(n, row.median_ms);
    if (row.worst_resolved) row.gbps_worst = TrialGBps(n, row.max_ms);
    if (row.best_resolved) row.gbps_per_worker = row.gbps_best / n;
    row.interval = MedianBandwidthInterval(n, times);
    // The spread around the median, in bandwidth: each run's distance from
    // it, over it. A time of 0 ms has no bandwidth and leaves it 0.
    if (row.median_resolved && row.best_resolved) {
      std::vector<double> distance;
      for (Millis t : times) {
        if (t > 0) distance.push_back(std::fabs(TrialGBps(n, t) - row.gbps_median));
      }
      std::sort(distance.begin(), distance.end());
      const size_t mid = distance.size() / 2;
      const double mad = distance.size() % 2 == 1 ? distance[mid]
                                                  : (distance[mid - 1] + distance[mid]) / 2;
      row.spread_share = mad / row.gbps_median;
    }
    if (n == 1) best_one = row.best_ms;
    row.speedup_known = best_one > 0 && row.best_ms > 0;
    if (row.speedup_known) {
      row.speedup = static_cast<double>(n) * best_one / row.best_ms;
      row.efficiency = row.speedup / n;
    }
    rows.push_back(row);
  }
  return rows;
}
