// How the comparison's judgement holds on noisy sets, by simulation: sets
// drawn from one distribution (how often any N is called faster or
// slower), sets with a known bandwidth ratio (how often each N's interval
// holds it), and the median's interval (how often it holds the true
// median). Prints figures; asserts nothing.
//   cmake --build build --target compare_bench && ./build/compare_bench
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "bench_context.h"
#include "compare/compare.h"
#include "runs/runs.h"

namespace {

// Comparisons simulated per figure.
constexpr int kTrials = 1000;
// Runs per set: what --repeat 10 gives.
constexpr int kRuns = 10;
// A quiet run's spread: 3 % (log-normal), as a shared guest shows.
constexpr double kSpread = 0.03;
// A share of runs slowed by a neighbour, by up to this much: the heavy tail
// that a normal law would not have.
constexpr double kSlowShare = 0.1;
constexpr double kSlowMost = 0.3;
// The base time of the trial with n workers, in ms.
double BaseMs(int n) { return 1000 + 150 * n; }

std::mt19937_64 rng(20261215);

Millis Draw(double ms) {
  std::normal_distribution<double> spread(0, kSpread);
  std::uniform_real_distribution<double> unit(0, 1);
  double t = ms * std::exp(spread(rng));
  if (unit(rng) < kSlowShare) t *= 1 + kSlowMost * unit(rng);
  return static_cast<Millis>(std::lround(t));
}

// kRuns runs of the eight trials, each trial's time scaled by time_scale.
std::vector<Run> Runs(double time_scale) {
  std::vector<Run> runs;
  for (int k = 0; k < kRuns; ++k) {
    Run run{};
    run.source = "simulated";
    run.end = RunEnd::kComplete;
    for (int n = 1; n <= 8; ++n) run.ms.push_back(Draw(BaseMs(n) * time_scale));
    runs.push_back(run);
  }
  return runs;
}

}  // namespace

int main() {
  PrintBenchContext("compare_bench");
  // One distribution on both sides: any N called faster or slower is false.
  int false_calls = 0, equivalent = 0;
  for (int t = 0; t < kTrials; ++t) {
    const Comparison c = JudgeComparison({{"a", Runs(1), Machine{}, Provenance()}, {"b", Runs(1), Machine{}, Provenance()}});
    bool called = false;
    for (const ComparisonRow& row : c.rows) {
      called |= row.sets[1].change == Change::kFaster || row.sets[1].change == Change::kSlower;
    }
    false_calls += called;
    equivalent += c.curve[0] == Change::kEquivalent;
  }
  printf("same distribution, %d comparisons of %d runs a side: any N called faster or slower in "
         "%.1f %% (goal <= 5 %%); the curve equivalent in %.1f %%\n",
         kTrials, kRuns, 100.0 * false_calls / kTrials, 100.0 * equivalent / kTrials);

  // A known ratio: b's bandwidth 0.9 x a's, its times 1 / 0.9 x.
  const double ratio = 0.9;
  int held = 0, intervals = 0, slower = 0;
  for (int t = 0; t < kTrials; ++t) {
    const Comparison c =
        JudgeComparison({{"a", Runs(1), Machine{}, Provenance()}, {"b", Runs(1 / ratio), Machine{}, Provenance()}});
    for (const ComparisonRow& row : c.rows) {
      const RatioEstimate& r = row.sets[1].ratio;
      if (!r.known) continue;
      ++intervals;
      held += r.low <= ratio && ratio <= r.high;
    }
    slower += c.curve[0] == Change::kSlower;
  }
  printf("known ratio %.2f: the Hodges-Lehmann interval held it in %.1f %% of %d intervals "
         "(goal >= 95 %%); the curve called slower in %.1f %%\n",
         ratio, 100.0 * held / intervals, intervals, 100.0 * slower / kTrials);

  // The median's interval: the true median of a trial's time is the base
  // time times the median of the noise, found here from a large sample.
  std::vector<Millis> large;
  for (int k = 0; k < 200001; ++k) large.push_back(Draw(BaseMs(1)));
  std::nth_element(large.begin(), large.begin() + large.size() / 2, large.end());
  const double true_median_gbps = TrialBytes(1) / 1e9 / (large[large.size() / 2] / 1e3);
  int median_held = 0;
  for (int t = 0; t < kTrials; ++t) {
    std::vector<Millis> times;
    for (int k = 0; k < kRuns; ++k) times.push_back(Draw(BaseMs(1)));
    const Interval i = MedianBandwidthInterval(1, times);
    median_held += i.known && i.low <= true_median_gbps && true_median_gbps <= i.high;
  }
  printf("the median's interval from %d runs held the true median in %.1f %% (goal >= 95 %%)\n",
         kRuns, 100.0 * median_held / kTrials);
  return 0;
}
