// What 2 MiB pages change, judged from interleaved rounds: the paired
// ratio's median and interval, and the verdict the note and every format
// render.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "judge/judge.h"

namespace {

constexpr long long kGiB = 1LL << 30;

// Rounds at threads: memscale's arrays at system[i], the huge-page ones at
// huge[i], with what the system granted each (-1: not told).
void AddRounds(PageSizes* sizes, int threads, const std::vector<double>& system,
               const std::vector<double>& huge, long long system_granted = 0,
               long long huge_granted = kGiB) {
  for (size_t i = 0; i < system.size(); ++i) {
    sizes->points.push_back({4096, threads, static_cast<int>(i), system[i], kGiB, system_granted});
    sizes->points.push_back(
        {kHugePageBytes, threads, static_cast<int>(i), huge[i], kGiB, huge_granted});
  }
}

PageSizes Rounds(const std::vector<double>& system, const std::vector<double>& huge,
                 long long system_granted = 0, long long huge_granted = kGiB) {
  PageSizes sizes;
  sizes.system_page_bytes = 4096;
  AddRounds(&sizes, 1, system, huge, system_granted, huge_granted);
  return sizes;
}

const std::vector<double> kSteady = {23.0, 23.4, 22.8, 23.2, 23.1, 22.9};

struct VerdictCase {
  const char* name;
  PageSizes sizes;
  PageSizeVerdict verdict;
};
const VerdictCase kVerdicts[] = {
    {"ClearGainInEveryRound", Rounds(kSteady, {28.0, 28.6, 27.9, 28.4, 28.2, 28.0}),
     PageSizeVerdict::kFaster},
    {"SlowerInEveryRound", Rounds(kSteady, {20.0, 20.6, 19.9, 20.4, 20.2, 20.0}),
     PageSizeVerdict::kSlower},
    {"WithinTheFloor", Rounds(kSteady, {23.2, 23.3, 23.0, 23.1, 23.3, 23.0}),
     PageSizeVerdict::kWithinNoise},
    // Above 1 in every round, yet by less than the floor: no reason to
    // change a setting.
    {"AboveButBelowTheFloor", Rounds(kSteady, {23.4, 23.8, 23.2, 23.6, 23.5, 23.3}),
     PageSizeVerdict::kWithinNoise},
    // A median gain of 9 % with one round below: cannot tell.
    {"RoundsSpreadTooMuch", Rounds(kSteady, {25.0, 22.0, 25.1, 27.5, 25.2, 25.0}),
     PageSizeVerdict::kUnclear},
    {"NotGranted", Rounds(kSteady, kSteady, 0, 0), PageSizeVerdict::kNotGranted},
    {"PartlyGrantedIsNotGranted", Rounds(kSteady, kSteady, 0, kGiB / 4),
     PageSizeVerdict::kNotGranted},
    // THP always: memscale's own arrays are in 2 MiB pages too.
    {"BothHuge", Rounds(kSteady, kSteady, kGiB, kGiB), PageSizeVerdict::kBothHuge},
    // Windows tells nothing of memscale's arrays: judged from the figures.
    {"SystemNotTold", Rounds(kSteady, {28.0, 28.6, 27.9, 28.4, 28.2, 28.0}, -1, kGiB),
     PageSizeVerdict::kFaster},
    {"NothingMeasured", PageSizes(), PageSizeVerdict::kNotMeasured},
};

TEST(PageSizes, VerdictFromTheRoundsPaired) {
  for (const VerdictCase& c : kVerdicts) {
    EXPECT_EQ(JudgePageSizes(c.sizes, "madvise").verdict, c.verdict) << c.name;
  }
}

// The ratio pairs each round's two page sizes; six rounds give the 95 %
// interval of its median from the lowest to the highest ratio.
TEST(PageSizes, RatioAndIntervalFromPairedRounds) {
  PageSizes sizes = Rounds({20, 20, 20, 20, 20, 20}, {22, 24, 21, 23, 22.4, 22.6});
  AddRounds(&sizes, 2, {40, 40, 40, 40, 40, 40}, {44, 44, 44, 44, 44, 44});
  const PageSizeEffect effect = JudgePageSizes(sizes, "madvise");
  ASSERT_EQ(effect.ratios.size(), 2u);
  const PageSizeRatio& one = effect.ratios[0];
  EXPECT_EQ(one.threads, 1);
  EXPECT_EQ(one.rounds, 6);
  EXPECT_DOUBLE_EQ(one.ratio, (1.12 + 1.13) / 2);
  ASSERT_TRUE(one.interval.known);
  EXPECT_DOUBLE_EQ(one.interval.low, 1.05);
  EXPECT_DOUBLE_EQ(one.interval.high, 1.2);
  EXPECT_NEAR(one.interval.level, 1 - 2.0 / 64, 1e-12);
  EXPECT_DOUBLE_EQ(effect.ratios[1].ratio, 1.1);
  EXPECT_EQ(effect.ratios[1].threads, 2);
  // A round with one page size only pairs with nothing.
  sizes.points.pop_back();
  EXPECT_EQ(JudgePageSizes(sizes, "").ratios[1].rounds, 5);
}

// Where 2 MiB pages made one thread clearly faster, the limiter of one
// core's concurrency names page size among its causes; otherwise not.
TEST(PageSizes, CountedAmongTheLimitersCauses) {
  Limiter limiter;
  limiter.kind = LimiterKind::kCoreConcurrency;
  limiter.ratio = 1.1;
  const PageSizeEffect faster =
      JudgePageSizes(Rounds(kSteady, {28.0, 28.6, 27.9, 28.4, 28.2, 28.0}), "madvise");
  CountPageSize(faster, &limiter);
  EXPECT_DOUBLE_EQ(limiter.page_size_gain, faster.ratios[0].ratio - 1);
  CountPageSize(JudgePageSizes(Rounds(kSteady, kSteady), "madvise"), &limiter);
  EXPECT_EQ(limiter.page_size_gain, 0);
}

}  // namespace
