// Where bandwidth stops growing with the threads, on synthetic rounds, and
// memscale's trials against the pinned curve.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/memscale.h"
#include "judge/judge.h"
#include "judge/rules.h"
#include "machine/machine.h"
#include "machine/placement.h"
#include "machine/read.h"
#include "measure/measure.h"
#include "measure/scaling.h"
#include "scaling_parts.h"

namespace {

using namespace scaling_parts;

// ---- where bandwidth stops growing ----

struct SaturationCase {
  const char* name;
  Scaling scaling;
  int threads, low, high;
  SaturationOutcome outcome;
  double one_thread_share;
};

constexpr SaturationOutcome kReached = SaturationOutcome::kReached;
constexpr SaturationOutcome kNotReached = SaturationOutcome::kNotReached;

const SaturationCase kSaturations[] = {
    // 39 of 40.5 is within 5 %, but by less than another run's points
    // may move at the least spread taken: the interval reaches 8.
    {"Plateau", Rounds(kCounts, Repeated({10, 20, 39, 40, 40.5}, 5)), 4, 4, 8, kReached, 10 / 40.5},
    // A sharp knee: the next run finds it at the same count.
    {"SharpKnee", Rounds(kCounts, Repeated({10, 20, 40, 40, 40}, 5)), 4, 4, 4, kReached, 0.25},
    // Only the most threads reach the highest: not reached.
    {"RisingToTheEnd", Rounds(kCounts, Repeated({10, 20, 30, 40, 50}, 5)), 16, 16, 16,
     kNotReached, 0.2},
    // Rounds that differ by 2 % leave the point at 4; four of them cannot
    // promise that another run's 4 stays within the share of its highest.
    {"NoiseWithinTheBand",
     Rounds(kCounts, {{10, 20, 40, 40.8, 40}, {10.2, 19.6, 39.2, 40, 40.8},
                      {9.8, 20.4, 40.8, 39.2, 40.4}, {10, 20, 40, 40, 40}}),
     4, 4, 8, kReached, 0.25},
    // Twelve such rounds can.
    {"NoiseWithinTheBandOverMoreRounds",
     Rounds(kCounts, {{10, 20, 40, 40.8, 40}, {10.2, 19.6, 39.2, 40, 40.8},
                      {9.8, 20.4, 40.8, 39.2, 40.4}, {10, 20, 40, 40, 40},
                      {10, 20, 40, 40.8, 40}, {10.2, 19.6, 39.2, 40, 40.8},
                      {9.8, 20.4, 40.8, 39.2, 40.4}, {10, 20, 40, 40, 40},
                      {10, 20, 40, 40.8, 40}, {10.2, 19.6, 39.2, 40, 40.8},
                      {9.8, 20.4, 40.8, 39.2, 40.4}, {10, 20, 40, 40, 40}}),
     4, 4, 4, kReached, 0.25},
    // One round of five where something slowed 4 threads: the median
    // holds, but one point in five may be a level that another run's
    // median finds too.
    {"OneOutlierPointInFive",
     Rounds(kCounts, {{10, 20, 40, 40, 40}, {10, 20, 40, 40, 40}, {10, 20, 22, 40, 40},
                      {10, 20, 40, 40, 40}, {10, 20, 40, 40, 40}}),
     4, 4, 8, kReached, 0.25},
    // In seven rounds one such point is left out of the count's spread.
    {"OneOutlierPointInSeven",
     Rounds(kCounts, {{10, 20, 40, 40, 40}, {10, 20, 40, 40, 40}, {10, 20, 22, 40, 40},
                      {10, 20, 40, 40, 40}, {10, 20, 40, 40, 40}, {10, 20, 40, 40, 40},
                      {10, 20, 40, 40, 40}}),
     4, 4, 4, kReached, 0.25},
    // The host slowed every round from the third by a fifth, or sped one
    // up by a quarter: whole rounds move no point.
    {"RoundsSlowedAsAWhole",
     Rounds(kCounts, {{10, 20, 40, 40, 40}, {10, 20, 40, 40, 40}, {8, 16, 32, 32, 32},
                      {8, 16, 32, 32, 32}, {12.5, 25, 50, 50, 50}}),
     4, 4, 4, kReached, 0.25},
    // Two rounds of five found the plateau at 4, three at 8: the median
    // round says 8, and the interval holds both.
    {"RoundsDisagree",
     Rounds(kCounts, {{10, 20, 40, 40, 40}, {10, 20, 30, 40, 40}, {10, 20, 40, 40, 40},
                      {10, 20, 30, 40, 40}, {10, 20, 30, 40, 40}}),
     8, 4, 8, kReached, 0.25},
    // One round: no spread of its own, the least one taken.
    {"OneRound", Rounds(kCounts, Repeated({10, 20, 30, 40, 40}, 1)), 8, 8, 8, kReached, 0.25},
    {"OneRoundStillRising", Rounds(kCounts, Repeated({10, 20, 30, 40, 50}, 1)), 16, 16, 16,
     kNotReached, 0.2},
    // One usable CPU: one thread count, and nothing to saturate.
    {"OneUsableCpu", Rounds({1}, Repeated({20}, 3)), 1, 1, 1, SaturationOutcome::kOneCount, 1},
    // Two CPUs whose rounds disagree on whether two threads add anything:
    // the median round is flat from one, but another run may find the
    // second thread fast.
    {"ReachedOrNotTheRoundsDisagree",
     Rounds({1, 2}, {{20, 21}, {20, 30}, {20, 21}, {20, 30}, {20, 21}}), 1, 1, 1,
     SaturationOutcome::kDisagree, 20.0 / 21},
};

void PrintTo(const SaturationCase& c, std::ostream* os) { *os << c.name; }

class Saturates : public ::testing::TestWithParam<SaturationCase> {};

TEST_P(Saturates, AtTheFewestThreadsWithinTheShareOfTheHighest) {
  const SaturationCase& c = GetParam();
  const std::vector<Saturation> found = FindSaturation(c.scaling);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].threads, c.threads);
  EXPECT_EQ(found[0].low, c.low);
  EXPECT_EQ(found[0].high, c.high);
  EXPECT_LE(found[0].low, found[0].high);
  EXPECT_EQ(static_cast<int>(found[0].outcome), static_cast<int>(c.outcome));
  EXPECT_NEAR(found[0].one_thread_share, c.one_thread_share, 1e-3);
  // The plateau without the bootstrap, as the fleet takes it: the same
  // point, or none where only the most threads reach the highest.
  const Plateau plateau = FindPlateau(c.scaling, found[0].placement);
  EXPECT_DOUBLE_EQ(plateau.gbps, found[0].gbps);
  EXPECT_EQ(plateau.threads, found[0].threads < found[0].most_threads ? found[0].threads : 0);
}

INSTANTIATE_TEST_SUITE_P(Curves, Saturates, ::testing::ValuesIn(kSaturations),
                         [](const ::testing::TestParamInfo<SaturationCase>& info) {
                           return std::string(info.param.name);
                         });

// Rounds that spread 3 % about the curve while each point's repetitions
// agree within 0.3 %: the machine's state moved between rounds, and may
// move between runs, so the interval for the next run is wider than from
// the same rounds whose repetitions do not tell their spread; rounds whose
// repetitions spread as much as the rounds do are not widened.
TEST(Saturates, WiderWhereRoundsSpreadBeyondTheirRepetitions) {
  const std::vector<std::vector<double>> rounds = {
      {10, 20, 38, 40, 40.5}, {10.3, 20.6, 40, 39, 41.5}, {9.7, 19.4, 36.5, 41, 39.3},
      {10, 20.5, 39, 40.5, 40}, {10.2, 19.6, 37.5, 39.6, 41}, {9.9, 20.2, 38.6, 40.2, 39.8}};
  Scaling untold = Rounds(kCounts, rounds);
  Scaling steady = untold, spread = untold;
  for (ScalingPoint& p : steady.points) p.slowest_gbps = p.gbps * 0.997;
  for (ScalingPoint& p : spread.points) p.slowest_gbps = p.gbps * 0.95;
  const Saturation a = FindSaturation(untold).front();
  const Saturation b = FindSaturation(steady).front();
  const Saturation c = FindSaturation(spread).front();
  EXPECT_EQ(a.within_spread, -1);
  EXPECT_NEAR(b.within_spread, std::log(1 / 0.997) / 1.693, 1e-6);
  EXPECT_GT(b.half_width, a.half_width);
  EXPECT_GE(b.high, a.high);
  EXPECT_DOUBLE_EQ(c.half_width, a.half_width);
  EXPECT_EQ(b.threads, a.threads);
  EXPECT_LE(b.low, b.threads);
  EXPECT_GE(b.high, b.threads);
}

// A saved point of no bandwidth has no place on the curve: a count of such
// points alone is no count, and a placement of them alone has no point.
TEST(Saturates, LeavesOutPointsOfNoBandwidth) {
  const Scaling none = Rounds({1, 2}, Repeated({0, 0}, 3));
  EXPECT_TRUE(FindSaturation(none).empty());
  EXPECT_EQ(FindPlateau(none, "spread").gbps, 0);
  const std::vector<Saturation> some =
      FindSaturation(Rounds({1, 2, 4}, Repeated({10, 20, 0}, 5)));
  ASSERT_EQ(some.size(), 1u);
  EXPECT_EQ(some[0].most_threads, 2);
  EXPECT_EQ(some[0].outcome, SaturationOutcome::kNotReached);
}

// Each placement is judged on its own points.
TEST(Saturates, PerPlacement) {
  Scaling s = Rounds({1, 2, 4}, Repeated({10, 20, 20}, 3), "spread");
  const Scaling compact = Rounds({1, 2, 4}, Repeated({10, 15, 20}, 3), "compact");
  s.placements.push_back("compact");
  s.points.insert(s.points.end(), compact.points.begin(), compact.points.end());
  const std::vector<Saturation> found = FindSaturation(s);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].placement, "spread");
  EXPECT_EQ(found[0].threads, 2);
  EXPECT_EQ(found[1].placement, "compact");
  EXPECT_EQ(found[1].threads, 4);
}

// memscale's trials are held against the first placement's curve (spread),
// at its best round: a trial at 6 GB/s against spread's best 12 is 0.50 x,
// not 0.60 x of its last round's 10, nor 0.25 x of compact's 24.
TEST(Rules, TrialsAreHeldAgainstTheFirstPlacementsBestRound) {
  Scaling s = Rounds({1, 2}, {{12, 20}, {10, 20}}, "spread");
  const Scaling compact = Rounds({1, 2}, {{24, 30}, {24, 30}}, "compact");
  s.placements.push_back("compact");
  s.points.insert(s.points.end(), compact.points.begin(), compact.points.end());
  Machine m;
  m.cpus = 16;
  Measured measured;
  measured.scaling = s;
  const std::vector<Row> rows = RowsOf({Trial(1, 6, 5, Timed::kMemory)});
  const std::vector<AgainstPinned> against = JudgeRows(m, measured, rows).against_pinned;
  ASSERT_EQ(against.size(), 1u);
  EXPECT_EQ(against[0].n, 1);
  EXPECT_DOUBLE_EQ(against[0].ratio, 0.5);
}

}  // namespace

namespace {

// Each thread count's median over its rounds, beside its best: of an odd
// number of rounds the middle one, of an even the mean of the middle two;
// each placement apart.
struct MedianCase {
  const char* name;
  std::vector<double> rounds;  // spread, 4 threads, one figure a round
  double median, best;
};
const MedianCase kMedianCases[] = {
    {"OneRound", {50}, 50, 50},
    {"OddRounds", {40, 90, 50, 45, 52}, 50, 90},
    {"EvenRounds", {40, 60, 50, 10}, 45, 60},
    // A best case far above the rest: the median does not follow it.
    {"OneLuckyRound", {20, 21, 80}, 21, 80},
};
class MedianOfRounds : public ::testing::TestWithParam<MedianCase> {};
TEST_P(MedianOfRounds, StandsBesideTheBest) {
  Scaling s;
  s.placements = {"spread", "compact"};
  int round = 0;
  for (double gbps : GetParam().rounds) {
    ScalingPoint p;
    p.threads = 4;
    p.placement = "spread";
    p.round = round++;
    p.gbps = gbps;
    s.points.push_back(p);
    p.placement = "compact";
    p.gbps = 1000;  // another placement's rounds take no part
    s.points.push_back(p);
  }
  const ScalingReport report = JudgeScaling(s);
  EXPECT_DOUBLE_EQ(report.median.at("spread").at(4), GetParam().median);
  EXPECT_DOUBLE_EQ(BestByThreads(s, "spread").at(4), GetParam().best);
  EXPECT_DOUBLE_EQ(report.median.at("compact").at(4), 1000);
}
INSTANTIATE_TEST_SUITE_P(Rounds, MedianOfRounds, ::testing::ValuesIn(kMedianCases),
                         [](const ::testing::TestParamInfo<MedianCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
