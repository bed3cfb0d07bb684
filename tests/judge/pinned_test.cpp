// memscale's unpinned trials against the pinned sweep: each trial's best
// bandwidth over the best of the sweep's first placement at its threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "judge/judge.h"
#include "judge/rules.h"

namespace {

Row Trial(int n, double gbps, bool resolved = true) {
  Row r{};
  r.n = n;
  r.gbps_best = gbps;
  r.best_resolved = resolved;
  return r;
}

ScalingPoint Point(int threads, const char* placement, int round, double gbps) {
  ScalingPoint p{};
  p.threads = threads;
  p.placement = placement;
  p.round = round;
  p.gbps = gbps;
  return p;
}

struct PinnedCase {
  const char* name;
  std::vector<ScalingPoint> points;
  std::vector<Row> rows;
  std::vector<std::pair<int, double>> against;  // N and its ratio
};

const PinnedCase kPinnedCases[] = {
    // The best round counts; only the first placement is the yardstick.
    {"BestRoundOfTheFirstPlacement",
     {Point(1, "spread", 1, 10), Point(1, "spread", 2, 12), Point(2, "spread", 1, 20),
      Point(2, "compact", 1, 40)},
     {Trial(1, 6), Trial(2, 30)},
     {{1, 0.5}, {2, 1.5}}},
    // A trial at a count the sweep did not measure, or without a
    // bandwidth, is not held against it.
    {"OnlyCountsMeasuredAndResolved",
     {Point(1, "spread", 1, 10), Point(4, "spread", 1, 40)},
     {Trial(1, 10), Trial(2, 20), Trial(4, 20, false)},
     {{1, 1.0}}},
    // A point of no bandwidth is no yardstick.
    {"ZeroPointIsNoYardstick", {Point(1, "spread", 1, 0)}, {Trial(1, 10)}, {}},
};

void PrintTo(const PinnedCase& c, std::ostream* os) { *os << c.name; }

class AgainstPinnedCurve : public ::testing::TestWithParam<PinnedCase> {};

TEST_P(AgainstPinnedCurve, IsEachTrialOverThePinnedBest) {
  const PinnedCase& c = GetParam();
  Scaling scaling;
  scaling.points = c.points;
  for (const ScalingPoint& p : c.points) {
    if (std::find(scaling.placements.begin(), scaling.placements.end(), p.placement) ==
        scaling.placements.end()) {
      scaling.placements.push_back(p.placement);
    }
  }
  const std::vector<AgainstPinned> got = TrialsAgainstPinned(scaling, c.rows);
  ASSERT_EQ(got.size(), c.against.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].n, c.against[i].first);
    EXPECT_DOUBLE_EQ(got[i].ratio, c.against[i].second);
  }
}

INSTANTIATE_TEST_SUITE_P(Sweeps, AgainstPinnedCurve, ::testing::ValuesIn(kPinnedCases),
                         [](const ::testing::TestParamInfo<PinnedCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
