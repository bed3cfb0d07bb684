// The thread-count sweep with more threads than one wait can take, on a
// machine the layer's double (scaling_double.cpp) makes 256 CPUs large;
// and, with the double's clock, what the sweep makes of the times it reads.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "judge/judge.h"
#include "machine/machine.h"
#include "measure/latency.h"
#include "measure/measure.h"
#include "measure/scaling.h"
#include "scaling_double.h"

namespace {

constexpr long long kMiB = 1 << 20;
// A sweep no interrupt ends.
const std::function<bool()> kNever = [] { return false; };
constexpr int kThreads = 100;
// How many times one thread's rate each usable CPU may seem to move: a
// slow spell of the one-thread point stays within it, a timed interval
// that missed the passes does not.
constexpr double kRoom = 10;

// 100 threads placed on CPUs 0-99: each is released, runs its passes and
// reports where it ran, and the interval holds only the passes: were the
// end read before the last thread ended, 100 threads time-sharing this
// machine's CPUs would seem to move hundreds of times what one thread
// does. The bound leaves room for a neighbour that slowed the one thread.
TEST(ManyThreads, AreReleasedTogetherAndAllTimed) {
  const size_t usable = UsableCpus().size();
  ASSERT_GT(usable, 0u);
  std::vector<int> cpus;
  for (int k = 0; k < kThreads; ++k) cpus.push_back(k);
  Scaling s;
  std::string error;
  ASSERT_TRUE(MeasureScaling({{"spread", cpus}}, {1, kThreads}, 1 * kMiB, 0, 4.0, kNever, nullptr, &s, &error))
      << error;
  const std::map<int, double> best = BestByThreads(s, "spread");
  ASSERT_EQ(best.count(kThreads), 1u);
  for (const ScalingPoint& p : s.points) {
    if (p.threads != kThreads) continue;
    EXPECT_EQ(p.cpus, cpus);
    ASSERT_EQ(p.ran_on.size(), 2u * kThreads);
    for (int k = 0; k < kThreads; ++k) {
      EXPECT_EQ(p.ran_on[2 * k], k);
      EXPECT_EQ(p.ran_on[2 * k + 1], k);
    }
    EXPECT_FALSE(p.moved);
  }
  EXPECT_LT(best.at(kThreads), best.at(1) * kRoom * usable);
}

// A CPU the thread could not be pinned to, and so is not told it runs on,
// never marks the point as moved.
TEST(UnknownCpu, NeverMarksAPointMoved) {
  Scaling s;
  std::string error;
  ASSERT_TRUE(MeasureScaling({{"spread", {300}}}, {1}, 1 * kMiB, 0, 2.0, kNever, nullptr, &s, &error))
      << error;
  EXPECT_FALSE(s.pinned);
  ASSERT_FALSE(s.points.empty());
  for (const ScalingPoint& p : s.points) {
    EXPECT_EQ(p.ran_on, (std::vector<int>{-1, -1}));
    EXPECT_FALSE(p.moved);
  }
}

// Each point is the fastest of its repetitions: with one repetition slowed
// by the clock in each of three rounds, the second, the third and the
// first, every round's point is as fast as an unslowed repetition.
TEST(ScriptedClock, APointIsItsFastestRepetition) {
  ASSERT_EQ(kScalingRepetitions, 3);
  // The readings of a sweep of one count: the start, then per round its
  // start, a start and an end per repetition, and its end.
  const int kRound = 2 + 2 * kScalingRepetitions;
  const int round0 = 2, round1 = round0 + kRound, round2 = round1 + kRound;
  ScriptClock({round0 + 4, round1 + 6, round2 + 2});
  Scaling s;
  std::string error;
  const bool measured =
      MeasureScaling({{"spread", {0}}}, {1}, 1 * kMiB, 0, 60.0, kNever, nullptr, &s, &error);
  RealClock();
  ASSERT_TRUE(measured) << error;
  // 1 MiB a pass, read and written, as often as fills a repetition's bytes.
  const double moved = 2.0 * kMiB;
  const double passes = std::ceil(static_cast<double>(kScalingRepetitionBytes) / moved);
  const double fastest = passes * moved / kClockStep / 1e9;
  ASSERT_GE(s.points.size(), 3u);
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_NEAR(s.points[k].gbps, fastest, fastest * 1e-6) << "round " << s.points[k].round;
  }
}

// The budget by the double's clock, whatever the machine's load: the first
// round is always made whole, and a later one only where the round before
// it says it fits in what is left.
struct BudgetCase {
  const char* name;
  double budget_seconds;
  std::set<int> slow;  // readings of the clock that each take a second
  int rounds;          // rounds complete
};
// The readings: the start, then per round its start, a start and an end
// per repetition of each of its two points, and its end.
constexpr int kFirstRoundReadings = 2 + 2 * 2 * 3;
const BudgetCase kBudgetCases[] = {
    {"RoomForEveryRound", 60.0, {}, kScalingRounds},
    {"SlowFirstRoundIsMadeWholeAndAlone", 0.5, {4}, 1},
    {"SlowSecondRoundLeavesNoRoomForAThird", 1.5, {kFirstRoundReadings + 4}, 2},
};

class Budget : public testing::TestWithParam<BudgetCase> {};

TEST_P(Budget, RoundsAreStartedOnlyWhereTheyFit) {
  ASSERT_EQ(kScalingRepetitions, 3);
  ScriptClock(GetParam().slow);
  Scaling s;
  std::string error;
  const bool measured = MeasureScaling({{"spread", {0, 1}}}, {1, 2}, 1 * kMiB, 0,
                                       GetParam().budget_seconds, kNever, nullptr, &s, &error);
  RealClock();
  ASSERT_TRUE(measured) << error;
  EXPECT_EQ(s.rounds, GetParam().rounds);
  EXPECT_EQ(s.points.size(), 2u * GetParam().rounds) << "each round whole, both counts";
}

INSTANTIATE_TEST_SUITE_P(ScriptedClock, Budget, testing::ValuesIn(kBudgetCases),
                         [](const testing::TestParamInfo<BudgetCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace

namespace {

// Rounds to decide, by the double's clock: past the rounds asked, the
// first placement makes more while its answer is open, until it is clear,
// the budget ends or the most rounds are made, and says which ended them.
struct DecideCase {
  const char* name;
  double budget_seconds;
  int open_rounds;      // the answer is open until this many rounds are complete
  RoundsEnded ended;
  int least_more, most_more;  // rounds made past those asked
};
const DecideCase kDecideCases[] = {
    {"ClearAtOnce", 60.0, 0, RoundsEnded::kAsked, 0, 0},
    {"ClearAfterTwoMore", 60.0, kScalingRounds + 2, RoundsEnded::kClear, 2, 2},
    {"OpenToTheMostRounds", 60.0, 1000, RoundsEnded::kMostRounds,
     kMostScalingRounds - kScalingRounds, kMostScalingRounds - kScalingRounds},
    // A round of two points takes some 14 readings of 1 ms, and the first
    // placement has half the budget: it holds a round or two past those
    // asked.
    {"OpenWhenTheBudgetEnds", 0.2, 1000, RoundsEnded::kBudget, 1, 3},
};

class Decide : public testing::TestWithParam<DecideCase> {};

TEST_P(Decide, MoreRoundsWhileTheAnswerIsOpen) {
  const DecideCase& c = GetParam();
  ScriptClock({});
  Scaling s;
  std::string error;
  SweepAsks asks;
  int asked = 0;
  asks.open = [&](const Scaling& so_far) {
    ++asked;
    // Complete rounds so far: every count of the round measured.
    return static_cast<int>(so_far.points.size() / so_far.counts.size()) < c.open_rounds;
  };
  const bool measured = MeasureScaling({{"spread", {0, 1}}, {"compact", {0, 0}}}, {1, 2},
                                       1 * kMiB, 0, c.budget_seconds, kNever, nullptr, &s, &error,
                                       asks);
  RealClock();
  ASSERT_TRUE(measured) << error;
  EXPECT_EQ(s.ended, c.ended);
  EXPECT_GE(s.rounds_to_decide, c.least_more);
  EXPECT_LE(s.rounds_to_decide, c.most_more);
  EXPECT_GE(asked, 1) << "asked once the rounds asked were made";
  // Only the first placement makes rounds to decide; each round is whole.
  int first = 0, second = 0;
  for (const ScalingPoint& p : s.points) (p.placement == "spread" ? first : second)++;
  EXPECT_EQ(first, 2 * (kScalingRounds + s.rounds_to_decide));
  EXPECT_LE(second, 2 * kScalingRounds);
}

INSTANTIATE_TEST_SUITE_P(ScriptedClock, Decide, testing::ValuesIn(kDecideCases),
                         [](const testing::TestParamInfo<DecideCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace

namespace {

// Latency's rounds under load to decide, by the double's clock: past the
// three asked, more while the answer is open, up to three times as many,
// and what ended them said.
struct LoadedDecideCase {
  const char* name;
  int open_rounds;  // open until this many rounds under load are made
  RoundsEnded ended;
  int more;
};
const LoadedDecideCase kLoadedDecideCases[] = {
    {"ClearAtOnce", 0, RoundsEnded::kAsked, 0},
    {"ClearAfterTwoMore", 5, RoundsEnded::kClear, 2},
    {"OpenToTheMostRounds", 1000, RoundsEnded::kMostRounds, 6},
};

class LoadedDecide : public testing::TestWithParam<LoadedDecideCase> {};

TEST_P(LoadedDecide, MoreRoundsUnderLoadWhileTheAnswerIsOpen) {
  const LoadedDecideCase& c = GetParam();
  LatencyPlan plan;
  plan.sizes = {32 << 10, 1 * kMiB};
  plan.chase_cpu = 0;
  plan.load_cpus = {1};
  plan.chains = {1};
  plan.throttles = {0, 1};
  plan.budget_seconds = 1e6;
  int asked = 0;
  const auto open = [&](const Latency& so_far) {
    ++asked;
    return so_far.loaded_rounds < c.open_rounds;
  };
  ScriptClock({});
  Latency latency;
  std::string error;
  const bool measured = MeasureLatency(plan, kNever, &latency, &error, open);
  RealClock();
  ASSERT_TRUE(measured) << error;
  EXPECT_EQ(latency.ended, c.ended);
  EXPECT_EQ(latency.rounds_to_decide, c.more);
  EXPECT_EQ(latency.loaded_rounds, 3 + c.more);
  EXPECT_GE(asked, 1);
  ASSERT_EQ(latency.loaded.size(), 2u);
  // A figure's range holds its median, and never widens past the rounds'.
  for (const LoadedLatency& l : latency.loaded) {
    EXPECT_LE(l.latency.ns_low, l.latency.ns);
    EXPECT_GE(l.latency.ns_high, l.latency.ns);
  }
}

INSTANTIATE_TEST_SUITE_P(ScriptedClock, LoadedDecide, testing::ValuesIn(kLoadedDecideCases),
                         [](const testing::TestParamInfo<LoadedDecideCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
