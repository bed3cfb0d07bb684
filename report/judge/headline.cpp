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

}  // namespace

// "bandwidth stops growing at N = k ...": the answer the runs exist for.
bool StillGrew(const std::vector<Row>& rows) {
  const Row* highest = nullptr;
  for (const Row& r : rows) {
    if (Counts(r) && (highest == nullptr || r.gbps_best > highest->gbps_best)) highest = &r;
  }
  if (highest == nullptr || std::count_if(rows.begin(), rows.end(), Counts) < 2) return false;
  for (const Row& r : rows) {
    if (Counts(r) && r.gbps_best >= (1 - kSaturationShare) * highest->gbps_best) {
      return &r == &rows.back();
    }
  }
  return false;
}



Finding FindHeadline(const Machine& machine, const Hierarchy& hierarchy,
                     const std::vector<Row>& rows, const std::vector<Verdict>& verdicts) {
  Finding f;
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
  return f;
}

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


