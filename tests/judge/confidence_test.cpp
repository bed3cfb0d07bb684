// The report's confidence on synthetic sweeps and latency curves with a
// known answer (bench/confidence_sim.h), on a fixed seed and fewer of them
// than confidence_bench draws: under every noise model the saturation
// point's 95 % interval, and the headline's of three runs, holds the true
// point and the next run's point at least 90 times in 100; quiet intervals stay narrow; the limiter is never
// the wrong one where the machine is quiet, nor two runs' limiters two.
#include <gtest/gtest.h>

#include "confidence_sim.h"

namespace {

// Sweeps and curves a model: enough that 90 % is told from the 99 % the
// bench measures, few enough for the test command.
constexpr int kSweeps = 150;
constexpr int kCurves = 300;
constexpr unsigned kSeed = 11;
// The floor each model is held to.
constexpr double kLeastCoverage = 0.90;
// A quiet machine's interval spans at most two measured counts (median).
constexpr double kQuietWidest = 2;

class Confidence : public ::testing::TestWithParam<NoiseModel> {};

TEST_P(Confidence, TheIntervalHoldsTheTruthAndTheNextRun) {
  const SweepScore s = ScoreSweeps(GetParam(), kSweeps, kSeed);
  EXPECT_GE(s.coverage, kLeastCoverage) << NoiseModelName(GetParam());
  EXPECT_GE(s.next_run, kLeastCoverage) << NoiseModelName(GetParam());
  if (GetParam() == NoiseModel::kQuiet) {
    EXPECT_LE(s.median_width, kQuietWidest);
  }
}

// The headline of three runs, read off their curve, promises as much.
TEST_P(Confidence, TheRunsIntervalHoldsTheTruthAndTheNextRun) {
  constexpr int kRuns = 3;
  const SweepScore s = ScoreRuns(GetParam(), kSweeps, kRuns, kSeed);
  EXPECT_GE(s.coverage, kLeastCoverage) << NoiseModelName(GetParam());
  EXPECT_GE(s.next_run, kLeastCoverage) << NoiseModelName(GetParam());
}

// No model makes the limiter name the other limiter; a quiet one names the
// right one nearly always.
TEST_P(Confidence, TheLimiterIsNeverTheOtherOne) {
  const LimiterScore l = ScoreLimiters(GetParam(), kCurves, kSeed);
  EXPECT_EQ(l.wrong, 0) << NoiseModelName(GetParam());
  if (GetParam() == NoiseModel::kQuiet) {
    EXPECT_GE(l.right, kLeastCoverage);
  }
}

INSTANTIATE_TEST_SUITE_P(Models, Confidence, ::testing::ValuesIn(kNoiseModels),
                         [](const ::testing::TestParamInfo<NoiseModel>& info) {
                           switch (info.param) {
                             case NoiseModel::kQuiet: return std::string("Quiet");
                             case NoiseModel::kNoisy: return std::string("Noisy");
                             case NoiseModel::kHostStep: return std::string("HostStep");
                             case NoiseModel::kOutlierRound: return std::string("OutlierRound");
                             case NoiseModel::kCorrelated: break;
                           }
                           return std::string("Correlated");
                         });

}  // namespace
