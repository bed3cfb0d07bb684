// What memscale-report's comparison costs as sets grow: Compare over two
// sets of n runs each (the Mann-Whitney U test at every worker count), for
// n up to 100,000, beside the count over all pairs that U once came from.
// The closing lines give the time for 100,000 runs a set and how the cost
// grows from 10,000 to 100,000 (10x for n log n would be about 12x; the
// count over all pairs grows 100x).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "compare/compare.h"
#include "core/memscale.h"

namespace {

using Clock = std::chrono::steady_clock;

// The largest sets the comparison must take in well under a second.
constexpr int kLargestSet = 100000;

// n complete runs with times around base ms, the same every time.
std::vector<Run> Runs(int n, Millis base, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<Millis> spread(0, base / 5);
  std::vector<Run> runs;
  for (int i = 0; i < n; ++i) {
    Run run{"bench", 1, {}, RunEnd::kComplete, 0, {}, ""};
    for (int t = 1; t <= MAX_THREADS; ++t) run.ms.push_back(base * t + spread(random));
    runs.push_back(run);
  }
  return runs;
}

std::vector<Set> Sets(int n) {
  return {{"a", Runs(n, 100, 1), Machine{}, ""}, {"b", Runs(n, 110, 2), Machine{}, ""}};
}

void BM_Compare(benchmark::State& state) {
  const std::vector<Set> sets = Sets(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    Comparison c = Compare(sets);
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_Compare)->Arg(1000)->Arg(10000)->Arg(kLargestSet)->Unit(benchmark::kMillisecond);

// U by counting every pair, as a yardstick of the quadratic cost.
double PairwiseU(const std::vector<Millis>& a, const std::vector<Millis>& b) {
  double u = 0;
  for (Millis x : a) {
    for (Millis y : b) u += x > y ? 1 : x == y ? 0.5 : 0;
  }
  return u;
}

std::vector<Millis> Times(int n, Millis base, unsigned seed) {
  std::vector<Millis> times;
  for (const Run& run : Runs(n, base, seed)) times.push_back(run.ms[0]);
  return times;
}

void BM_UFromRanks(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<Millis> a = Times(n, 100, 1), b = Times(n, 110, 2);
  for (auto _ : state) benchmark::DoNotOptimize(MannWhitney(a, b));
}
BENCHMARK(BM_UFromRanks)->Arg(10000)->Arg(kLargestSet)->Unit(benchmark::kMillisecond);

void BM_UFromEveryPair(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<Millis> a = Times(n, 100, 1), b = Times(n, 110, 2);
  for (auto _ : state) benchmark::DoNotOptimize(PairwiseU(a, b));
}
BENCHMARK(BM_UFromEveryPair)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Median seconds of Compare over sets of n runs, from a few repetitions.
double CompareSeconds(int n) {
  const std::vector<Set> sets = Sets(n);
  std::vector<double> seconds;
  for (int k = 0; k < 5; ++k) {
    const Clock::time_point start = Clock::now();
    Comparison c = Compare(sets);
    benchmark::DoNotOptimize(c);
    seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  std::sort(seconds.begin(), seconds.end());
  return seconds[seconds.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const double small = CompareSeconds(kLargestSet / 10), large = CompareSeconds(kLargestSet);
  printf("\ncomparison of two sets of %d runs each: %.0f ms (goal: well under 1 s)\n",
         kLargestSet, large * 1e3);
  printf(
      "from %d to %d runs a set the time grows %.1f x (n log n: about 12 x; every pair: 100 x)\n",
      kLargestSet / 10, kLargestSet, large / small);
  return 0;
}
