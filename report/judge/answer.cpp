// The answer each report opens with, made from its findings: where
// bandwidth stops, why, and how sure, with the one thing that would
// settle it.
#include <algorithm>

#include "judge/judge.h"
#include "runs/interval.h"

namespace {

// Where the pinned sweep's first placement stops.
void FromSweep(const Saturation& s, Answer* a) {
  a->threads = true;
  a->placement = s.placement;
  a->most = s.most_threads;
  a->low = a->high = 0;
  a->either = false;
  switch (s.outcome) {
    case SaturationOutcome::kOneCount:
      a->where = AnswerWhere::kOneCount;
      return;
    case SaturationOutcome::kNotReached:
      a->where = AnswerWhere::kStillGrew;
      a->at = s.most_threads;
      a->gbps = s.gbps;
      return;
    case SaturationOutcome::kDisagree:
      a->either = true;
      break;
    case SaturationOutcome::kReached:
      break;
  }
  a->where = AnswerWhere::kStops;
  a->at = s.threads;
  a->gbps = s.gbps;
  a->low = s.low;
  a->high = s.high;
}

// What the sweep's rounds give the answer's certainty.
void SureOfSweep(const ScalingReport& report, const Scaling& scaling, Answer* a) {
  a->rounds = true;
  a->count = scaling.rounds;
  a->left_out = static_cast<int>(report.disturbed.judged.runs.size());
  a->busy = a->busy || !report.busy.empty();
  if (a->busy) {
    a->settle = Settle::kQuiet;
  } else if (a->either || scaling.ended == RoundsEnded::kBudget ||
             scaling.ended == RoundsEnded::kMostRounds) {
    a->settle = Settle::kMoreRounds;
  }
}

// Why, from latency's limiter.
void WhyOfLimiter(const Limiter& l, Answer* a) {
  a->why = AnswerWhy::kLimiter;
  a->measured = true;
  a->limiter = l.kind;
  a->unclear = l.kind == LimiterKind::kCannotTell ? l.unclear : Unclear::kNone;
}

}  // namespace

Answer AnswerOfRuns(const RunsReport& report, const Scaling& scaling) {
  const Finding& f = report.headline;
  Answer a;
  int runs = 0;
  for (const Row& r : report.rows) {
    runs = std::max(runs, r.runs);
    a.most = std::max(a.most, r.n);
  }
  switch (f.growth) {
    case Growth::kNoFigure:
      break;
    case Growth::kFlat:
      a.where = AnswerWhere::kFlat;
      a.at = 1;
      a.gbps = f.first_gbps;
      break;
    case Growth::kStops:
    case Growth::kStillGrew:
      a.where = f.growth == Growth::kStops ? AnswerWhere::kStops : AnswerWhere::kStillGrew;
      a.at = f.growth == Growth::kStops ? f.stop_n : f.last_n;
      a.gbps = f.growth == Growth::kStops ? f.stop_gbps : f.highest_gbps;
      if (f.runs > 0) {
        a.low = f.low;
        a.high = f.high;
        a.either = f.either;
      }
      break;
    case Growth::kGrewPinned:
      FromSweep(f.pinned, &a);
      break;
  }
  // Still growing at the last trial, where the pinned sweep went further:
  // where it stops is the sweep's.
  const std::vector<Saturation>& pinned = report.scaling.saturations;
  if (f.growth == Growth::kStillGrew && !pinned.empty() && pinned.front().most_threads > f.last_n) {
    FromSweep(pinned.front(), &a);
  }
  if (!f.causes.empty()) {
    switch (f.causes.front()) {
      case Cause::kSharedCpus:
        a.why = AnswerWhy::kSharedCpus;
        a.cpus = f.cpus;
        break;
      case Cause::kCacheMeasured:
      case Cause::kCacheReported:
        a.why = AnswerWhy::kCache;
        a.measured = f.causes.front() == Cause::kCacheMeasured;
        break;
      case Cause::kMemoryMeasured:
      case Cause::kMemoryReported:
        a.why = AnswerWhy::kMemory;
        a.measured = f.causes.front() == Cause::kMemoryMeasured;
        break;
    }
  }
  // Where the pinned sweep answers, its arrays lie at the memory level:
  // what is left to tell is whether the memory system or the cores limit.
  if (a.threads && a.why != AnswerWhy::kSharedCpus) {
    a.why = AnswerWhy::kNotToldApart;
    a.measured = false;
  }
  // Latency under load, where measured with the runs, names what limits it.
  if ((a.why == AnswerWhy::kMemory || a.why == AnswerWhy::kNotToldApart) &&
      report.latency.limiter.kind != LimiterKind::kCannotTell) {
    WhyOfLimiter(report.latency.limiter, &a);
  }
  // No cause named: what the stopping trial timed, by its verdict.
  if (a.why == AnswerWhy::kNotJudged && !a.threads && a.where == AnswerWhere::kStops) {
    for (size_t i = 0; i < report.rows.size() && i < report.verdicts.size(); ++i) {
      if (report.rows[i].n != a.at) continue;
      const Timed timed = report.verdicts[i].timed;
      a.measured = report.measured_basis;
      a.why = timed == Timed::kBetween ? AnswerWhy::kBetween
              : timed == Timed::kCache ? AnswerWhy::kCache
              : timed == Timed::kMemory ? AnswerWhy::kMemory
                                        : AnswerWhy::kNotJudged;
    }
  }
  a.busy = report.busy_first.busy || !report.busy.empty();
  if (a.threads) {
    SureOfSweep(report.scaling, scaling, &a);
    return a;
  }
  a.left_out = static_cast<int>(report.disturbed.runs.size());
  a.count = runs + a.left_out;
  const int least = LeastForInterval(kIntervalLevel);
  int needed = 0;
  for (const Row& r : report.rows) needed = std::max(needed, r.runs_needed);
  if (a.busy) {
    a.settle = Settle::kQuiet;
  } else if (needed > runs) {
    a.settle = Settle::kMoreRuns;
    a.runs_needed = needed;
  } else if (runs < least && a.where != AnswerWhere::kNoFigure) {
    a.settle = Settle::kMoreRuns;
    a.runs_needed = least;
  }
  return a;
}

Answer AnswerOfSweep(const SweepReport& sweep, const Measured& measured) {
  Answer a;
  if (!measured.scaling.measured()) {
    // Latency alone: what limits bandwidth, on its rounds under load.
    a.where = AnswerWhere::kNotMeasured;
    const Limiter& l = sweep.latency.limiter;
    WhyOfLimiter(l, &a);
    a.rounds = true;
    a.count = l.loaded_rounds;
    a.busy = sweep.busy_first.busy || !sweep.latency.busy.empty();
    if (a.busy) {
      a.settle = Settle::kQuiet;
    } else if (l.kind == LimiterKind::kCannotTell &&
               (l.ended == RoundsEnded::kBudget || l.ended == RoundsEnded::kMostRounds)) {
      a.settle = Settle::kMoreRounds;
    }
    return a;
  }
  const std::vector<Saturation>& s = sweep.scaling.saturations;
  if (!s.empty()) FromSweep(s.front(), &a);
  if (measured.latency.measured()) {
    WhyOfLimiter(sweep.latency.limiter, &a);
  } else if (a.where == AnswerWhere::kStops || a.where == AnswerWhere::kStillGrew) {
    a.why = AnswerWhy::kNotToldApart;
  }
  a.busy = sweep.busy_first.busy || !sweep.latency.busy.empty();
  SureOfSweep(sweep.scaling, measured.scaling, &a);
  if (a.settle == Settle::kNothing && a.why == AnswerWhy::kNotToldApart) a.settle = Settle::kLatency;
  return a;
}
