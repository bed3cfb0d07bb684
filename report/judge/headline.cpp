// Where aggregate bandwidth stops growing over the trials, and its likely
// cause: workers sharing CPUs, the cache, or main memory.
#include <algorithm>
#include <cstdio>

#include "core/memscale.h"
#include "judge/judge.h"
#include "text/text.h"

namespace {

// Bandwidth within this share of the highest counts as no longer growing.
constexpr double kPlateau = 0.05;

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
    if (Counts(r) && r.gbps_best >= (1 - kPlateau) * highest->gbps_best) {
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

std::string Headline(const Machine& machine, const Measured& measured,
                     const std::vector<Row>& rows) {
  const Hierarchy& hierarchy = measured.hierarchy;
  const Row* highest = nullptr;
  for (const Row& r : rows) {
    if (Counts(r) && (highest == nullptr || r.gbps_best > highest->gbps_best)) highest = &r;
  }
  if (highest == nullptr) return "";
  const bool several = std::count_if(rows.begin(), rows.end(), Counts) > 1;
  // The highest within the band of one worker's: more workers moved no more
  // data than one, and no limit was reached that a cause could explain (a
  // busy machine can flatten the curve so).
  const Row& first = rows.front();
  if (several && first.n == 1 && Counts(first) &&
      highest->gbps_best <= first.gbps_best * (1 + kLevelBand)) {
    char flat[200];
    snprintf(flat, sizeof flat,
             "the highest best bandwidth, %.2f GB/s at N = %d, is within %.0f %% of N = 1's "
             "%.2f GB/s",
             highest->gbps_best, highest->n, 100 * kLevelBand, first.gbps_best);
    return std::string("aggregate bandwidth did not grow with the workers: ") + flat;
  }
  const Row* stop = highest;
  for (const Row& r : rows) {
    if (Counts(r) && r.gbps_best >= (1 - kPlateau) * highest->gbps_best) {
      stop = &r;
      break;
    }
  }
  // Only the last trial within 5 % of the highest: bandwidth never stopped
  // growing, and the limit lies beyond the workers the runs had. No cause is
  // named then: shared CPUs or a cache cannot explain a limit not reached.
  const Row& last = rows.back();
  if (stop == &last && several) {
    char grew[160];
    snprintf(grew, sizeof grew, "%.2f GB/s at N = %d", highest->gbps_best, highest->n);
    const std::string pinned = PinnedSaturation(FindSaturation(measured.scaling));
    return "aggregate bandwidth still grew through N = " + std::to_string(last.n) +
           " (the highest best bandwidth is the last trial's, " + grew + ")" +
           (!pinned.empty() ? "; measured here with threads pinned: " + pinned
                            : std::string(": the limit lies beyond ") +
                                  (last.n == MAX_THREADS ? "eight workers"
                                                         : "the trials that finished"));
  }
  char figures[160];
  snprintf(figures, sizeof figures, "%.2f GB/s; the highest is %.2f GB/s at N = %d",
           stop->gbps_best, highest->gbps_best, highest->n);
  std::string note = "aggregate bandwidth stops growing at N = " + std::to_string(stop->n) +
                     " (the first N within 5 % of the highest): " +
                     figures;
  std::vector<std::string> causes;
  const int cpus = WorkerCpus(machine);
  if (cpus > 0 && stop->n >= cpus) {
    causes.push_back("from N = " + std::to_string(cpus + 1) + " workers share the " +
                     LogicalCpus(cpus) + " they could use");
  }
  if (hierarchy.measured()) {
    const std::string timed = JudgeTrials(machine, hierarchy, rows)[stop - rows.data()].timed;
    if (timed == "cache") {
      causes.push_back("the cache: the trial with N = " + std::to_string(stop->n) +
                       " timed the cache, by the measured curve");
    } else if (timed == "memory" && causes.empty()) {
      causes.push_back("main memory bandwidth (measured)");
    }
  } else {
    bool one_instance = false;
    const Fit fit = FitOf(stop->n, LastLevelCacheTotal(machine, &one_instance));
    if (fit == Fit::kFits || fit == Fit::kMostlyCached) {
      causes.push_back("the cache: the arrays of N = " + std::to_string(stop->n) +
                       " lie within 4 x the last-level cache");
    } else if (fit == Fit::kMemory && causes.empty()) {
      causes.push_back("main memory bandwidth");
    }
  }
  for (size_t i = 0; i < causes.size(); ++i) {
    note += (i == 0 ? "; likely cause: " : "; and ") + causes[i];
  }
  return note;
}
