// The limiter rule over synthetic curves: what stops bandwidth from
// growing, from latency at rest and under load and from what the sweep
// counted, with the evidence each verdict gives; and where the memory level
// of latency starts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "judge/judge.h"
#include "judge/rules.h"

namespace {

constexpr long long kMiB = 1LL << 20;

// A level under load: throttle, load threads, GB/s, and ns with its range.
struct Level {
  double throttle;
  int threads;
  double gbps, ns, low, high;
};

Latency Curve(const std::vector<Level>& levels, const std::vector<double>& chains_ns = {},
              double one_thread_gbps = 0) {
  Latency l;
  l.at_rest = {{32 << 10, {1.2, 1.1, 1.3}}, {256 * kMiB, {levels.back().ns, 0, 0}}};
  l.at_rest.back().latency.ns_low = levels.back().low;
  l.at_rest.back().latency.ns_high = levels.back().high;
  l.memory_bytes = 256 * kMiB;
  for (const Level& v : levels) l.loaded.push_back({v.throttle, v.threads, v.gbps, {v.ns, v.low, v.high}});
  int k = 1;
  for (double ns : chains_ns) {
    l.chains.push_back({k, ns});
    k *= 2;
  }
  l.one_thread_gbps = one_thread_gbps;
  return l;
}

// A server whose memory saturates: latency 110 -> 290 ns, bandwidth flat.
const std::vector<Level> kSaturated = {{0, 95, 182, 290, 285, 296}, {0.2, 95, 180, 262, 258, 270},
                                       {0.5, 95, 150, 160, 155, 166}, {1, 0, 0, 110, 108, 112}};
// A core-bound machine: latency flat, bandwidth still growing with load.
const std::vector<Level> kCoreBound = {{0, 7, 70, 95, 93, 97}, {0.2, 7, 56, 93, 92, 95},
                                       {0.5, 7, 35, 92, 91, 94}, {1, 0, 0, 90, 89, 91}};
// Latency climbs, but the ranges span both bounds.
const std::vector<Level> kNoisy = {{0, 3, 40, 180, 110, 250}, {0.2, 3, 39, 150, 100, 240},
                                   {1, 0, 0, 100, 80, 130}};
// Latency up 1.7 times, each figure steady, bandwidth flat: the memory
// system queues the loads on the knee of its curve.
const std::vector<Level> kOnTheKnee = {{0, 7, 70, 170, 168, 172}, {0.2, 7, 69, 150, 148, 152},
                                       {1, 0, 0, 100, 99, 101}};
// Latency doubles, but bandwidth still grew 25 % over the last levels.
const std::vector<Level> kStillGrowing = {{0, 7, 100, 230, 228, 232}, {0.2, 7, 80, 200, 198, 202},
                                          {1, 0, 0, 100, 99, 101}};

Scaling Sweep(int moved_points, long long off_node, bool pinned = true) {
  Scaling s;
  s.placements = {"spread"};
  for (int i = 0; i < 3; ++i) {
    ScalingPoint p;
    p.threads = i + 1;
    p.placement = "spread";
    p.gbps = 10.0 * (i + 1);
    p.moved = i < moved_points;
    s.points.push_back(p);
  }
  s.pinned = pinned;
  if (off_node >= 0) s.pages.push_back({"spread", {1000, off_node}});
  return s;
}

// A pinned sweep of five rounds, the best bandwidth of each thread count
// as given, 1 thread first.
Scaling SweptBy(const std::vector<double>& gbps) {
  Scaling s;
  s.placements = {"spread"};
  s.rounds = 5;
  s.rounds_asked = 5;
  for (size_t i = 0; i < gbps.size(); ++i) s.counts.push_back(static_cast<int>(i) + 1);
  for (int round = 0; round < s.rounds; ++round) {
    for (size_t i = 0; i < gbps.size(); ++i) {
      ScalingPoint p;
      p.threads = static_cast<int>(i) + 1;
      p.placement = "spread";
      p.round = round;
      p.gbps = gbps[i] * (1 - 0.002 * round);
      s.points.push_back(p);
    }
  }
  return s;
}
// Still growing a fifth a thread at its most; flat from 3 threads.
const std::vector<double> kSweepGrew = {40, 80, 110, 140, 170};
const std::vector<double> kSweepStopped = {40, 80, 170, 171, 172};

// One figure of the limiter's evidence, and what it must be.
using Figure = double (*)(const Limiter&);
struct LimiterCase {
  const char* name;
  Latency latency;
  Scaling scaling;
  bool busy;
  LimiterKind kind;
  Unclear unclear;
  Figure figure;  // nullptr: none checked
  double want;
};

double Ratio(const Limiter& l) { return l.ratio; }
double RatioLow(const Limiter& l) { return l.ratio_low; }
double LastGrowth(const Limiter& l) { return l.last_growth; }
double InFlight(const Limiter& l) { return l.lines_in_flight; }
double Moved(const Limiter& l) { return l.moved_points; }
double OffNode(const Limiter& l) { return static_cast<double>(l.off_node); }

const LimiterCase kLimiterCases[] = {
    {"SaturatedServer", Curve(kSaturated), Scaling(), false, LimiterKind::kMemorySystem,
     Unclear::kNone, Ratio, 290.0 / 110},
    {"CoreBound", Curve(kCoreBound, {90, 91, 92, 95, 120, 230}, 12), Scaling(), false,
     LimiterKind::kCoreConcurrency, Unclear::kNone, InFlight, 32 * 90.0 / 230},
    {"CoreBoundWithoutChains", Curve(kCoreBound), Scaling(), false,
     LimiterKind::kCoreConcurrency, Unclear::kNone, InFlight, 0},
    {"SharedCpus", Curve(kSaturated), Sweep(2, 0), false, LimiterKind::kSharedCpus,
     Unclear::kNone, Moved, 2},
    {"NotPinned", Curve(kCoreBound), Sweep(0, -1, false), false, LimiterKind::kSharedCpus,
     Unclear::kNone, nullptr, 0},
    {"PagesOffNode", Curve(kSaturated), Sweep(0, 250), false, LimiterKind::kPagesOffNode,
     Unclear::kNone, OffNode, 250},
    {"NoisyCurve", Curve(kNoisy), Scaling(), false, LimiterKind::kCannotTell, Unclear::kOverlap,
     RatioLow, 110.0 / 130},
    {"OnTheKnee", Curve(kOnTheKnee), Scaling(), false, LimiterKind::kMemorySystem,
     Unclear::kNone, Ratio, 1.7},
    {"StillGrowing", Curve(kStillGrowing), Scaling(), false, LimiterKind::kCannotTell,
     Unclear::kStillGrowing, LastGrowth, 0.25},
    // The load's bandwidth stopped as latency climbed; the pinned sweep
    // answers the same question, and where it still grew at its most
    // threads the two disagree: cannot tell, said why.
    {"SaturatedWhereTheSweepStillGrew", Curve(kSaturated), SweptBy(kSweepGrew), false,
     LimiterKind::kCannotTell, Unclear::kSweepGrew, nullptr, 0},
    {"SaturatedWhereTheSweepStopped", Curve(kSaturated), SweptBy(kSweepStopped), false,
     LimiterKind::kMemorySystem, Unclear::kNone, LastGrowth, 0.01},
    {"Busy", Curve(kSaturated), Scaling(), true, LimiterKind::kCannotTell, Unclear::kBusy,
     nullptr, 0},
    {"NotLoaded", Curve({{1, 0, 0, 100, 99, 101}}), Scaling(), false, LimiterKind::kCannotTell,
     Unclear::kNotLoaded, nullptr, 0},
};

void PrintTo(const LimiterCase& c, std::ostream* os) { *os << c.name; }
class LimiterRule : public ::testing::TestWithParam<LimiterCase> {};

TEST_P(LimiterRule, NamesTheLimiterWithItsEvidence) {
  const LimiterCase& c = GetParam();
  const Limiter l = FindLimiter(c.latency, c.scaling, c.busy);
  EXPECT_EQ(l.kind, c.kind);
  EXPECT_EQ(l.unclear, c.unclear);
  if (c.figure != nullptr) {
    EXPECT_NEAR(c.figure(l), c.want, 0.006);
  }
}

INSTANTIATE_TEST_SUITE_P(Curves, LimiterRule, ::testing::ValuesIn(kLimiterCases),
                         [](const ::testing::TestParamInfo<LimiterCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(LimiterEvidence, LittlesLawFromOneThreadsPass) {
  const Limiter l = FindLimiter(Curve(kCoreBound, {90, 91}, 12.8), Scaling(), false);
  // 12.8 GB/s x 90 ns / 64 B = 18 lines; two chains at the time of one: 2.
  EXPECT_NEAR(l.little_lines, 18, 1e-9);
  EXPECT_NEAR(l.lines_in_flight, 2 * 90.0 / 91, 1e-9);
}

// k chains overlap k lines at most: a one-chain time slowed by another
// process must not make more lines than chains (nor a file that cannot be
// read back).
struct InFlightCase {
  const char* name;
  std::vector<double> ns;  // per round, with 1, 2, 4 ... chains
  double lines;
};
const InFlightCase kInFlightCases[] = {
    {"Overlapping", {90, 91, 95}, 4 * 90.0 / 95},
    {"OneChainSlowed", {120, 90, 95}, 4},
    {"AllFasterThanOne", {200, 100, 100}, 4},
};
class LinesInFlight : public ::testing::TestWithParam<InFlightCase> {};
TEST_P(LinesInFlight, AreNeverMoreThanTheChains) {
  const Limiter l = FindLimiter(Curve(kCoreBound, GetParam().ns, 12.8), Scaling(), false);
  EXPECT_NEAR(l.lines_in_flight, GetParam().lines, 1e-9);
}
INSTANTIATE_TEST_SUITE_P(Chains, LinesInFlight, ::testing::ValuesIn(kInFlightCases),
                         [](const ::testing::TestParamInfo<InFlightCase>& info) {
                           return std::string(info.param.name);
                         });

struct MemoryFromCase {
  const char* name;
  std::vector<double> ns;  // at 1, 2, 4 ... MiB
  long long from_bytes;
};
const MemoryFromCase kMemoryFromCases[] = {
    {"ClearLevel", {5, 10, 40, 90, 100, 100}, 8 * kMiB},
    {"RisingToTheEnd", {5, 10, 20, 40, 80, 160}, 0},
    {"FlatFromTheStart", {100, 100, 100}, 1 * kMiB},
};
class MemoryLatencyLevel : public ::testing::TestWithParam<MemoryFromCase> {};
TEST_P(MemoryLatencyLevel, StartsWhereEveryLargerSizeIsAtTheLargestsLevel) {
  Latency l;
  long long bytes = kMiB;
  for (double ns : GetParam().ns) {
    l.at_rest.push_back({bytes, {ns, ns, ns}});
    bytes *= 2;
  }
  EXPECT_EQ(MemoryLatencyFrom(l), GetParam().from_bytes);
}
INSTANTIATE_TEST_SUITE_P(Curves, MemoryLatencyLevel, ::testing::ValuesIn(kMemoryFromCases),
                         [](const ::testing::TestParamInfo<MemoryFromCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace

namespace {

// Whether more rounds under load could decide the limiter: ranges that
// span a bound narrow with rounds, a growth within twice the share may be
// noise; a verdict, steady figures between the bounds or a growth far past
// the share are what more rounds would show again.
struct OpenCase {
  const char* name;
  std::vector<Level> levels;
  bool open;
};
const OpenCase kOpenCases[] = {
    {"Decided", kSaturated, false},
    {"RangesOverlap", kNoisy, true},
    {"SteadyOnTheKnee", kOnTheKnee, false},
    {"GrewFarPastTheShare", kStillGrowing, false},
    // Latency doubles, bandwidth grew 15 % over the last levels as the
    // load offered grew 25 %: past half of it, by less than the noise.
    {"GrewWithinTheNoise",
     {{0, 7, 100, 230, 228, 232}, {0.2, 7, 87, 200, 198, 202}, {1, 0, 0, 100, 99, 101}}, true},
    // Bandwidth grew 8 %: a third of the load offered more, flattened.
    {"Flattened",
     {{0, 7, 100, 230, 228, 232}, {0.2, 7, 92.6, 200, 198, 202}, {1, 0, 0, 100, 99, 101}}, false},
};

TEST(LimiterOpen, OnlyWhereMoreRoundsCouldDecide) {
  for (const OpenCase& c : kOpenCases) {
    EXPECT_EQ(LimiterOpen(FindLimiter(Curve(c.levels), Scaling(), false)), c.open) << c.name;
  }
}

// What ended the rounds under load made to decide goes with the limiter
// they decided, as latency measured it.
TEST(LimiterEvidence, CarriesWhatEndedTheRoundsMadeToDecide) {
  struct Rounds {
    std::vector<Level> levels;
    int loaded, to_decide;
    RoundsEnded ended;
    LimiterKind kind;
  };
  const Rounds kRounds[] = {
      {kNoisy, 9, 6, RoundsEnded::kBudget, LimiterKind::kCannotTell},
      {kSaturated, 5, 2, RoundsEnded::kClear, LimiterKind::kMemorySystem},
      // Rounds added until more could not help: still cannot tell.
      {kStillGrowing, 4, 1, RoundsEnded::kClear, LimiterKind::kCannotTell},
  };
  for (const Rounds& r : kRounds) {
    Latency latency = Curve(r.levels);
    latency.loaded_rounds = r.loaded;
    latency.rounds_to_decide = r.to_decide;
    latency.ended = r.ended;
    latency.budget_seconds = 10;
    const Limiter l = FindLimiter(latency, Scaling(), false);
    EXPECT_EQ(l.kind, r.kind);
    EXPECT_EQ(l.loaded_rounds, r.loaded);
    EXPECT_EQ(l.rounds_to_decide, r.to_decide);
    EXPECT_EQ(l.ended, r.ended);
    EXPECT_EQ(l.budget_seconds, 10);
  }
}

}  // namespace
