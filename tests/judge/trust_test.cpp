// Whether the figures can be trusted: levels that memory cannot give, a
// machine busy with other work, and sets measured under different shares.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "judge/judge.h"
#include "judge/rules.h"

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
  FailedLevelsCheck failed;
  int fewer = 0, more = 0;               // the thread counts held against each other
  double fewer_gbps = 0, more_gbps = 0;  // their levels
};

const CheckCase kChecks[] = {
    {"a_quiet_machine", {L(1, 52, 20), L(2, 100, 30)}, FailedLevelsCheck::kPassed},
    {"memory_level_shared_by_more_threads_stays", {L(1, 52, 20), L(2, 100, 19)},
     FailedLevelsCheck::kPassed},
    {"memory_level_lower_within_the_band", {L(1, 52, 20), L(2, 100, 17.5)}, FailedLevelsCheck::kPassed},
    // The busy Intel guest: one thread's memory level above two threads'.
    {"memory_level_fell_with_more_threads", {L(1, 110, 43.9), L(2, 150, 22.3)},
     FailedLevelsCheck::kMemoryFell, 1, 2, 43.9, 22.3},
    {"fell_between_far_counts", {L(1, 60, 20), L(2, 110, 30), L(8, 300, 16)},
     FailedLevelsCheck::kMemoryFell, 1, 8, 20, 16},
    {"unconfirmed_memory_levels_are_not_held_against_each_other",
     {L(1, 110, 43.9, false), L(2, 150, 22.3)}, FailedLevelsCheck::kPassed},
    {"cache_level_fell_with_more_threads", {L(1, 52.3, 20), L(2, 35.6, 22)},
     FailedLevelsCheck::kCacheFell, 1, 2, 52.3, 35.6},
    {"no_cache_level_is_not_checked", {L(1, 0, 20), L(2, 35.6, 22)}, FailedLevelsCheck::kPassed},
    // Cache and memory levels only 1.19 x apart: the one count, cache and memory.
    {"cache_and_memory_only_1_19x_apart", {L(1, 52.3, 43.9)}, FailedLevelsCheck::kLevelsClose, 1, 1,
     52.3, 43.9},
    {"cache_1_4x_memory_is_clear", {L(1, 56, 40)}, FailedLevelsCheck::kPassed},
    {"more_threads_are_checked_before_the_gap", {L(1, 52.3, 43.9), L(2, 100, 22.3)},
     FailedLevelsCheck::kMemoryFell, 1, 2, 43.9, 22.3},
};

class LevelsChecks : public ::testing::TestWithParam<CheckCase> {};

TEST_P(LevelsChecks, NameTheFirstThatFails) {
  const CheckCase& c = GetParam();
  const LevelsCheck check = CheckLevels(c.levels);
  EXPECT_EQ(check.failed, c.failed);
  if (c.failed == FailedLevelsCheck::kPassed) return;
  EXPECT_EQ(check.fewer, c.fewer);
  EXPECT_EQ(check.more, c.more);
  EXPECT_DOUBLE_EQ(check.fewer_gbps, c.fewer_gbps);
  EXPECT_DOUBLE_EQ(check.more_gbps, c.more_gbps);
  EXPECT_GT(check.limit, 0);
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
    EXPECT_EQ(v.why, VerdictWhy::kCurveDisturbed);
    EXPECT_EQ(v.check.failed, FailedLevelsCheck::kMemoryFell);
    EXPECT_EQ(v.check.more, 2);
  }
  // The same levels, undisturbed, give verdicts.
  const std::vector<Verdict> quiet =
      JudgeTrials(machine, hierarchy, {L(1, 110, 43.9), L(2, 150, 45)}, rows);
  EXPECT_EQ(quiet[0].timed, Timed::kMemory);
}

// ---- runs made while something outside used the memory ----

struct ProbeCase {
  const char* name;
  std::vector<double> probes;  // each run's, GB/s; 0: not probed
  bool judged;
  std::vector<size_t> disturbed;
};

// n probes alternating about level by +-wobble.
std::vector<double> Around(double level, double wobble, int n) {
  std::vector<double> probes;
  for (int k = 0; k < n; ++k) probes.push_back(level + (k % 2 == 0 ? wobble : -wobble));
  return probes;
}

std::vector<double> Joined(std::vector<double> a, const std::vector<double>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const ProbeCase kProbes[] = {
    {"four_probes_tell_no_level", {20, 20, 5, 20}, false, {}},
    {"a_quiet_machine", Around(20, 0.4, 20), true, {}},
    {"one_run_with_a_neighbour", Joined(Around(20, 0.2, 9), Joined({14}, Around(20, 0.2, 10))),
     true, {9}},
    // A neighbour for half the runs: the upper quartile stays at rest, so
    // the median between the two levels does not hide them.
    {"a_neighbour_for_half_the_runs", Joined(Around(20, 0.3, 10), Around(14, 0.3, 10)), true,
     {10, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
    // 7 % below, with the others within 0.1: beyond three spreads, within
    // the floor of a tenth.
    {"a_small_drop_is_within_the_floor", Joined(Around(20, 0.05, 9), {18.6}), true, {}},
    // Quiet probes from 16 to 24 GB/s: 15 lies within three of their
    // spreads; 8 does not.
    {"a_noisy_machine_needs_a_larger_drop",
     Joined({16, 17, 18, 19, 20, 21, 22, 23, 24}, {15, 8}), true, {10}},
    // A neighbour that comes and goes every other run.
    {"a_neighbour_every_other_run", Around(17, 3, 8), true, {1, 3, 5, 7}},
    // The probes of a 2-CPU guest with a streaming loop on the other CPU
    // for a random half of 20 runs (neighbour_bench): 41-52 GB/s quiet,
    // 19-34 with the loop, but for its last run, whose probe it missed.
    {"a_real_neighbour",
     {49.52, 47.39, 48.53, 24.74, 24.45, 51.93, 26.96, 27.96, 51.34, 26.48, 46.90, 24.85, 41.44,
      51.18, 24.96, 34.26, 50.46, 19.08, 47.11, 50.20},
     true, {3, 4, 6, 7, 9, 11, 14, 15, 17}},
    // A 15-vCPU guest with streaming loops on 3 other vCPUs for a random
    // half of 20 runs: quiet 35-41 GB/s, 23-29 with them. The upper half is
    // every quiet probe here, and its spread read as the upper half's of a
    // quiet machine put the limit at 24.9 GB/s: two of ten were found. Taken
    // whole, the quiet probes part from the ten.
    {"a_neighbour_on_a_fifth_of_the_cpus",
     {27.08, 26.83, 38.32, 35.03, 25.67, 40.15, 36.99, 41.08, 27.05, 27.84, 40.24, 27.86, 28.97,
      39.69, 28.57, 40.74, 22.84, 23.41, 34.91, 34.93},
     true, {0, 1, 4, 8, 9, 11, 12, 14, 16, 17}},
    // Half the runs 7 % lower: two groups, but within the floor of a tenth.
    {"two_groups_within_the_floor", Joined(Around(20, 0.3, 10), Around(18.6, 0.3, 10)), true, {}},
    {"unprobed_runs_are_neither", Joined({0, 0}, Joined(Around(20, 0.2, 6), {10})), true, {8}},
};

TEST(DisturbedRuns, FallClearlyBelowTheProbesAtRest) {
  for (const ProbeCase& c : kProbes) {
    std::vector<::Run> runs;
    for (double p : c.probes) {
      ::Run run{};
      run.ms = {100};
      run.end = RunEnd::kInterrupted;
      run.probe_gbps = p;
      runs.push_back(run);
    }
    const DisturbedRuns d = FindDisturbed(runs);
    EXPECT_EQ(d.judged, c.judged) << c.name;
    EXPECT_EQ(d.runs, c.disturbed) << c.name;
    EXPECT_EQ(Undisturbed(runs, d).size(), runs.size() - c.disturbed.size()) << c.name;
  }
}

// The report leaves a disturbed run out of its figures, and says so.
TEST(DisturbedRuns, AreLeftOutOfTheFigures) {
  std::vector<::Run> runs;
  for (int k = 0; k < 6; ++k) {
    ::Run run{};
    run.ms = {k == 2 ? 50 : 100};  // the disturbed run would be the best
    run.end = RunEnd::kInterrupted;
    run.probe_gbps = k == 2 ? 5 : 20;
    runs.push_back(run);
  }
  const RunsReport report = JudgeRuns(Machine(), Measured(), runs);
  ASSERT_EQ(report.rows.size(), 1u);
  EXPECT_EQ(report.rows[0].runs, 5);
  EXPECT_EQ(report.rows[0].best_ms, 100);
  EXPECT_EQ(report.disturbed.runs, std::vector<size_t>{2});
}

// ---- rounds of the thread sweep made while something outside used the memory ----

// One round of a placement: its probe and its points' GB/s at 1, 2, 4 threads
// (0: that count not measured in the round).
struct SweepRoundIn {
  const char* placement;
  double probe;
  std::vector<double> gbps;
};
Scaling Sweep(const std::vector<SweepRoundIn>& rounds) {
  Scaling s;
  s.counts = {1, 2, 4};
  std::map<std::string, int> next;
  for (const SweepRoundIn& r : rounds) {
    if (next.count(r.placement) == 0) s.placements.push_back(r.placement);
    const int round = next[r.placement]++;
    for (size_t k = 0; k < r.gbps.size(); ++k) {
      if (r.gbps[k] <= 0) continue;
      ScalingPoint p;
      p.threads = 1 << k;
      p.placement = r.placement;
      p.round = round;
      p.gbps = r.gbps[k];
      p.probe_gbps = r.probe;
      s.points.push_back(p);
    }
  }
  s.rounds = 5;
  return s;
}

struct RoundsCase {
  const char* name;
  std::vector<SweepRoundIn> rounds;
  std::vector<std::string> disturbed;  // "spread 3": placement and round from 1
  std::map<int, double> spread_best, spread_median;
};
// A quiet round: 20 GB/s at one thread, 36 at two, 40 at four.
const std::vector<double> kQuiet = {20, 36, 40};
const std::vector<double> kSlowed = {12, 22, 24};
const RoundsCase kRounds[] = {
    {"not_probed",
     {{"spread", 0, kQuiet}, {"spread", 0, kQuiet}, {"spread", 0, kSlowed}, {"spread", 0, kQuiet},
      {"spread", 0, kQuiet}},
     {},
     {{1, 20}, {2, 36}, {4, 40}},
     {{1, 20}, {2, 36}, {4, 40}}},
    {"four_rounds_tell_no_level",
     {{"spread", 20, kQuiet}, {"spread", 20, kSlowed}, {"spread", 9, kSlowed},
      {"spread", 20, kQuiet}},
     {},
     {{1, 20}, {2, 36}, {4, 40}},
     {{1, 16}, {2, 29}, {4, 32}}},
    // Three slowed rounds of six would pull the median down between the
    // two levels: left out, the median is the quiet rounds'.
    {"slowed_rounds_leave_the_median",
     {{"spread", 20.1, kQuiet}, {"spread", 11, kSlowed}, {"spread", 19.9, {21, 37, 41}},
      {"spread", 10, kSlowed}, {"spread", 20, kQuiet}, {"spread", 12, kSlowed}},
     {"spread 2", "spread 4", "spread 6"},
     {{1, 21}, {2, 37}, {4, 41}},
     {{1, 20}, {2, 36}, {4, 40}}},
    // A slowed round can still hold a lucky point: it is not the best.
    {"a_lucky_point_in_a_slowed_round_is_not_the_best",
     {{"spread", 20.1, kQuiet}, {"spread", 19.9, kQuiet}, {"spread", 20, kQuiet},
      {"spread", 20, kQuiet}, {"spread", 11, {12, 22, 55}}},
     {"spread 5"},
     {{1, 20}, {2, 36}, {4, 40}},
     {{1, 20}, {2, 36}, {4, 40}}},
    // Placements are judged over one level at rest, each round its own.
    {"placements_apart",
     {{"spread", 20.1, kQuiet}, {"spread", 19.9, kQuiet}, {"spread", 20, kQuiet},
      {"compact", 9, kSlowed}, {"compact", 20, kSlowed}, {"compact", 20.2, kSlowed}},
     {"compact 1"},
     {{1, 20}, {2, 36}, {4, 40}},
     {{1, 20}, {2, 36}, {4, 40}}},
    // Four threads measured only in the disturbed round (the budget ended
    // the others early): that figure stays, rather than none.
    {"a_count_only_a_disturbed_round_measured_stays",
     {{"spread", 12, {12, 22, 24}}, {"spread", 20.1, {20, 36, 0}}, {"spread", 19.9, {20, 36, 0}},
      {"spread", 20, {20, 36, 0}}, {"spread", 20, {20, 36, 0}}},
     {"spread 1"},
     {{1, 20}, {2, 36}, {4, 24}},
     {{1, 20}, {2, 36}, {4, 24}}},
};

TEST(DisturbedRounds, AreLeftOutOfBestMedianAndSaturation) {
  for (const RoundsCase& c : kRounds) {
    const Scaling s = Sweep(c.rounds);
    const DisturbedRounds d = FindDisturbedRounds(s);
    std::vector<std::string> found;
    for (size_t i : d.judged.runs) {
      found.push_back(d.rounds[i].placement + " " + std::to_string(d.rounds[i].round + 1));
    }
    EXPECT_EQ(found, c.disturbed) << c.name;
    EXPECT_EQ(BestByThreads(s, "spread"), c.spread_best) << c.name;
    EXPECT_EQ(JudgeScaling(s).median["spread"], c.spread_median) << c.name;
    for (const ScalingPoint& p : s.points) {
      const bool left_out = std::find(found.begin(), found.end(),
                                      p.placement + " " + std::to_string(p.round + 1)) !=
                            found.end();
      EXPECT_EQ(InDisturbedRound(d, p), left_out) << c.name;
    }
    // The saturation's rounds are the quiet ones.
    const std::vector<Saturation> saturations = FindSaturation(s);
    ASSERT_FALSE(saturations.empty()) << c.name;
    int spread_disturbed = 0;
    for (const std::string& f : found) spread_disturbed += f.rfind("spread", 0) == 0;
    int spread_rounds = 0;
    for (const SweepRoundIn& r : c.rounds) spread_rounds += std::string(r.placement) == "spread";
    if (std::string(c.name) != "a_count_only_a_disturbed_round_measured_stays") {
      EXPECT_EQ(saturations[0].rounds, spread_rounds - spread_disturbed) << c.name;
    }
  }
}

TEST(DisturbedRounds, AreFoundWithTheirProbe) {
  const DisturbedRounds d = FindDisturbedRounds(Sweep(
      {{"spread", 20.1, kQuiet}, {"spread", 19.9, kQuiet}, {"spread", 11.4, kSlowed},
       {"spread", 20, kQuiet}, {"spread", 20, kQuiet}}));
  ASSERT_EQ(d.judged.runs, std::vector<size_t>{2});
  EXPECT_EQ(d.rounds[2].placement, "spread");
  EXPECT_EQ(d.rounds[2].round, 2);
  EXPECT_DOUBLE_EQ(d.judged.run_gbps[0], 11.4);
  EXPECT_DOUBLE_EQ(d.judged.rest_gbps, 20);
  EXPECT_EQ(d.judged.probed, 5);
  EXPECT_NEAR(d.judged.limit_gbps, 18, 0.05);
}

// ---- a machine busy with other work ----

struct BusyCase {
  const char* name;
  double runs, caches, sweep, latency;  // other processes' share during each; -1: not told
  bool busy;
  double share;  // the largest told
};

const BusyCase kBusy[] = {
    {"nothing_told", -1, -1, -1, -1, false, -1},
    {"quiet_runs", 0.02, -1, -1, -1, false, 0.02},
    {"at_the_busy_share_is_quiet", 0.10, -1, -1, -1, false, 0.10},
    {"busy_runs", 0.63, -1, -1, -1, true, 0.63},
    {"busy_while_the_caches_were_measured", 0.01, 0.5, -1, -1, true, 0.5},
    {"the_largest_share_is_told", 0.2, 0.3, 0.77, 0.4, true, 0.77},
    {"busy_while_latency_was_measured", -1, -1, -1, 0.5, true, 0.5},
    {"just_above_the_share", 0.1004, -1, -1, -1, true, 0.1004},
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
  EXPECT_DOUBLE_EQ(busy.share, c.share);
  EXPECT_GT(busy.threshold, 0);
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
