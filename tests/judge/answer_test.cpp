// The answer each report opens with, made from the report's findings:
// where bandwidth stops (the runs', or the pinned sweep's where it went
// further), why, and the one thing that would settle it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "judge/judge.h"

namespace {

Row RowOf(int n, int runs, int needed = 0) {
  Row r{};
  r.n = n;
  r.runs = runs;
  r.runs_needed = needed;
  return r;
}

Saturation SweepOf(SaturationOutcome outcome, int threads, int low, int high, int most) {
  Saturation s;
  s.placement = "spread";
  s.outcome = outcome;
  s.threads = threads;
  s.low = low;
  s.high = high;
  s.gbps = 180;
  s.most_threads = most;
  s.rounds = 5;
  return s;
}

// Three runs of N = 1-8 whose curve stops at N = 4 (another run: 3-5),
// main memory by the measured curve, on a quiet machine.
RunsReport Stops() {
  RunsReport r;
  for (int n = 1; n <= 8; ++n) {
    r.rows.push_back(RowOf(n, 3));
    Verdict v{};
    v.timed = Timed::kMemory;
    r.verdicts.push_back(v);
  }
  r.measured_basis = true;
  r.headline.growth = Growth::kStops;
  r.headline.runs = 3;
  r.headline.stop_n = 4;
  r.headline.stop_gbps = 40;
  r.headline.low = 3;
  r.headline.high = 5;
  r.headline.causes = {Cause::kMemoryMeasured};
  return r;
}

struct RunsCase {
  const char* name;
  RunsReport report;
  AnswerWhere where;
  bool threads;
  int at, low, high;
  AnswerWhy why;
  bool measured;
  Settle settle;
  int runs_needed;
};

RunsReport With(RunsReport r, void (*change)(RunsReport*)) {
  change(&r);
  return r;
}

const RunsCase kRunsCases[] = {
    // Three runs: the medians' intervals take six.
    {"StopsOnTheRunsCurve", Stops(), AnswerWhere::kStops, false, 4, 3, 5, AnswerWhy::kMemory, true,
     Settle::kMoreRuns, 6},
    // Enough runs: nothing left to settle.
    {"EnoughRunsSettleIt", With(Stops(), [](RunsReport* r) {
       for (Row& row : r->rows) row.runs = 6;
     }),
     AnswerWhere::kStops, false, 4, 3, 5, AnswerWhy::kMemory, true, Settle::kNothing, 0},
    // Made for a precision that the budget left short: its runs.
    {"PrecisionLeftShort", With(Stops(), [](RunsReport* r) {
       for (Row& row : r->rows) row.runs = 8;
       r->rows[2].runs_needed = 40;
     }),
     AnswerWhere::kStops, false, 4, 3, 5, AnswerWhy::kMemory, true, Settle::kMoreRuns, 40},
    // By the reported cache only: the why is the system's claim.
    {"ByTheReportedCache", With(Stops(), [](RunsReport* r) {
       r->headline.causes = {Cause::kMemoryReported};
       r->measured_basis = false;
     }),
     AnswerWhere::kStops, false, 4, 3, 5, AnswerWhy::kMemory, false, Settle::kMoreRuns, 6},
    // No cause named: what the stopping trial timed.
    {"NoCauseTheTrialTimedBetween", With(Stops(), [](RunsReport* r) {
       r->headline.causes.clear();
       r->verdicts[3].timed = Timed::kBetween;
     }),
     AnswerWhere::kStops, false, 4, 3, 5, AnswerWhy::kBetween, true, Settle::kMoreRuns, 6},
    // Busy while measured: measuring again quiet settles it first.
    {"BusyFirst", With(Stops(), [](RunsReport* r) { r->busy_first.busy = true; }),
     AnswerWhere::kStops, false, 4, 3, 5, AnswerWhy::kMemory, true, Settle::kQuiet, 0},
    // Still growing at N = 8, and the pinned sweep went further: its answer.
    {"StillGrewTheSweepAnswers", With(Stops(), [](RunsReport* r) {
       r->headline.growth = Growth::kStillGrew;
       r->headline.last_n = 8;
       r->headline.causes.clear();
       r->scaling.saturations = {SweepOf(SaturationOutcome::kReached, 12, 10, 14, 32)};
     }),
     AnswerWhere::kStops, true, 12, 10, 14, AnswerWhy::kNotToldApart, false, Settle::kNothing, 0},
    // The sweep decided the headline: the same.
    {"GrewPinned", With(Stops(), [](RunsReport* r) {
       r->headline.growth = Growth::kGrewPinned;
       r->headline.pinned = SweepOf(SaturationOutcome::kReached, 16, 12, 20, 64);
     }),
     AnswerWhere::kStops, true, 16, 12, 20, AnswerWhy::kNotToldApart, false, Settle::kNothing, 0},
    // Latency under load names the limiter.
    {"TheLimiterSaysWhy", With(Stops(), [](RunsReport* r) {
       r->latency.limiter.kind = LimiterKind::kMemorySystem;
     }),
     AnswerWhere::kStops, false, 4, 3, 5, AnswerWhy::kLimiter, true, Settle::kMoreRuns, 6},
    // Two CPUs: the workers share them.
    {"SharedCpus", With(Stops(), [](RunsReport* r) {
       r->headline.stop_n = 2;
       r->headline.low = r->headline.high = 2;
       r->headline.causes = {Cause::kSharedCpus};
       r->headline.cpus = 2;
     }),
     AnswerWhere::kStops, false, 2, 2, 2, AnswerWhy::kSharedCpus, false, Settle::kMoreRuns, 6},
    // Nothing memory could give: no runs to ask for.
    {"NoFigure", With(Stops(), [](RunsReport* r) {
       r->headline = Finding();
     }),
     AnswerWhere::kNoFigure, false, 0, 0, 0, AnswerWhy::kNotJudged, false, Settle::kNothing, 0},
};

void PrintTo(const RunsCase& c, std::ostream* os) { *os << c.name; }

class RunsAnswer : public ::testing::TestWithParam<RunsCase> {};

TEST_P(RunsAnswer, ComesFromTheFindings) {
  const RunsCase& c = GetParam();
  const Answer a = AnswerOfRuns(c.report, Scaling());
  EXPECT_EQ(a.where, c.where);
  EXPECT_EQ(a.threads, c.threads);
  EXPECT_EQ(a.at, c.at);
  EXPECT_EQ(a.low, c.low);
  EXPECT_EQ(a.high, c.high);
  EXPECT_EQ(a.why, c.why);
  EXPECT_EQ(a.measured, c.measured);
  EXPECT_EQ(a.settle, c.settle);
  EXPECT_EQ(a.runs_needed, c.runs_needed);
}

INSTANTIATE_TEST_SUITE_P(Reports, RunsAnswer, ::testing::ValuesIn(kRunsCases),
                         [](const ::testing::TestParamInfo<RunsCase>& info) {
                           return std::string(info.param.name);
                         });

// The sweep's answer: its first placement's saturation point, and latency's
// limiter where measured with it; latency alone answers why only.
struct SweepCase {
  const char* name;
  bool swept, latency;
  Saturation saturation;
  RoundsEnded ended;
  AnswerWhere where;
  bool either;
  AnswerWhy why;
  Settle settle;
};

const SweepCase kSweepCases[] = {
    {"Reached", true, false, SweepOf(SaturationOutcome::kReached, 12, 10, 14, 32),
     RoundsEnded::kClear, AnswerWhere::kStops, false, AnswerWhy::kNotToldApart, Settle::kLatency},
    {"ReachedWithLatency", true, true, SweepOf(SaturationOutcome::kReached, 12, 10, 14, 32),
     RoundsEnded::kClear, AnswerWhere::kStops, false, AnswerWhy::kLimiter, Settle::kNothing},
    // The interval holds both: more rounds would settle it.
    {"EitherIsOpen", true, false, SweepOf(SaturationOutcome::kDisagree, 8, 6, 11, 15),
     RoundsEnded::kMostRounds, AnswerWhere::kStops, true, AnswerWhy::kNotToldApart,
     Settle::kMoreRounds},
    {"NotReached", true, false, SweepOf(SaturationOutcome::kNotReached, 0, 0, 0, 15),
     RoundsEnded::kBudget, AnswerWhere::kStillGrew, false, AnswerWhy::kNotToldApart,
     Settle::kMoreRounds},
    {"LatencyAlone", false, true, Saturation(), RoundsEnded::kAsked, AnswerWhere::kNotMeasured,
     false, AnswerWhy::kLimiter, Settle::kNothing},
};

void PrintTo(const SweepCase& c, std::ostream* os) { *os << c.name; }

class SweepAnswer : public ::testing::TestWithParam<SweepCase> {};

TEST_P(SweepAnswer, ComesFromTheFindings) {
  const SweepCase& c = GetParam();
  Measured measured;
  if (c.swept) {
    measured.scaling.counts = {1, 2};
    measured.scaling.placements = {"spread"};
    measured.scaling.points = {{1, "spread", 0, 40, {0}, {}, false}};
    measured.scaling.rounds = 5;
    measured.scaling.ended = c.ended;
  }
  if (c.latency) measured.latency.at_rest = {RestLatency{1 << 20, {}}};
  ASSERT_EQ(measured.scaling.measured(), c.swept);
  ASSERT_EQ(measured.latency.measured(), c.latency);
  SweepReport sweep;
  if (c.swept) sweep.scaling.saturations = {c.saturation};
  sweep.latency.limiter.kind = LimiterKind::kMemorySystem;
  const Answer a = AnswerOfSweep(sweep, measured);
  EXPECT_EQ(a.where, c.where);
  EXPECT_EQ(a.either, c.either);
  EXPECT_EQ(a.why, c.why);
  EXPECT_EQ(a.settle, c.settle);
  EXPECT_EQ(a.threads, c.swept);
}

INSTANTIATE_TEST_SUITE_P(Sweeps, SweepAnswer, ::testing::ValuesIn(kSweepCases),
                         [](const ::testing::TestParamInfo<SweepCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
