// The levels a measured curve shows, found in synthetic curves, and the
// verdict on each trial by them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "judge/judge.h"
#include "judge/rules.h"
#include "core/memscale.h"

namespace {

constexpr long long kMiB = 1 << 20;
// Every size a sweep measures, in MiB: 1 MiB up by sqrt(2).
std::vector<double> SweepSizes(double largest_mib) {
  std::vector<double> sizes;
  for (int k = 0;; ++k) {
    const double mib = std::pow(std::sqrt(2.0), k);
    if (mib > largest_mib * 1.0001) break;
    sizes.push_back(mib);
  }
  return sizes;
}

// A curve of threads from a bandwidth per size: level(mib) in GB/s.
template <typename Level>
std::vector<CurvePoint> Curve(int threads, double largest_mib, Level level) {
  std::vector<CurvePoint> curve;
  for (double mib : SweepSizes(largest_mib)) {
    curve.push_back({threads, static_cast<long long>(mib * kMiB), level(mib), false});
  }
  return curve;
}

// Three levels: the L2 to 1.4 MiB, the L3 to 32 MiB, memory from 64 MiB.
double ThreeLevels(double mib) { return mib <= 1.5 ? 200 : mib <= 33 ? 100 : mib < 45 ? 60 : 30; }
// The Intel guest of a bug report, one thread: 108 GB/s to 2 MiB, 54 to
// 40 MiB, then main memory at 20-25 GB/s from 80 MiB.
double IntelGuestOneThread(double mib) {
  if (mib <= 2) return 108;
  if (mib <= 41) return 54;
  if (mib < 80) return 35;
  return 20 + 5 * std::fabs(std::sin(mib));  // 20 to 25
}
// Two threads of the same guest: 55 GB/s per thread to 80 MiB in all, 20
// per thread from 160 MiB.
double IntelGuestTwoThreads(double mib) { return mib <= 81 ? 110 : mib < 160 ? 55 : 40; }
// Two threads of an AMD guest: the L2 to 1.4 MiB, the L3 at 270 GB/s over
// eight points to 22 MiB, then a shelf of four points at 109 GB/s on the
// slope down to memory at 60. The shelf is the latest plateau before the
// drop, not the cache.
double ShelfOnTheSlope(double mib) {
  if (mib <= 1.5) return 400;
  if (mib <= 23) return 270;
  if (mib <= 33) return 180;
  if (mib <= 129) return 109;
  return 60;
}
// The three levels, with the memory plateau wandering by share of its
// level: up and down for two points each, and ending on a point a share
// above the two at the level, where the band decides.
std::vector<CurvePoint> WanderingMemory(double share) {
  std::vector<CurvePoint> c = Curve(1, 512, ThreeLevels);
  const double by[] = {1, 1 - share, 1 - share, 1, 1 + share, 1 + share, 1, 1};
  const size_t first = c.size() - sizeof by / sizeof by[0];
  for (size_t i = first; i < c.size(); ++i) c[i].gbps *= by[i - first];
  return c;
}
// Only NaN: a level not checked (the provisional levels of an unconfirmed curve).
const double kAny = std::nan("");

struct LevelsCase {
  const char* name;
  std::vector<CurvePoint> curve;
  int threads;
  long long cover;
  bool confirmed;
  double memory, cache;        // expected levels, GB/s (0: none)
  double knee_low, knee_high;  // the knee lies in [low, high] MiB (0, 0: none)
};

const LevelsCase kLevelsCases[] = {
    {"ThreeLevelsEndOnMemory", Curve(1, 512, ThreeLevels), 1, 80 * kMiB, true, 30, 100, 32, 33},
    // The sweep measures 32 and 45 MiB: the knee is the last of them at
    // cache speed, and the drop lies between it and the next.
    {"IntelGuestOneThread", Curve(1, 362, IntelGuestOneThread), 1, 80 * kMiB, true, 22.5, 54, 32,
     32},
    {"IntelGuestTwoThreads", Curve(2, 1024, IntelGuestTwoThreads), 2, 640 * kMiB, true, 40, 110,
     64, 64},
    // The cache level is the L3's long plateau, neither the shelf after it
    // nor the L2's two points before it; the knee is the last size above
    // the geometric mean of 270 and 60 GB/s.
    {"ShelfOnTheMemorySlope", Curve(2, 1024, ShelfOnTheSlope), 2, 640 * kMiB, true, 60, 270, 32,
     32},
    // The same shelf with the L3 wandering within the band.
    {"ShelfAfterANoisyCachePlateau",
     Curve(2, 1024,
           [](double mib) {
             const bool l3 = mib > 1.5 && mib <= 23;
             return l3 ? 270 * (1 + 0.1 * std::sin(mib * 7)) : ShelfOnTheSlope(mib);
           }),
     2, 640 * kMiB, true, 60, kAny, 32, 32},
    // One point a slow spell pulled down, and one lucky, change nothing.
    {"NoisyMemoryLevel",
     [] {
       std::vector<CurvePoint> c = Curve(1, 512, ThreeLevels);
       c[c.size() - 4].gbps = 18;
       c[c.size() - 2].gbps = 41;
       return c;
     }(),
     1, 80 * kMiB, true, 30, 100, 32, 33},
    // The band: a memory plateau wandering by 12 % is confirmed, by 20 % not.
    {"MemoryWanderingTwelvePercent", WanderingMemory(0.12), 1, 80 * kMiB, true, 30, 100, 32, 33},
    {"MemoryWanderingTwentyPercent", WanderingMemory(0.20), 1, 80 * kMiB, false, kAny, kAny, kAny,
     kAny},
    // Falling by a tenth at each step: no plateau at the end.
    {"NeverLevelsOff",
     Curve(1, 512, [](double mib) { return 200 * std::pow(0.9, std::log2(mib) * 2); }), 1,
     80 * kMiB, false, kAny, kAny, kAny, kAny},
    // The memory gave out at 48 MiB: past the drop, but too little of it.
    {"TooLittleMemory", Curve(1, 48, ThreeLevels), 1, 80 * kMiB, false, kAny, kAny, kAny, kAny},
    // A plateau of the L3 that ends before the curve covers the trials.
    {"CachePlateauBeforeTheCover", Curve(2, 16, ThreeLevels), 2, 640 * kMiB, false, 100, 200, 1.4,
     1.5},
    // Flat from the first point: no drop, so neither cache level nor knee.
    {"FlatFromTheStart", Curve(1, 1024, [](double) { return 30.0; }), 1, 80 * kMiB, false, 30, 0,
     0, 0},
    // Discarded points (the system paged) do not count.
    {"DiscardedPointsLeftOut",
     [] {
       std::vector<CurvePoint> c = Curve(1, 512, ThreeLevels);
       for (CurvePoint& p : c) {
         if (p.bytes > 256 * kMiB) p = {1, p.bytes, 5, true};
       }
       return c;
     }(),
     1, 80 * kMiB, true, 30, 100, 32, 33},
};

void PrintTo(const LevelsCase& c, std::ostream* os) { *os << c.name; }

class LevelsOf : public ::testing::TestWithParam<LevelsCase> {};

TEST_P(LevelsOf, ACurveGiveItsMemoryCacheAndKnee) {
  const LevelsCase& c = GetParam();
  const Levels l = FindLevels(c.curve, c.threads, c.cover);
  EXPECT_EQ(l.confirmed, c.confirmed);
  if (!std::isnan(c.memory)) {
    EXPECT_NEAR(l.memory_gbps, c.memory, c.memory * kLevelBand);
  }
  if (!std::isnan(c.cache)) {
    EXPECT_NEAR(l.cache_gbps, c.cache, c.cache * 0.01);
  }
  if (!std::isnan(c.knee_low)) {
    EXPECT_GE(l.knee_bytes, static_cast<long long>(c.knee_low * kMiB));
    EXPECT_LE(l.knee_bytes, static_cast<long long>(c.knee_high * kMiB));
  }
  long long largest = 0;
  for (const CurvePoint& p : c.curve) {
    if (!p.discarded) largest = std::max(largest, p.bytes);
  }
  EXPECT_EQ(l.largest_bytes, largest);
}

INSTANTIATE_TEST_SUITE_P(Curves, LevelsOf, ::testing::ValuesIn(kLevelsCases),
                         [](const ::testing::TestParamInfo<LevelsCase>& info) {
                           return std::string(info.param.name);
                         });

// The cover: one doubling past every trial judged at that thread count.
TEST(Cover, ReachesPastEveryTrialJudgedThere) {
  const long long array = static_cast<long long>(ELEMENT_COUNT) * 4;
  EXPECT_EQ(CoverBytes(1, 2), 2 * array);           // only N = 1 at one thread
  EXPECT_EQ(CoverBytes(2, 2), 2 * 8 * array);       // N = 2..8 at two
  EXPECT_EQ(CoverBytes(1, 1), 2 * 8 * array);       // one CPU: every trial at one thread
  EXPECT_EQ(CoverBytes(8, 64), 2 * 8 * array);
}

// ---- what each trial timed ----

Levels IntelOne() { return FindLevels(Curve(1, 362, IntelGuestOneThread), 1, 80 * kMiB); }
Levels IntelTwo() { return FindLevels(Curve(2, 1024, IntelGuestTwoThreads), 2, 640 * kMiB); }
Levels Unconfirmed() { return FindLevels(Curve(1, 48, ThreeLevels), 1, 80 * kMiB); }
// A cache to 256 MiB at 100 GB/s whose memory level at 40 is not confirmed:
// the curve stops at 512 MiB, short of the cover asked for.
Levels UnconfirmedBigCache() {
  return FindLevels(Curve(1, 512, [](double mib) { return mib < 300 ? 100.0 : 40.0; }), 1,
                    4096 * kMiB);
}
// Three levels at one thread, and at eight threads a curve that stops
// short of its cover: confirmed at one count, not at the other.
Levels ThreeLevelsOne() { return FindLevels(Curve(1, 512, ThreeLevels), 1, 80 * kMiB); }
Levels ThreeLevelsEightUnconfirmed() {
  return FindLevels(Curve(8, 1024, [](double mib) { return 8 * ThreeLevels(mib / 8); }), 8,
                    4096 * kMiB);
}
// A cache of 256 MiB at 100 GB/s, memory at 40.
Levels BigCacheOne() {
  return FindLevels(Curve(1, 2048, [](double mib) { return mib <= 256 ? 100.0 : 40.0; }), 1,
                    640 * kMiB);
}

// One thread: a cache at 95 GB/s to 16 MiB, memory at 12. Eight threads:
// 760 GB/s to 32 MiB in all, memory at 41.
std::vector<Levels> SaturatingAtOneAndEight() {
  return {FindLevels(Curve(1, 512, [](double mib) { return mib <= 16 ? 95.0 : 12.0; }), 1,
                     80 * kMiB),
          FindLevels(Curve(8, 1024, [](double mib) { return mib <= 32 ? 760.0 : 41.0; }), 8,
                     640 * kMiB)};
}

// What a verdict must hold: -1 (or kUnchecked) for a figure the case leaves open.
constexpr int kUnchecked = -1;
struct VerdictCase {
  const char* name;
  std::vector<Levels> levels;
  int n;
  double gbps;
  bool resolved;
  int cpus;
  Timed timed;
  VerdictWhy why;
  int at = kUnchecked;                // the threads it was held against
  int side = kUnchecked;              // a KneeSide
  int between = kUnchecked;           // the fewer thread count interpolated from; 0: none
  double memory_gbps = kUnchecked;    // the memory level (a bound where interpolated)
  double cache_gbps = kUnchecked;
};

const int kWithin = static_cast<int>(KneeSide::kWithin);
const int kAt = static_cast<int>(KneeSide::kAt);
const int kPast = static_cast<int>(KneeSide::kPast);

const VerdictCase kVerdictCases[] = {
    // The guest of the bug report: N = 1 and 2 at cache speed within the
    // knee; N = 3..8 at memory speed past it, whatever the reported L3.
    {"OneWorkerInTheCache", {IntelOne(), IntelTwo()}, 1, 52, true, 2, Timed::kCache,
     VerdictWhy::kAtLevel, 1, kAt, 0},
    {"TwoWorkersInTheCache", {IntelOne(), IntelTwo()}, 2, 105, true, 2, Timed::kCache,
     VerdictWhy::kAtLevel, 2, kUnchecked, 0},
    {"EightWorkersInMemory", {IntelOne(), IntelTwo()}, 8, 41, true, 2, Timed::kMemory,
     VerdictWhy::kAtLevel, 2, kPast},
    {"ThreeWorkersOnTwoCpusInMemory", {IntelOne(), IntelTwo()}, 3, 44, true, 2, Timed::kMemory,
     VerdictWhy::kAtLevel, 2},
    {"BetweenTheLevels", {IntelOne(), IntelTwo()}, 4, 70, true, 2, Timed::kBetween,
     VerdictWhy::kBetweenLevels, 2},
    // Cache speed with arrays past the knee: the two tests disagree.
    {"CacheSpeedPastTheKnee", {IntelOne(), IntelTwo()}, 5, 108, true, 2, Timed::kUnknown,
     VerdictWhy::kCacheSpeedYet, 2, kPast},
    // N = 1's 40 MiB lies between the 32 and 45 MiB the sweep measured: at
    // the knee, where the bandwidth decides.
    {"AtTheKneeTheBandwidthDecides", {IntelOne(), IntelTwo()}, 1, 23, true, 2, Timed::kMemory,
     VerdictWhy::kAtLevel, 1, kAt},
    {"MemorySpeedWithinTheKnee", {BigCacheOne()}, 1, 41, true, 1, Timed::kUnknown,
     VerdictWhy::kMemorySpeedYet, 1, kWithin},
    {"BelowTheClock", {IntelOne(), IntelTwo()}, 1, 0, false, 2, Timed::kUnknown,
     VerdictWhy::kNoTime},
    {"NotMeasured", {}, 1, 50, true, 2, Timed::kUnknown, VerdictWhy::kNotMeasured},
    // Unconfirmed memory level: only what lies well below the knee is cache.
    {"UnconfirmedWellBelowTheKnee", {Unconfirmed()}, 1, 9, true, 1, Timed::kUnknown,
     VerdictWhy::kNotConfirmed, 1},
    // The knee at 256 MiB, memory not confirmed: 120 MiB at cache speed lies
    // well below it (at most half), 160 MiB does not.
    {"UnconfirmedThreeArraysWellBelowTheKnee", {UnconfirmedBigCache()}, 3, 100, true, 1,
     Timed::kCache, VerdictWhy::kCacheUnconfirmed, 1},
    {"UnconfirmedFourArraysNotWellBelowTheKnee", {UnconfirmedBigCache()}, 4, 100, true, 1,
     Timed::kUnknown, VerdictWhy::kNotConfirmed, 1},
    // Between a confirmed and an unconfirmed count, the interpolated levels
    // are not confirmed either.
    {"InterpolatedFromOneConfirmedCount", {ThreeLevelsOne(), ThreeLevelsEightUnconfirmed()}, 4,
     120, true, 8, Timed::kUnknown, VerdictWhy::kNotConfirmed, 4, kUnchecked, 1},
    // One CPU: every trial at one thread.
    {"OneCpu", {IntelOne()}, 6, 22, true, 1, Timed::kMemory, VerdictWhy::kAtLevel, 1},
    // Between two measured thread counts, the levels are interpolated.
    {"InterpolatedThreads",
     {FindLevels(Curve(1, 512, ThreeLevels), 1, 80 * kMiB),
      FindLevels(Curve(8, 1024, [](double mib) { return 8 * ThreeLevels(mib / 8); }), 8,
                 640 * kMiB)},
     4, 4 * 30, true, 8, Timed::kMemory, VerdictWhy::kAtLevel, 4, kUnchecked, 1},
    // Memory that saturates between the counts measured: 12 GB/s at one
    // thread, 41 at eight. Two threads' memory level lies between 12 and 24
    // (twice one thread's) and four threads' between 12 and 41, so trials at
    // those bandwidths timed memory, and a straight line from 12 to 41 (17
    // at two threads, 24 at four) would have called them "between".
    {"SaturatingMemoryTwoWorkers", SaturatingAtOneAndEight(), 2, 23.5, true, 8, Timed::kMemory,
     VerdictWhy::kAtLevel, 2, kUnchecked, 1, 24.0},
    {"SaturatingMemoryFourWorkers", SaturatingAtOneAndEight(), 4, 39.5, true, 8, Timed::kMemory,
     VerdictWhy::kAtLevel, 4, kUnchecked, 1},
    {"SaturatingBetweenTheBounds", SaturatingAtOneAndEight(), 2, 60, true, 8, Timed::kBetween,
     VerdictWhy::kBetweenLevels, 2, kUnchecked, 1, kUnchecked, 190.0},
};

void PrintTo(const VerdictCase& c, std::ostream* os) { *os << c.name; }

class Judged : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(Judged, ByTheMeasuredLevelsAndTheKnee) {
  const VerdictCase& c = GetParam();
  const Verdict v = JudgeByMeasurement(c.n, c.gbps, c.resolved, c.cpus, c.levels);
  EXPECT_EQ(v.timed, c.timed);
  EXPECT_EQ(v.why, c.why);
  if (c.at != kUnchecked) {
    EXPECT_EQ(v.at_threads, c.at);
  }
  if (c.side != kUnchecked) {
    EXPECT_EQ(static_cast<int>(v.side), c.side);
  }
  if (c.between != kUnchecked) {
    EXPECT_EQ(v.between_fewer, c.between);
  }
  if (c.between > 0) {
    EXPECT_TRUE(v.bounded);
  }
  if (c.memory_gbps != kUnchecked) {
    EXPECT_NEAR(v.memory_gbps, c.memory_gbps, 0.05);
  }
  if (c.cache_gbps != kUnchecked) {
    EXPECT_NEAR(v.cache_gbps, c.cache_gbps, 0.05);
  }
}

INSTANTIATE_TEST_SUITE_P(Trials, Judged, ::testing::ValuesIn(kVerdictCases),
                         [](const ::testing::TestParamInfo<VerdictCase>& info) {
                           return std::string(info.param.name);
                         });

// A trial between the curve's levels whose arrays lie past the knee: the
// pinned sweep at the same threads, repeated over its rounds, decides where
// the trial's bandwidth lies within the level band above the sweep's, or
// below it; where it lies further above, or no sweep measured those
// threads, the trial stays between.
struct BySweepCase {
  const char* name;
  double gbps, sweep_gbps;
  Timed timed;
  VerdictWhy why;
};
const BySweepCase kBySweepCases[] = {
    {"AtTheSweepsLevel", 70, 68, Timed::kMemory, VerdictWhy::kMemoryBySweep},
    {"WithinTheBandAboveIt", 70, 61, Timed::kMemory, VerdictWhy::kMemoryBySweep},
    {"FurtherAboveIt", 70, 60, Timed::kBetween, VerdictWhy::kBetweenLevels},
    {"NoSweep", 70, 0, Timed::kBetween, VerdictWhy::kBetweenLevels},
};

TEST(Judged, BetweenTheLevelsPastTheKneeTheSweepDecides) {
  for (const BySweepCase& c : kBySweepCases) {
    const Verdict v =
        JudgeByMeasurement(4, c.gbps, true, 2, {IntelOne(), IntelTwo()}, c.sweep_gbps);
    EXPECT_EQ(v.timed, c.timed) << c.name;
    EXPECT_EQ(v.why, c.why) << c.name;
    if (c.why == VerdictWhy::kMemoryBySweep) {
      EXPECT_EQ(v.sweep_gbps, c.sweep_gbps) << c.name;
      EXPECT_EQ(v.side, KneeSide::kPast) << c.name;
    }
  }
}

// The unconfirmed case's cache: arrays well below the knee, at cache speed.
TEST(Judged, UnconfirmedCallsOnlyWhatLiesWellBelowTheKneeCache) {
  // Knee at 256 MiB: one 40 MiB array lies well below it, eight do not.
  const std::vector<CurvePoint> curve =
      Curve(1, 512, [](double mib) { return mib <= 256 ? 100.0 : 40.0; });
  const Levels l = FindLevels(curve, 1, 80 * kMiB);
  ASSERT_FALSE(l.confirmed);
  EXPECT_EQ(JudgeByMeasurement(1, 100, true, 1, {l}).timed, Timed::kCache);
  EXPECT_EQ(JudgeByMeasurement(8, 40, true, 1, {l}).timed, Timed::kUnknown);
}

// A trial at a measured thread count is judged by that count's levels
// alone, not by levels interpolated from its neighbours.
TEST(Judged, AMeasuredCountByItsOwnLevels) {
  const auto scaled = [](int threads) {
    return Curve(threads, 2048,
                 [threads](double mib) { return threads * ThreeLevels(mib / threads); });
  };
  const std::vector<Levels> levels = {ThreeLevelsOne(), FindLevels(scaled(2), 2, 640 * kMiB),
                                      FindLevels(scaled(8), 8, 640 * kMiB)};
  const Verdict at_two = JudgeByMeasurement(2, 60, true, 8, levels);
  EXPECT_EQ(at_two.timed, Timed::kMemory);
  EXPECT_EQ(at_two.at_threads, 2);
  EXPECT_NEAR(at_two.memory_gbps, 60, 0.05);
  EXPECT_FALSE(at_two.bounded);
  EXPECT_EQ(at_two.between_fewer, 0);
  const Verdict at_four = JudgeByMeasurement(4, 120, true, 8, levels);
  EXPECT_EQ(at_four.at_threads, 4);
  EXPECT_EQ(at_four.between_fewer, 2);
  EXPECT_EQ(at_four.between_more, 8);
}

}  // namespace
