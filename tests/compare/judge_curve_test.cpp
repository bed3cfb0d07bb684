// The whole curve judged: Holm's adjustment and the Hodges-Lehmann interval
// against values worked by hand, the four verdicts, the runs that would
// decide, and comparisons of synthetic sets.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "compare/compare.h"

namespace {

// ---- Holm's adjustment ----

struct HolmCase {
  const char* name;
  std::vector<double> p, adjusted;
};

const HolmCase kHolm[] = {
    {"one_test_is_its_own", {0.03}, {0.03}},
    // Sorted 0.005, 0.01, 0.03, 0.04: x4, x3, x2, x1, never below the one before.
    {"four_tests", {0.01, 0.04, 0.03, 0.005}, {0.03, 0.06, 0.06, 0.02}},
    {"capped_at_one", {0.5, 0.6}, {1.0, 1.0}},
    // Sorted 0.0765, 0.0765, 0.1 x 5, 1: 8 x 0.0765 carries through.
    {"eight_n_of_three_runs",
     {1.0, 0.1, 0.1, 0.1, 0.1, 0.0765, 0.1, 0.0765},
     {1.0, 0.612, 0.612, 0.612, 0.612, 0.612, 0.612, 0.612}},
    {"none", {}, {}},
};

TEST(Holm, AdjustsAsWorkedByHand) {
  for (const HolmCase& c : kHolm) {
    const std::vector<double> adjusted = Holm(c.p);
    ASSERT_EQ(adjusted.size(), c.adjusted.size()) << c.name;
    for (size_t k = 0; k < adjusted.size(); ++k) {
      EXPECT_NEAR(adjusted[k], c.adjusted[k], 1e-12) << c.name << " [" << k << "]";
    }
  }
}

// ---- the Hodges-Lehmann ratio and its interval ----

struct RatioCase {
  const char* name;
  std::vector<Millis> a, b;  // run times of the baseline and the other set
  double ratio;              // b's bandwidth over a's
  bool known;
  double low, high, level;
};

std::vector<Millis> Span(Millis first, Millis step, int count) {
  std::vector<Millis> times;
  for (int k = 0; k < count; ++k) times.push_back(first + step * k);
  return times;
}

const RatioCase kRatios[] = {
    // Three a side: P(U = 0) = 1/20 is more than 2.5 %: no interval.
    {"three_a_side_give_no_interval", {100, 110, 120}, {50, 55, 60}, 2.0, false, 0, 0, 0},
    // Four a side: k = 1, P(U = 0) = 1/70; the ends are the extreme ratios.
    {"four_a_side_span_the_extremes", {100, 110, 120, 130}, {50, 55, 60, 65}, 2.0, true,
     100.0 / 65, 130.0 / 50, 1 - 2.0 / 70},
    // Ten a side: k = 24 (P(U <= 23) = 0.0216), the 24th smallest and largest
    // of 100 ratios; the estimate between the 50th and the 51st.
    {"ten_a_side", Span(100, 1, 10), Span(80, 2, 10), 1.17416580, true, 1.10869565, 1.25,
     0.95674295},
    {"a_zero_ms_time_has_no_ratio", {0, 100, 100, 100}, {100, 100, 100, 100}, NAN, false, 0, 0,
     0},
};

TEST(HodgesLehmann, GivesTheRatioAndItsExactInterval) {
  for (const RatioCase& c : kRatios) {
    const RatioEstimate r = HodgesLehmann(c.a, c.b);
    if (std::isnan(c.ratio)) {
      EXPECT_TRUE(std::isnan(r.ratio)) << c.name;
    } else {
      EXPECT_NEAR(r.ratio, c.ratio, 1e-6) << c.name;
    }
    EXPECT_EQ(r.known, c.known) << c.name;
    if (!c.known) continue;
    EXPECT_NEAR(r.low, c.low, 1e-6) << c.name;
    EXPECT_NEAR(r.high, c.high, 1e-6) << c.name;
    EXPECT_NEAR(r.level, c.level, 1e-6) << c.name;
  }
}

// Sets beyond the exact table take the normal law's rank; sets too large
// to pair every run are thinned and still give the shift.
TEST(HodgesLehmann, LargeSetsKeepTheShift) {
  const RatioEstimate r = HodgesLehmann(Span(1000, 1, 3000), Span(500, 1, 3000));
  EXPECT_NEAR(r.ratio, 2499.5 / 1999.5, 0.01);
  ASSERT_TRUE(r.known);
  EXPECT_LT(r.low, r.ratio);
  EXPECT_GT(r.high, r.ratio);
}

// ---- the verdicts ----

RatioEstimate Ratio(double ratio, double low, double high) {
  RatioEstimate r;
  r.ratio = ratio;
  r.known = true;
  r.low = low;
  r.high = high;
  r.level = 0.95;
  return r;
}

struct ChangeCase {
  const char* name;
  double p_holm;
  RatioEstimate ratio;
  Change change;
};

const ChangeCase kChanges[] = {
    {"faster", 0.001, Ratio(1.20, 1.15, 1.25), Change::kFaster},
    {"slower", 0.001, Ratio(0.80, 0.75, 0.85), Change::kSlower},
    {"equivalent_within_the_band", 0.5, Ratio(1.00, 0.98, 1.02), Change::kEquivalent},
    {"a_tiny_significant_difference_is_equivalent", 0.001, Ratio(1.01, 1.005, 1.015),
     Change::kEquivalent},
    {"not_significant_after_holm", 0.08, Ratio(1.20, 1.02, 1.40), Change::kInconclusive},
    {"interval_holds_one", 0.01, Ratio(1.05, 0.99, 1.11), Change::kInconclusive},
    {"too_wide_for_the_band", 0.5, Ratio(1.0, 0.95, 1.05), Change::kInconclusive},
    {"no_interval", 0.001, RatioEstimate{}, Change::kInconclusive},
};

TEST(Changes, AreJudgedFromTheIntervalAndHolmsP) {
  for (const ChangeCase& c : kChanges) {
    EXPECT_EQ(JudgeChange(c.p_holm, c.ratio, kEquivalence), c.change) << c.name;
  }
}

struct CurveCase {
  const char* name;
  std::vector<Change> changes;
  Change curve;
};

const CurveCase kCurves[] = {
    {"all_equivalent", {Change::kEquivalent, Change::kEquivalent}, Change::kEquivalent},
    {"faster_somewhere_and_equivalent_elsewhere", {Change::kFaster, Change::kEquivalent},
     Change::kFaster},
    {"slower_with_an_inconclusive_n", {Change::kSlower, Change::kInconclusive}, Change::kSlower},
    {"faster_and_slower", {Change::kFaster, Change::kSlower}, Change::kInconclusive},
    {"equivalent_but_one_inconclusive", {Change::kEquivalent, Change::kInconclusive},
     Change::kInconclusive},
    {"nothing_compared", {}, Change::kInconclusive},
};

TEST(Changes, OverTheCurve) {
  for (const CurveCase& c : kCurves) EXPECT_EQ(JudgeWholeCurve(c.changes), c.curve) << c.name;
}

struct DecideCase {
  const char* name;
  RatioEstimate ratio;
  int runs;
  int needed;
};

const DecideCase kDecide[] = {
    {"no_interval_asks_for_the_fewest_that_give_one", RatioEstimate{}, 3, 4},
    // A 10 % difference whose interval is twice as wide as it: 4 x the runs.
    {"a_difference_twice_too_wide", Ratio(1.1, 1.1 / 1.21, 1.1 * 1.21), 5, 20},
    // No difference, interval +-6 %: within +-3 % it needs 4 x.
    {"equal_and_twice_too_wide", Ratio(1.0, 1 / 1.06, 1.06), 10, 40},
};

TEST(Changes, RunsThatWouldDecide) {
  for (const DecideCase& c : kDecide) {
    const int needed = RunsToDecide(c.ratio, c.runs, kEquivalence);
    EXPECT_NEAR(needed, c.needed, c.needed * 0.05) << c.name;
  }
}

// ---- comparisons of synthetic sets ----

Run Times(std::vector<Millis> ms) {
  Run run;
  run.source = "test";
  run.first_line = 1;
  run.ms = std::move(ms);
  run.end = RunEnd::kComplete;
  run.failed_trial = 0;
  return run;
}

// Runs of the eight trials at scale x the base times, with a little jitter.
std::vector<Run> RunsAt(double scale, int count) {
  std::vector<Run> runs;
  for (int k = 0; k < count; ++k) {
    std::vector<Millis> ms;
    for (int n = 1; n <= 8; ++n) {
      ms.push_back(static_cast<Millis>(std::lround(scale * (1000 + 100 * n) + 3 * ((k * 7) % 5))));
    }
    runs.push_back(Times(ms));
  }
  return runs;
}

struct SetsCase {
  const char* name;
  double other_scale;  // the other set's times over the baseline's
  int runs;
  Change curve;
};

const SetsCase kSets[] = {
    {"the_same_runs_are_equivalent", 1.0, 10, Change::kEquivalent},
    {"a_fifth_less_time_is_faster", 0.8, 10, Change::kFaster},
    {"a_fifth_more_time_is_slower", 1.2, 10, Change::kSlower},
    {"three_runs_cannot_tell", 0.8, 3, Change::kInconclusive},
};

TEST(Comparison, JudgesTheWholeCurve) {
  for (const SetsCase& c : kSets) {
    const std::vector<Set> sets = {{"a", RunsAt(1.0, c.runs), Machine{}, {}},
                                   {"b", RunsAt(c.other_scale, c.runs), Machine{}, {}}};
    const Comparison comparison = JudgeComparison(sets);
    ASSERT_EQ(comparison.curve.size(), 1u) << c.name;
    EXPECT_EQ(comparison.curve[0], c.curve) << c.name;
    EXPECT_EQ(comparison.curve_runs_needed[0] > 0, c.curve == Change::kInconclusive) << c.name;
    for (const ComparisonRow& row : comparison.rows) {
      EXPECT_GE(row.sets[1].p_holm, row.sets[1].p) << c.name;
    }
  }
}

}  // namespace
