// The precision plan --repeat auto and --configs share: the runs in all the
// medians need, over the runs not disturbed, and the widest interval so far.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "judge/judge.h"
#include "report_parts.h"

namespace {

std::vector<::Run> Copies(const ::Run& run, int count, double probe = 0) {
  std::vector<::Run> runs;
  for (int k = 0; k < count; ++k) {
    runs.push_back(run);
    runs.back().probe_gbps = probe;
  }
  return runs;
}

const ::Run kSteady = Times({100, 110, 160, 210, 260, 320, 370, 420});

struct PlanCase {
  const char* name;
  std::vector<::Run> runs;
  long made;
  double precision;
  long needed;
  bool interval;  // the widest interval is known
};

std::vector<::Run> WithDisturbed() {
  // Six probed runs at 20 GB/s, one at 10: five count, one short of an
  // interval, so the disturbed one is made again.
  std::vector<::Run> runs = Copies(kSteady, 6, 20);
  runs[3].probe_gbps = 10;
  return runs;
}

const PlanCase kPlans[] = {
    // Too few runs for any interval: the fewest that give one.
    {"FewRuns", Copies(kSteady, 3), 3, 0.02, 6, false},
    // Identical runs: every median is exact once it has an interval.
    {"EnoughIdenticalRuns", Copies(kSteady, 6), 6, 0.02, 6, true},
    // A disturbed run takes no part, and is made again.
    {"ADisturbedRunIsMadeAgain", WithDisturbed(), 6, 0.02, 7, false},
};

class Plans : public ::testing::TestWithParam<PlanCase> {};

TEST_P(Plans, AskForTheRunsTheMediansNeed) {
  const PlanCase& c = GetParam();
  const PrecisionPlan plan = PlanPrecision(c.runs, c.made, c.precision);
  EXPECT_EQ(plan.needed, c.needed);
  EXPECT_EQ(std::isinf(plan.widest), !c.interval) << plan.widest;
  EXPECT_GE(plan.needed, c.made);
}

INSTANTIATE_TEST_SUITE_P(Runs, Plans, ::testing::ValuesIn(kPlans),
                         [](const ::testing::TestParamInfo<PlanCase>& info) {
                           return std::string(info.param.name);
                         });

// Spread runs need more, as many as the spread says.
TEST(Plans, SpreadRunsNeedMore) {
  std::vector<::Run> runs;
  for (int k = 0; k < 8; ++k) {
    const Millis d = (k % 2) * 10;
    runs.push_back(Times({100 + d, 110 + d, 160 + d, 210 + d, 260 + d, 320 + d, 370 + d, 420 + d}));
  }
  const PrecisionPlan loose = PlanPrecision(runs, 8, 0.5);
  const PrecisionPlan tight = PlanPrecision(runs, 8, 0.005);
  EXPECT_EQ(loose.needed, 8);
  EXPECT_GT(tight.needed, 8);
  EXPECT_GT(tight.widest, 0.005);
  // And each row of the report says the runs its median would need.
  const RunsReport report = JudgeRuns(Machine(), Measured(), runs, 0.005);
  int short_of = 0;
  for (const Row& r : report.rows) short_of += r.runs_needed > r.runs;
  EXPECT_GT(short_of, 0);
}

}  // namespace
