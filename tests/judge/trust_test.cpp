// Whether the figures can be trusted: levels that memory cannot give, a
// machine busy with other work, and sets measured under different shares.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "judge/judge.h"
#include "judge/report.h"
#include "judge/rules.h"
#include "judge/trust.h"

namespace {

constexpr long long kMiB = 1 << 20;

// One thread count's levels: cache and memory in GB/s (0: no cache level),
// and whether the memory level was confirmed.
Levels L(int threads, double cache, double memory, bool confirmed = true) {
  Levels l;
  l.threads = threads;
  l.cache_gbps = cache;
  l.memory_gbps = memory;
  l.confirmed = confirmed;
  l.knee_bytes = cache > 0 ? 32 * kMiB : 0;
  l.past_knee_bytes = 45 * kMiB;
  l.memory_from_bytes = 64 * kMiB;
  l.largest_bytes = 512 * kMiB;
  return l;
}

// ---- the levels against what memory allows ----

struct CheckCase {
  const char* name;
  std::vector<Levels> levels;
  LevelCheck failed;
  const char* words;  // the start of what the note says; "" when passed
};

const CheckCase kChecks[] = {
    {"a_quiet_machine", {L(1, 52, 20), L(2, 100, 30)}, LevelCheck::kPassed, ""},
    {"memory_level_shared_by_more_threads_stays", {L(1, 52, 20), L(2, 100, 19)},
     LevelCheck::kPassed, ""},
    {"memory_level_lower_within_the_band", {L(1, 52, 20), L(2, 100, 17.5)}, LevelCheck::kPassed,
     ""},
    // The busy Intel guest: one thread's memory level above two threads'.
    {"memory_level_fell_with_more_threads", {L(1, 110, 43.9), L(2, 150, 22.3)},
     LevelCheck::kMemoryFell,
     "the memory level at 2 threads (22.3 GB/s) lies below 1 thread's (43.9 GB/s) by more "
     "than 15 %"},
    {"fell_between_far_counts", {L(1, 60, 20), L(2, 110, 30), L(8, 300, 16)},
     LevelCheck::kMemoryFell, "the memory level at 8 threads (16.0 GB/s) lies below 1 thread's"},
    {"unconfirmed_memory_levels_are_not_held_against_each_other",
     {L(1, 110, 43.9, false), L(2, 150, 22.3)}, LevelCheck::kPassed, ""},
    {"cache_level_fell_with_more_threads", {L(1, 52.3, 20), L(2, 35.6, 22)},
     LevelCheck::kCacheFell,
     "the cache level at 2 threads (35.6 GB/s) lies below 1 thread's (52.3 GB/s)"},
    {"no_cache_level_is_not_checked", {L(1, 0, 20), L(2, 35.6, 22)}, LevelCheck::kPassed, ""},
    {"cache_and_memory_only_1_19x_apart", {L(1, 52.3, 43.9)}, LevelCheck::kLevelsClose,
     "the cache level at 1 thread (52.3 GB/s) is only 1.19 x the memory level (43.9 GB/s)"},
    {"cache_1_4x_memory_is_clear", {L(1, 56, 40)}, LevelCheck::kPassed, ""},
    {"more_threads_are_checked_before_the_gap", {L(1, 52.3, 43.9), L(2, 100, 22.3)},
     LevelCheck::kMemoryFell, "the memory level"},
};

class LevelsChecks : public ::testing::TestWithParam<CheckCase> {};

TEST_P(LevelsChecks, NameTheFirstThatFails) {
  const CheckCase& c = GetParam();
  const LevelsCheck check = CheckLevels(c.levels);
  EXPECT_EQ(check.failed, c.failed);
  const std::string words = LevelsCheckWords(check);
  if (c.failed == LevelCheck::kPassed) {
    EXPECT_EQ(words, "");
  } else {
    EXPECT_EQ(words.rfind(c.words, 0), 0u) << words;
  }
}

INSTANTIATE_TEST_SUITE_P(Curves, LevelsChecks, ::testing::ValuesIn(kChecks),
                         [](const auto& info) { return std::string(info.param.name); });

// A disturbed curve gives no verdict: every trial is unknown, with the check
// that failed as its reason, and the headline names no measured cause.
TEST(DisturbedCurve, LeavesEveryTrialUnknown) {
  Machine machine;
  machine.cpus = 2;
  Hierarchy hierarchy;
  hierarchy.points = {{1, 64 * kMiB, 43.9, false}};
  std::vector<Row> rows(2);
  rows[0].n = 1;
  rows[0].gbps_best = 43.0;
  rows[0].best_resolved = true;
  rows[1].n = 2;
  rows[1].gbps_best = 44.0;
  rows[1].best_resolved = true;
  const std::vector<Verdict> verdicts =
      JudgeTrials(machine, hierarchy, {L(1, 110, 43.9), L(2, 150, 22.3)}, rows);
  ASSERT_EQ(verdicts.size(), 2u);
  for (const Verdict& v : verdicts) {
    EXPECT_EQ(v.timed, Timed::kUnknown);
    EXPECT_EQ(v.reason.rfind("the measured curve was disturbed: the memory level at 2 threads", 0),
              0u)
        << v.reason;
  }
  // The same levels, undisturbed, give verdicts.
  const std::vector<Verdict> quiet =
      JudgeTrials(machine, hierarchy, {L(1, 110, 43.9), L(2, 150, 45)}, rows);
  EXPECT_EQ(quiet[0].timed, Timed::kMemory) << quiet[0].reason;
}

// ---- a machine busy with other work ----

struct BusyCase {
  const char* name;
  double runs, caches, sweep, latency;  // other processes' share during each; -1: not told
  bool busy;
  const char* words;
};

const BusyCase kBusy[] = {
    {"nothing_told", -1, -1, -1, -1, false, ""},
    {"quiet_runs", 0.02, -1, -1, -1, false, ""},
    {"at_the_busy_share_is_quiet", 0.10, -1, -1, -1, false, ""},
    {"busy_runs", 0.63, -1, -1, -1, true,
     "measured while other work took 63.0 % of the CPU time: these figures are lower bounds"},
    {"busy_while_the_caches_were_measured", 0.01, 0.5, -1, -1, true,
     "measured while other work took 50.0 % of the CPU time"},
    {"the_largest_share_is_told", 0.2, 0.3, 0.77, 0.4, true,
     "measured while other work took 77.0 % of the CPU time"},
    {"busy_while_latency_was_measured", -1, -1, -1, 0.5, true,
     "measured while other work took 50.0 %"},
    {"just_above_the_share", 0.1004, -1, -1, -1, true, "measured while other work took 10.04 %"},
};

class BusyFirstCases : public ::testing::TestWithParam<BusyCase> {};

TEST_P(BusyFirstCases, SayTheLargestShareFirst) {
  const BusyCase& c = GetParam();
  Machine machine;
  machine.other_share = c.runs;
  Measured measured;
  measured.hierarchy.other_share = c.caches;
  measured.scaling.other_share = c.sweep;
  measured.latency.other_share = c.latency;
  const BusyFirst busy = FindBusyFirst(machine, measured);
  EXPECT_EQ(busy.busy, c.busy);
  const std::string words = BusyFirstWords(busy);
  if (!c.busy) {
    EXPECT_EQ(words, "");
  } else {
    EXPECT_EQ(words.rfind(c.words, 0), 0u) << words;
  }
}

INSTANTIATE_TEST_SUITE_P(Shares, BusyFirstCases, ::testing::ValuesIn(kBusy),
                         [](const auto& info) { return std::string(info.param.name); });

struct DifferCase {
  const char* name;
  std::vector<double> shares;  // each set's; -1: not told
  bool differ;
};

const DifferCase kDiffer[] = {
    {"both_quiet", {0.01, 0.08}, false},
    {"one_busy_one_quiet", {0.63, 0.02}, true},
    {"the_busy_one_second", {0.02, 0.63}, true},
    {"both_alike_busy", {0.55, 0.60}, false},
    {"both_busy_far_apart", {0.2, 0.7}, true},
    {"busy_against_not_told", {0.5, -1}, true},
    {"neither_told", {-1, -1}, false},
    {"one_set", {0.9}, false},
    {"three_sets_one_busy", {0.01, 0.02, 0.4}, true},
};

class BusyShares : public ::testing::TestWithParam<DifferCase> {};

TEST_P(BusyShares, DifferWhereOneSetWasBusyAndAnotherFarLessSo) {
  std::vector<BusyFirst> sets;
  for (double share : GetParam().shares) {
    Machine machine;
    machine.other_share = share;
    sets.push_back(FindBusyFirst(machine, Measured()));
  }
  EXPECT_EQ(BusySharesDiffer(sets), GetParam().differ);
}

INSTANTIATE_TEST_SUITE_P(Sets, BusyShares, ::testing::ValuesIn(kDiffer),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
