// How precise a median is: the interval of the median from order
// statistics against the binomial law worked by hand, the interval of a
// trial's median bandwidth, and the runs a wider one still needs.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "runs/runs.h"

namespace {

// ---- the median ----

struct MedianCase {
  std::vector<double> values;
  double median;
};

const MedianCase kMedians[] = {
    {{}, 0},                      // none: 0
    {{7}, 7},
    {{3, 1, 2}, 2},               // odd: the middle, whatever the order
    {{4, 1, 3, 2}, 2.5},          // even: the mean of the middle two
    {{5, 5, 1, 5}, 5},            // ties across the middle
    {{9, -1, 9, -1}, 4},          // the middle two far apart
};

TEST(Median, IsTheMiddleOrTheMeanOfTheMiddleTwo) {
  for (const MedianCase& c : kMedians) {
    EXPECT_EQ(Median(c.values), c.median) << c.values.size() << " values";
  }
}

// ---- the ranks and their exact confidence ----

struct RankCase {
  int n;
  int rank;      // the j of [x(j), x(n+1-j)] at 95 %; 0: too few values
  double level;  // its exact confidence, 1 - 2 P(Binomial(n, 1/2) < j)
};

const RankCase kRanks[] = {
    {1, 0, 0},
    {2, 0, 0},
    {5, 0, 0},                     // the widest, [x(1), x(5)], holds 1 - 2/32 = 0.9375
    {6, 1, 1 - 2.0 / 64},          // 0.969: the fewest runs that give one
    {7, 1, 1 - 2.0 / 128},         // j = 2 would hold 1 - 16/128 = 0.875
    {8, 1, 1 - 2.0 / 256},         // j = 2: 1 - 18/256 = 0.930
    {9, 2, 1 - 2 * 10.0 / 512},    // 0.961
    {10, 2, 1 - 2 * 11.0 / 1024},  // 0.979
    {20, 6, 1 - 2 * 21700.0 / 1048576},  // 1 + 20 + 190 + 1140 + 4845 + 15504 below: 0.959
};

TEST(MedianInterval, RanksHoldTheLevelExactly) {
  for (const RankCase& c : kRanks) {
    EXPECT_EQ(MedianIntervalRank(c.n, kIntervalLevel), c.rank) << "n = " << c.n;
    if (c.rank > 0) {
      EXPECT_NEAR(MedianIntervalLevel(c.n, c.rank), c.level, 1e-12) << "n = " << c.n;
      EXPECT_LT(MedianIntervalLevel(c.n, c.rank + 1), kIntervalLevel) << "n = " << c.n;
    }
  }
  EXPECT_EQ(LeastForInterval(kIntervalLevel), 6);
}

// Many runs: the normal law's rank, n/2 - 1.96 sqrt(n)/2, within one, in
// time linear in n.
TEST(MedianInterval, ManyRunsAgreeWithTheNormalLaw) {
  for (int n : {100, 1000, 100000}) {
    const double expected = n / 2.0 - 1.96 * std::sqrt(n) / 2;
    EXPECT_NEAR(MedianIntervalRank(n, kIntervalLevel), expected, 1.5) << "n = " << n;
  }
}

// ---- the interval of a trial's median bandwidth ----

struct BandwidthCase {
  const char* name;
  std::vector<Millis> times;
  bool known;
  Millis fastest, slowest;  // the times its ends come from
};

const BandwidthCase kBandwidths[] = {
    {"three_runs_give_none", {100, 101, 102}, false, 0, 0},
    {"six_runs_span_them_all", {104, 100, 101, 103, 102, 105}, true, 100, 105},
    {"ten_runs_leave_out_one_at_each_end", {90, 100, 101, 102, 103, 104, 105, 106, 107, 200}, true,
     100, 107},
    {"a_zero_ms_end_has_no_bandwidth", {0, 0, 1, 1, 1, 1}, false, 0, 0},
};

TEST(MedianInterval, OfTheBandwidthComesFromTheTimesOrderStatistics) {
  const int n = 2;
  for (const BandwidthCase& c : kBandwidths) {
    const Interval interval = MedianBandwidthInterval(n, c.times);
    EXPECT_EQ(interval.known, c.known) << c.name;
    if (!c.known) continue;
    EXPECT_DOUBLE_EQ(interval.high, TrialBytes(n) / 1e9 / (c.fastest / 1e3)) << c.name;
    EXPECT_DOUBLE_EQ(interval.low, TrialBytes(n) / 1e9 / (c.slowest / 1e3)) << c.name;
    EXPECT_GE(interval.level, kIntervalLevel) << c.name;
  }
}

// Summarize gives each row its interval.
TEST(MedianInterval, EachRowCarriesItsOwn) {
  std::vector<::Run> runs;
  for (Millis t : {100, 101, 102, 103, 104, 105}) {
    ::Run run{};
    run.ms = {t, 2 * t};
    run.end = RunEnd::kComplete;
    runs.push_back(run);
  }
  const std::vector<Row> rows = Summarize(runs);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(rows[0].interval.known);
  EXPECT_DOUBLE_EQ(rows[0].interval.high, rows[0].gbps_best);
  EXPECT_DOUBLE_EQ(rows[1].interval.low, rows[1].gbps_worst);
}

// ---- the runs a median still needs ----

struct NeededCase {
  const char* name;
  int runs;
  double median, low, high;  // the interval, GB/s; low 0: not known
  double spread;             // the median absolute deviation over the median
  double precision;
  int needed;
};

// (1.96 x 1.2533 x 1.4826 x spread / precision)^2, at least one run more.
const NeededCase kNeeded[] = {
    {"too_few_for_an_interval_asks_for_the_least", 3, 20, 0, 0, 0.001, 0.02, 6},
    {"five_runs_ask_for_six", 5, 20, 0, 0, 0.001, 0.02, 6},
    {"a_wide_spread_plans_many_from_the_start", 3, 20, 0, 0, 0.04, 0.02, 54},
    {"precise_already", 6, 20, 19.8, 20.3, 0.04, 0.02, 6},
    // The wider end counts: -3 % is beyond 2 %, whatever the spread says.
    {"the_wider_end_counts", 6, 20, 19.4, 20.1, 0.001, 0.02, 7},
    // 4 % spread at 2 %: 7.284^2 = 53.05.
    {"the_spread_plans_the_runs", 8, 20, 15, 30, 0.04, 0.02, 54},
    {"half_the_precision_four_times_the_runs", 8, 20, 15, 30, 0.04, 0.01, 213},
};

TEST(RunsNeeded, ArePlannedFromTheWidthSoFar) {
  for (const NeededCase& c : kNeeded) {
    Row row{};
    row.runs = c.runs;
    row.gbps_median = c.median;
    row.median_resolved = true;
    row.interval.known = c.low > 0;
    row.interval.low = c.low;
    row.interval.high = c.high;
    row.spread_share = c.spread;
    EXPECT_EQ(RunsNeeded(row, c.precision), c.needed) << c.name;
  }
}

}  // namespace
