// The thread-count sweep: its plan before it runs (scaling_plan.cpp) and
// its measurement (scaling.cpp), into measure.h's Scaling. Part of
// measure/'s offer, beside measure.h.
#ifndef MEMSCALE_REPORT_MEASURE_SCALING_H
#define MEMSCALE_REPORT_MEASURE_SCALING_H

#include <functional>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "measure/measure.h"
#include "measure/probe.h"

// ---- the plan (scaling_plan.cpp) ----


// The sweep before it runs: where, how much, how long.
struct ScalingPlan {
  std::vector<PlacedOrder> orders;  // spread, and compact where it takes other CPUs
  std::vector<int> counts;          // the thread counts
  long long total_bytes = 0;        // the least working set over all threads of a point
  WorkingSetBasis basis = WorkingSetBasis::kNothingTold;  // with none: 40 MiB per thread
  long long needed_bytes = 0;       // every array of the pool at once
  double budget_seconds = 0;
};
// The plan on usable_cpus CPUs at places, past the larger of the largest
// knee measured (0: none) and the reported last-level cache in all (0:
// unknown). A knee moves with the noise of the curve from run to run; the
// larger bound never shrinks with it, and a reported cache larger than a
// guest can use costs only time, never a point within the cache.
ScalingPlan PlanScaling(const std::vector<CpuPlace>& places, int usable_cpus,
                        long long knee_bytes, long long cache_bytes);

// ---- the measurement (scaling.cpp) ----

// Rounds of the thread-count sweep, and repetitions per point in a round.
constexpr int kScalingRounds = 5;
constexpr int kScalingRepetitions = 3;
// The least array of a thread: memscale's own.
constexpr long long kScalingThreadBytes = 40LL << 20;
// A repetition moves at least this much per thread (whole passes): long
// enough that the release of many threads vanishes in it.
constexpr long long kScalingRepetitionBytes = 160LL << 20;

// The sweep's budget on a machine of usable_cpus: 10 s on two CPUs,
// growing in proportion to 30 s on 192 (the README's cost model shows the
// sweep fits it there), and no more beyond.
double ScalingBudgetSeconds(int usable_cpus);

// Measures each count of counts in each placement of orders, in rounds
// whose order of counts is shuffled from a fixed seed: the first round of
// each placement whole, the others while budget_seconds allow. A point of
// t threads gives each a private array of max(thread_bytes, total_bytes /
// t) (the program: kScalingThreadBytes), made where its thread runs, whose
// pages are counted where the system tells where they lie. stop, asked
// before each point, ends the sweep early (an interrupt). probe, where not
// null, is run just before each round and given to its points, so that a
// round made while something outside used the memory can be told.
// asks.page_sizes, where not null, holds system_page_bytes: the first
// placement's pool then also holds arrays advised for 2 MiB pages and,
// after its rounds, measures the memory level on both (page_sizes.h).
// Rounds past those asked, made while the answer is still open: at most
// three times as many rounds in all, within the budget.
constexpr int kMostScalingRounds = 3 * kScalingRounds;
// What more a sweep is asked for than its rounds.
struct SweepAsks {
  // Where not null, holds system_page_bytes: the page sizes (above).
  PageSizes* page_sizes = nullptr;
  // Where set: asked after the rounds asked of the first placement, and
  // after each round more, whether its answer is still open. While it is,
  // and the placement's share of the budget holds another round, the
  // placement makes another whole round, up to kMostScalingRounds; the
  // sweep says what ended them (Scaling::ended).
  std::function<bool(const Scaling&)> open;
  // Each repetition moves at least this per thread.
  long long repetition_bytes = kScalingRepetitionBytes;
};
// Returns false with *error when the layer's calls fail.
bool MeasureScaling(const std::vector<PlacedOrder>& orders, const std::vector<int>& counts,
                    long long thread_bytes, long long total_bytes, double budget_seconds,
                    const std::function<bool()>& stop, Probe* probe, Scaling* scaling,
                    std::string* error, const SweepAsks& asks = SweepAsks());

#endif  // MEMSCALE_REPORT_MEASURE_SCALING_H
