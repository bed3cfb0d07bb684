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

std::string SaturationWords(const Saturation& s) {
  char figure[64];
  snprintf(figure, sizeof figure, "%.1f GB/s", s.gbps);
  const std::string threads = s.threads == 1 ? " thread" : " threads";
  const std::string range =
      s.low == s.high ? std::to_string(s.low) : std::to_string(s.low) + "-" + std::to_string(s.high);
  switch (s.outcome) {
    case SaturationOutcome::kReached:
      return "saturates at " + std::to_string(s.threads) + threads + " (" +
             std::to_string(s.low) + "-" + std::to_string(s.high) + ") at " + figure + ", " +
             s.placement;
    case SaturationOutcome::kNotReached:
      return "still grew at " + std::to_string(s.most_threads) + " threads (" + figure + ", " +
             s.placement + "): not reached within the usable CPUs";
    case SaturationOutcome::kDisagree:
      return "saturation at " + range + (s.high == 1 ? " thread" : " threads") +
             ", or not reached within " + std::to_string(s.most_threads) +
             " threads: the rounds disagree (highest " + figure + ", " + s.placement + ")";
    case SaturationOutcome::kOneCount:
      break;
  }
  return "one thread measured (" + std::string(figure) + ", " + s.placement +
         "): with one usable CPU there is no saturation to find";
}

std::string PinnedSaturation(const std::vector<Saturation>& saturations) {
  std::string text;
  for (const Saturation& s : saturations) {
    text += (text.empty() ? "" : "; ") + SaturationWords(s);
  }
  return text;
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

std::string HeadlineWords(const Finding& f, const std::vector<Saturation>& pinned) {
  switch (f.growth) {
    case Growth::kNoFigure:
      return "";
    case Growth::kFlat: {
      char flat[200];
      snprintf(flat, sizeof flat,
               "the highest best bandwidth, %.2f GB/s at N = %d, is within %.0f %% of N = 1's "
               "%.2f GB/s",
               f.highest_gbps, f.highest_n, 100 * kLevelBand, f.first_gbps);
      return std::string("aggregate bandwidth did not grow with the workers: ") + flat;
    }
    case Growth::kStillGrew: {
      char grew[160];
      snprintf(grew, sizeof grew, "%.2f GB/s at N = %d", f.highest_gbps, f.highest_n);
      const std::string sweep = PinnedSaturation(pinned);
      return "aggregate bandwidth still grew through N = " + std::to_string(f.last_n) +
             " (the highest best bandwidth is the last trial's, " + grew + ")" +
             (!sweep.empty() ? "; measured here with threads pinned: " + sweep
                             : std::string(": the limit lies beyond ") +
                                   (f.last_n == MAX_THREADS ? "eight workers"
                                                            : "the trials that finished"));
    }
    case Growth::kGrewPinned: {
      char grew[200];
      snprintf(grew, sizeof grew,
               "the runs grew to N = %d (%.2f GB/s), within 5 %% of that from N = %d",
               f.highest_n, f.highest_gbps, f.stop_n);
      std::string note = std::string("aggregate bandwidth: ") + grew +
                         "; measured here with threads pinned, past them: " +
                         SaturationWords(f.pinned);
      if (!f.causes.empty()) note += "; likely cause: main memory bandwidth (measured)";
      return note;
    }
    case Growth::kStops:
      break;
  }
  char figures[160];
  snprintf(figures, sizeof figures, "%.2f GB/s; the highest is %.2f GB/s at N = %d",
           f.stop_gbps, f.highest_gbps, f.highest_n);
  std::string note = "aggregate bandwidth stops growing at N = " + std::to_string(f.stop_n) +
                     " (the first N within 5 % of the highest): " + figures;
  for (size_t i = 0; i < f.causes.size(); ++i) {
    note += i == 0 ? "; likely cause: " : "; and ";
    switch (f.causes[i]) {
      case Cause::kSharedCpus:
        note += "from N = " + std::to_string(f.cpus + 1) + " workers share the " +
                LogicalCpus(f.cpus) + " they could use";
        break;
      case Cause::kCacheMeasured:
        note += "the cache: the trial with N = " + std::to_string(f.stop_n) +
                " timed the cache, by the measured curve";
        break;
      case Cause::kMemoryMeasured:
        note += "main memory bandwidth (measured)";
        break;
      case Cause::kCacheReported:
        note += "the cache: the arrays of N = " + std::to_string(f.stop_n) +
                " lie within 4 x the last-level cache";
        break;
      case Cause::kMemoryReported:
        note += "main memory bandwidth";
        break;
    }
  }
  return note;
}

std::string Headline(const Machine& machine, const Measured& measured,
                     const std::vector<Row>& rows) {
  const std::vector<Verdict> verdicts = JudgeTrials(machine, measured.hierarchy, rows);
  return HeadlineWords(FindHeadline(machine, measured.hierarchy, rows, verdicts),
                       FindSaturation(measured.scaling));
}
