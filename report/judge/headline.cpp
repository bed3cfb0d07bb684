// Where aggregate bandwidth stops growing over the trials, and its likely
// cause: workers sharing CPUs, the cache, or main memory.
#include <algorithm>
#include <cstdio>

#include "core/memscale.h"
#include "judge/judge.h"
#include "judge/rules.h"
#include "text/text.h"

namespace {

// Whether a row's figure takes part in the headline: it has one, and memory
// can give it.
bool Counts(const Row& r) { return r.best_resolved && r.reach == Reach::kPlausible; }

// The likely causes of a stop at f->stop_n, by its row's verdict.
void NameCauses(const Machine& machine, const Hierarchy& hierarchy, const std::vector<Row>& rows,
                const std::vector<Verdict>& verdicts, Finding* found);

}  // namespace

bool StillGrew(const Finding& f) {
  return f.growth == Growth::kStillGrew || (f.growth == Growth::kStops && f.either);
}

namespace {

// The headline's figures off the runs' curve: false, leaving *f alone,
// where the curve has one count or none.
bool ReadCurve(const Saturation& s, Finding* f) {
  if (s.rounds < kLeastRunsForCurve || s.outcome == SaturationOutcome::kOneCount) return false;
  f->runs = s.rounds;
  f->highest_n = s.top_threads;
  f->highest_gbps = s.gbps;
  // The curve's highest within the level band of one worker's, as below.
  if (s.one_thread_share > 0 && s.one_thread_share * (1 + kLevelBand) >= 1) {
    f->growth = Growth::kFlat;
    f->first_gbps = s.gbps * s.one_thread_share;
    f->band = kLevelBand;
    return true;
  }
  f->low = s.low;
  f->high = s.high;
  f->last_n = s.most_threads;
  f->either = s.outcome == SaturationOutcome::kDisagree;
  const bool reached = s.outcome == SaturationOutcome::kReached ||
                       (f->either && s.threads < s.most_threads);
  if (!reached) {
    f->growth = Growth::kStillGrew;
    return true;
  }
  f->growth = Growth::kStops;
  f->stop_n = s.threads;
  f->stop_gbps = s.point_gbps;
  return true;
}

}  // namespace

Finding FindHeadline(const Machine& machine, const Hierarchy& hierarchy,
                     const std::vector<Row>& rows, const std::vector<Verdict>& verdicts,
                     const Saturation* runs_curve) {
  Finding f;
  if (runs_curve != nullptr && ReadCurve(*runs_curve, &f)) {
    if (f.growth == Growth::kStops) NameCauses(machine, hierarchy, rows, verdicts, &f);
    return f;
  }
  const Row* highest = nullptr;
  for (const Row& r : rows) {
    if (Counts(r) && (highest == nullptr || r.gbps_best > highest->gbps_best)) highest = &r;
  }
  if (highest == nullptr) return f;
  f.highest_n = highest->n;
  f.highest_gbps = highest->gbps_best;
  const bool several = std::count_if(rows.begin(), rows.end(), Counts) > 1;
  // The highest within the band of one worker's: more workers moved no more
  // data than one, and no limit was reached that a cause could explain (a
  // busy machine can flatten the curve so).
  const Row& first = rows.front();
  if (several && first.n == 1 && Counts(first) &&
      highest->gbps_best <= first.gbps_best * (1 + kLevelBand)) {
    f.growth = Growth::kFlat;
    f.first_gbps = first.gbps_best;
    f.band = kLevelBand;
    return f;
  }
  const Row* stop = highest;
  for (const Row& r : rows) {
    if (Counts(r) && r.gbps_best >= (1 - kSaturationShare) * highest->gbps_best) {
      stop = &r;
      break;
    }
  }
  // Only the last trial within 5 % of the highest: bandwidth never stopped
  // growing, and the limit lies beyond the workers the runs had. No cause is
  // named then: shared CPUs or a cache cannot explain a limit not reached.
  const Row& last = rows.back();
  if (stop == &last && several) {
    f.growth = Growth::kStillGrew;
    f.last_n = last.n;
    return f;
  }
  f.growth = Growth::kStops;
  f.stop_n = stop->n;
  f.stop_gbps = stop->gbps_best;
  NameCauses(machine, hierarchy, rows, verdicts, &f);
  return f;
}

namespace {

void NameCauses(const Machine& machine, const Hierarchy& hierarchy, const std::vector<Row>& rows,
                const std::vector<Verdict>& verdicts, Finding* found) {
  Finding& f = *found;
  const auto at = std::find_if(rows.begin(), rows.end(), [&f](const Row& r) { return r.n == f.stop_n; });
  if (at == rows.end()) return;
  const Row* stop = &*at;
  const int cpus = WorkerCpus(machine);
  if (cpus > 0 && stop->n >= cpus) {
    f.cpus = cpus;
    f.causes.push_back(Cause::kSharedCpus);
  }
  if (hierarchy.measured()) {
    const Timed timed = verdicts[stop - rows.data()].timed;
    if (timed == Timed::kCache) {
      f.causes.push_back(Cause::kCacheMeasured);
    } else if (timed == Timed::kMemory && f.causes.empty()) {
      f.causes.push_back(Cause::kMemoryMeasured);
    }
  } else {
    bool one_instance = false;
    const Fit fit = FitOf(stop->n, LastLevelCacheTotal(machine, &one_instance));
    if (fit == Fit::kFits || fit == Fit::kMostlyCached) {
      f.causes.push_back(Cause::kCacheReported);
    } else if (fit == Fit::kMemory && f.causes.empty()) {
      f.causes.push_back(Cause::kMemoryReported);
    }
  }
}

}  // namespace

void DecideWithSweep(const std::vector<Saturation>& pinned, Finding* f) {
  if (f->growth != Growth::kStops || pinned.empty()) return;
  const Saturation& s = pinned.front();
  // A sweep of no more threads than the trial that stopped shows nothing
  // past it.
  if (s.most_threads <= f->stop_n) return;
  const bool past = s.outcome == SaturationOutcome::kNotReached ||
                    ((s.outcome == SaturationOutcome::kReached ||
                      s.outcome == SaturationOutcome::kDisagree) &&
                     s.low > f->stop_n);
  if (!past) return;
  f->growth = Growth::kGrewPinned;
  f->pinned = s;
  f->causes.clear();
  if (s.outcome == SaturationOutcome::kReached) f->causes.push_back(Cause::kMemoryMeasured);
}


