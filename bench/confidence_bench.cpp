// How honest the report's confidence is, by simulation: 1,000 synthetic
// sweeps and 1,000 synthetic loaded-latency curves a noise model, each with
// a known saturation point and a known limiter, judged by the report's own
// rules with the rounds its controller would make. Prints figures; asserts
// nothing (tests/judge/confidence_test.cpp holds the floor on a fixed seed).
//   cmake --build build --target confidence_bench && ./build/confidence_bench
#include <cstdio>

#include "bench_context.h"
#include "confidence_sim.h"

namespace {

constexpr int kSweeps = 1000;
constexpr int kCurves = 1000;
constexpr unsigned kSeed = 20270102;
// The runs a set: the README's quick start's three, and five.
constexpr int kRunsPerSet[] = {3, 5};

}  // namespace

int main() {
  PrintBenchContext("confidence_bench");
  std::printf("\nthe saturation point, %d sweeps a model (each judged, then run again):\n", kSweeps);
  std::printf("%-30s %9s %9s %11s %13s %7s\n", "noise", "coverage", "next run", "within one",
              "median width", "rounds");
  for (NoiseModel model : kNoiseModels) {
    const SweepScore s = ScoreSweeps(model, kSweeps, kSeed);
    std::printf("%-30s %8.1f%% %8.1f%% %10.1f%% %13.0f %7.1f\n", NoiseModelName(model),
                100 * s.coverage, 100 * s.next_run, 100 * s.within_one, s.median_width, s.rounds);
  }
  for (int runs : kRunsPerSet) {
    std::printf("\nthe headline of %d runs of memscale, %d sets a model (each judged, then run "
                "again):\n", runs, kSweeps);
    std::printf("%-30s %9s %9s %11s %13s\n", "noise", "coverage", "next run", "within one",
                "median width");
    for (NoiseModel model : kNoiseModels) {
      const SweepScore s = ScoreRuns(model, kSweeps, runs, kSeed);
      std::printf("%-30s %8.1f%% %8.1f%% %10.1f%% %13.0f\n", NoiseModelName(model),
                  100 * s.coverage, 100 * s.next_run, 100 * s.within_one, s.median_width);
    }
  }
  std::printf("\nthe limiter, %d curves a model (half memory system, half one core):\n", kCurves);
  std::printf("%-30s %7s %7s %12s\n", "noise", "right", "wrong", "cannot tell");
  for (NoiseModel model : kNoiseModels) {
    const LimiterScore l = ScoreLimiters(model, kCurves, kSeed);
    std::printf("%-30s %6.1f%% %6.1f%% %11.1f%%\n", NoiseModelName(model), 100 * l.right,
                100 * l.wrong, 100 * l.cannot_tell);
  }
  return 0;
}
