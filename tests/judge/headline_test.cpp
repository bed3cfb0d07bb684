// Where aggregate bandwidth stops growing and its likely cause, as the
// typed finding the headline's words are made from.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "judge/judge.h"
#include "judge/rules.h"

namespace {

constexpr long long kMiB = 1LL << 20;

struct HeadlineCase {
  const char* name;
  std::vector<Millis> ms;           // one run, trial 1 first
  int cpus;                         // logical CPUs the workers could use; 0: unknown
  long long cache_bytes;            // the reported last-level cache, shared by all; 0: unknown
  std::vector<Timed> measured;      // verdicts by a measured curve; empty: none measured
  Growth growth;
  int stop_n;                       // kStops
  std::vector<Cause> causes;
};

// Times of 100 ms for one worker: N workers at t ms move N/t of its rate.
const HeadlineCase kHeadlineCases[] = {
    // 2 CPUs: bandwidth stops at N = 2, where the workers begin to share
    // them; memory would explain it too, and is not named beside it.
    {"SharedCpusComeFirst", {100, 105, 170, 253, 348, 455, 539, 621}, 2, 8 * kMiB, {},
     Growth::kStops, 2, {Cause::kSharedCpus}},
    // 8 CPUs and a small cache: 2 x 40 MiB lie past 4 x 8 MiB.
    {"MemoryByTheReportedCache", {100, 105, 170, 253, 348, 455, 539, 621}, 8, 8 * kMiB, {},
     Growth::kStops, 2, {Cause::kMemoryReported}},
    // A cache of 1 GiB holds the arrays of N = 2.
    {"CacheByTheReportedCache", {100, 105, 170, 253, 348, 455, 539, 621}, 8, 1024 * kMiB, {},
     Growth::kStops, 2, {Cause::kCacheReported}},
    // No cache told and CPUs enough: no cause can be named.
    {"NoCauseKnown", {100, 105, 170, 253, 348, 455, 539, 621}, 8, 0, {}, Growth::kStops, 2, {}},
    // The measured verdict of the stopping trial decides.
    {"CacheByTheMeasuredCurve", {100, 105, 170, 253, 348, 455, 539, 621}, 8, 8 * kMiB,
     {Timed::kCache, Timed::kCache, Timed::kMemory, Timed::kMemory, Timed::kMemory,
      Timed::kMemory, Timed::kMemory, Timed::kMemory},
     Growth::kStops, 2, {Cause::kCacheMeasured}},
    {"MemoryByTheMeasuredCurve", {100, 105, 170, 253, 348, 455, 539, 621}, 8, 8 * kMiB,
     {Timed::kMemory, Timed::kMemory, Timed::kMemory, Timed::kMemory, Timed::kMemory,
      Timed::kMemory, Timed::kMemory, Timed::kMemory},
     Growth::kStops, 2, {Cause::kMemoryMeasured}},
    // Shared CPUs and a measured cache: both named, the CPUs first.
    {"SharedCpusAndTheMeasuredCache", {100, 105, 170, 253, 348, 455, 539, 621}, 2, 8 * kMiB,
     {Timed::kCache, Timed::kCache, Timed::kMemory, Timed::kMemory, Timed::kMemory,
      Timed::kMemory, Timed::kMemory, Timed::kMemory},
     Growth::kStops, 2, {Cause::kSharedCpus, Cause::kCacheMeasured}},
    // Every trial as fast as one worker's: the highest is the last.
    {"StillGrew", {100, 100, 100, 100, 100, 100, 100, 100}, 8, 8 * kMiB, {},
     Growth::kStillGrew, 0, {}},
    // N workers take N times as long: no more data moved than by one.
    {"Flat", {100, 200, 300, 400, 500, 600, 700, 800}, 8, 8 * kMiB, {}, Growth::kFlat, 0, {}},
    // Trials shorter than the clock tells: no bandwidth at all.
    {"NoFigure", {0, 0, 0, 0, 0, 0, 0, 0}, 8, 8 * kMiB, {}, Growth::kNoFigure, 0, {}},
};

void PrintTo(const HeadlineCase& c, std::ostream* os) { *os << c.name; }

class HeadlineFinding : public ::testing::TestWithParam<HeadlineCase> {};

TEST_P(HeadlineFinding, NamesWhereBandwidthStopsAndWhy) {
  const HeadlineCase& c = GetParam();
  Machine machine;
  machine.cpus = c.cpus;
  if (c.cache_bytes > 0) machine.caches = {{3, "Unified", c.cache_bytes, c.cpus}};
  Hierarchy hierarchy;
  if (!c.measured.empty()) hierarchy.points = {{1, 1 * kMiB, 100, false, false}};
  const std::vector<Row> rows =
      Summarize({::Run{"t", 1, c.ms, RunEnd::kComplete, 0, {}, Failure::kNone, ""}});
  std::vector<Verdict> verdicts;
  for (Timed t : c.measured) {
    Verdict v;
    v.timed = t;
    verdicts.push_back(v);
  }
  if (verdicts.empty()) verdicts = JudgeTrials(machine, hierarchy, rows);
  const Finding f = FindHeadline(machine, hierarchy, rows, verdicts);
  EXPECT_EQ(f.growth, c.growth);
  if (c.growth == Growth::kStops) {
    EXPECT_EQ(f.stop_n, c.stop_n);
  }
  EXPECT_EQ(f.causes, c.causes);
}

INSTANTIATE_TEST_SUITE_P(Runs, HeadlineFinding, ::testing::ValuesIn(kHeadlineCases),
                         [](const ::testing::TestParamInfo<HeadlineCase>& info) {
                           return std::string(info.param.name);
                         });

// The runs and the pinned sweep answer one question. Runs that stop at
// N = 7 over trials that grew 3 % a step, against sweeps that go further.
struct SweepCase {
  const char* name;
  SaturationOutcome outcome;
  int threads, low, high, most;  // the sweep's first placement
  Growth growth;
  std::vector<Cause> causes;
};
const SweepCase kSweepCases[] = {
    // Pinned, it still grew at 15 threads: the limit lies beyond the CPUs,
    // and no cause is named for a limit not reached.
    {"SweepStillGrew", SaturationOutcome::kNotReached, 15, 15, 15, 15, Growth::kGrewPinned, {}},
    // Pinned, it saturates at 11 (10-12): past the runs' N, main memory.
    {"SweepSaturatesPastTheRuns", SaturationOutcome::kReached, 11, 10, 12, 15,
     Growth::kGrewPinned, {Cause::kMemoryMeasured}},
    {"SweepDisagreesPastTheRuns", SaturationOutcome::kDisagree, 11, 8, 15, 15,
     Growth::kGrewPinned, {}},
    // An interval that holds the runs' N agrees with them: the runs stand.
    {"SweepAgreesWithTheRuns", SaturationOutcome::kReached, 8, 6, 9, 15, Growth::kStops,
     {Cause::kMemoryMeasured}},
    {"SweepStopsBeforeTheRuns", SaturationOutcome::kReached, 4, 3, 5, 15, Growth::kStops,
     {Cause::kMemoryMeasured}},
    // A sweep of no more threads than the runs' N shows nothing past it.
    {"SweepOfFewerThreads", SaturationOutcome::kNotReached, 4, 4, 4, 4, Growth::kStops,
     {Cause::kMemoryMeasured}},
};

void PrintTo(const SweepCase& c, std::ostream* os) { *os << c.name; }
class HeadlineAgainstSweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P(HeadlineAgainstSweep, TheSweepDecidesWhereItGrewPastTheRuns) {
  const SweepCase& c = GetParam();
  Machine machine;
  machine.cpus = 15;
  Hierarchy hierarchy;
  hierarchy.points = {{1, 1 * kMiB, 100, false, false}};
  // 3 % a step from N = 5: within 5 % of the highest from N = 7.
  const std::vector<Row> rows = Summarize(
      {::Run{"t", 1, {100, 110, 125, 140, 150, 163, 177, 194}, RunEnd::kComplete, 0, {}, Failure::kNone, ""}});
  Verdict memory;
  memory.timed = Timed::kMemory;
  const std::vector<Verdict> verdicts(rows.size(), memory);
  Finding f = FindHeadline(machine, hierarchy, rows, verdicts);
  ASSERT_EQ(f.growth, Growth::kStops);
  ASSERT_EQ(f.stop_n, 7);
  Saturation s;
  s.placement = "spread";
  s.outcome = c.outcome;
  s.threads = c.threads;
  s.low = c.low;
  s.high = c.high;
  s.most_threads = c.most;
  s.gbps = 82.3;
  DecideWithSweep({s}, &f);
  EXPECT_EQ(f.growth, c.growth);
  EXPECT_EQ(f.causes, c.causes);
  if (c.growth == Growth::kGrewPinned) {
    // One answer: the headline holds the sweep's saturation point itself.
    EXPECT_EQ(f.highest_n, 8);
    EXPECT_EQ(f.pinned.outcome, s.outcome);
    EXPECT_EQ(f.pinned.threads, s.threads);
    EXPECT_EQ(f.pinned.low, s.low);
    EXPECT_EQ(f.pinned.high, s.high);
  }
  EXPECT_EQ(f.stop_n, 7);
}

INSTANTIATE_TEST_SUITE_P(Sweeps, HeadlineAgainstSweep, ::testing::ValuesIn(kSweepCases),
                         [](const ::testing::TestParamInfo<SweepCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace

// Several runs: the headline is read off their curve, each run a round, as
// the sweep's point is; one run keeps its own best figures.
struct RunsCase {
  const char* name;
  std::vector<double> gbps;  // the truth at N = 1..8, in units of one worker's
  int runs;
  // One run changed: its index, the trial (0: all of them), the factor.
  int odd_run, odd_n;
  double odd_factor;
  Growth growth;
  int stop_n;            // kStops
  int best_stop_n;       // what the rows' best figures alone would say (kStops); 0: the same
};

const RunsCase kRunsCases[] = {
    // One run's N = 4 above the plateau: the best figures stop there, the
    // curve of seven runs at 5.
    {"ALuckyTrialDoesNotMoveThePoint", {1, 1.8, 2.5, 3, 3.3, 3.4, 3.4, 3.4}, 7, 2, 4, 3.5 / 3,
     Growth::kStops, 5, 4},
    // A run slowed as a whole by a fifth moves no point.
    {"ASlowRunDoesNotMoveThePoint", {1, 1.8, 2.5, 3, 3.3, 3.4, 3.4, 3.4}, 5, 1, 0, 0.8,
     Growth::kStops, 5, 0},
    {"StillGrowing", {1, 2, 3, 4, 5, 6, 7, 8}, 5, 0, 0, 1, Growth::kStillGrew, 0, 0},
    {"Flat", {1, 1, 1, 1, 1, 1, 1, 1}, 5, 0, 0, 1, Growth::kFlat, 0, 0},
    // One run: its own best figures, and no interval.
    {"OneRunKeepsItsBest", {1, 1.8, 2.5, 3, 3.3, 3.4, 3.4, 3.4}, 1, 0, 0, 1, Growth::kStops, 5, 0},
};

void PrintTo(const RunsCase& c, std::ostream* os) { *os << c.name; }
class HeadlineOverRuns : public ::testing::TestWithParam<RunsCase> {};

// Runs of the shape given, with a point's noise of up to 1 % either way.
std::vector<::Run> RunsOf(const RunsCase& c) {
  std::vector<::Run> runs;
  for (int r = 0; r < c.runs; ++r) {
    ::Run run{"t", 1, {}, RunEnd::kComplete, 0, {}, Failure::kNone, ""};
    for (int n = 1; n <= 8; ++n) {
      double g = c.gbps[n - 1] * (1 + 0.005 * ((r * 3 + n * 5) % 5 - 2));
      if (r == c.odd_run && (c.odd_n == 0 || c.odd_n == n)) g *= c.odd_factor;
      run.ms.push_back(static_cast<Millis>(std::lround(1000.0 * n / g)));
    }
    runs.push_back(run);
  }
  return runs;
}

TEST_P(HeadlineOverRuns, ReadsTheCurveOfEveryRun) {
  const RunsCase& c = GetParam();
  const std::vector<::Run> runs = RunsOf(c);
  const RunsReport report = JudgeRuns(Machine{}, Measured{}, runs);
  const Finding& f = report.headline;
  EXPECT_EQ(f.growth, c.growth);
  EXPECT_EQ(f.runs, c.runs >= kLeastRunsForCurve ? c.runs : 0);
  if (c.growth == Growth::kStops) {
    EXPECT_EQ(f.stop_n, c.stop_n);
    if (f.runs > 0) {
      // The point lies within where another run would put it.
      EXPECT_LE(f.low, f.stop_n);
      EXPECT_GE(f.high, f.stop_n);
      // The figure beside it is the curve's, not a run's best.
      EXPECT_LE(f.stop_gbps, report.rows[f.stop_n - 1].gbps_best);
    }
    // The rows' best alone, for the fault the curve mends.
    const Finding best = FindHeadline(Machine{}, Hierarchy{}, report.rows, report.verdicts);
    EXPECT_EQ(best.stop_n, c.best_stop_n > 0 ? c.best_stop_n : c.stop_n);
  }
  EXPECT_EQ(report.still_grew, c.growth == Growth::kStillGrew || f.either);
}

INSTANTIATE_TEST_SUITE_P(Runs, HeadlineOverRuns, ::testing::ValuesIn(kRunsCases),
                         [](const ::testing::TestParamInfo<RunsCase>& info) {
                           return std::string(info.param.name);
                         });

// A trial beyond reach takes no part in the curve either.
TEST(HeadlineOverRuns, LeavesOutTrialsBeyondReach) {
  const RunsCase c{"", {1, 2, 3, 4, 5, 6, 7, 8}, 5, 0, 0, 1, Growth::kStillGrew, 0, 0};
  const std::vector<::Run> runs = RunsOf(c);
  std::vector<Row> rows = Summarize(runs);
  rows[7].reach = Reach::kAboveMeasured;
  const Saturation s = FindRunsCurve(runs, rows);
  EXPECT_EQ(s.rounds, 5);
  EXPECT_EQ(s.most_threads, 7);
  EXPECT_EQ(s.outcome, SaturationOutcome::kNotReached);
}
