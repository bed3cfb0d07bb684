// What memscale-report measures on this machine itself, with memscale's own
// pass: the pass version memscale binds (pass_kernel.cpp), the curve over
// working sets that shows where the caches end (hierarchy.cpp), and the spare
// memory (memory*.cpp). The thread-count sweep is measure/scaling.h, latency
// measure/latency.h, page sizes measure/page_sizes.h, the node-by-node
// matrix measure/matrix.h. Internal: system.h,
// release.h, pool.h (pages, the threads' release, the sweep's pool). What
// was measured, not what it means (judge/). Includes core/, machine/, text/.
#ifndef MEMSCALE_REPORT_MEASURE_H
#define MEMSCALE_REPORT_MEASURE_H

#include <functional>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "measure/latency.h"
#include "measure/matrix.h"
#include "measure/page_sizes.h"
#include "measure/reasons.h"
#include "measure/rounds.h"

// One version of the pass as measured when choosing the one to bind.
struct PassRate {
  std::string version;  // "SSE2", "AVX2", "AVX-512", "portable"
  double gbps;          // decimal GB/s over one 40 MiB array, read and write
  bool operator==(const PassRate& o) const { return version == o.version && gbps == o.gbps; }
};

// One point of the curve: threads each with a private array of bytes /
// threads; the fastest of a few repetitions of the same passes.
struct CurvePoint {
  int threads;
  long long bytes;   // the total working set over all threads
  double gbps;       // aggregate bandwidth, decimal GB/s, read and write
  bool discarded;    // the system paged in or swapped during it: not used
  bool remeasured = false;  // found slowed, measured once more: gbps is the faster

  bool operator==(const CurvePoint& o) const {
    return threads == o.threads && bytes == o.bytes && gbps == o.gbps &&
           discarded == o.discarded && remeasured == o.remeasured;
  }
};

// The measured curve, as the measurement left it; empty when not measured.
struct Hierarchy {
  std::vector<CurvePoint> points;   // by threads, then by size, as measured
  double seconds = 0;               // how long the measurement took
  long long limit_bytes = 0;        // the largest working set the memory allowed
  bool faults_checked = false;      // whether the system told its major faults
  int cpus = 0;                     // the CPUs the measurement could use
  double other_share = -1;          // CPU time other processes took meanwhile; -1: not told
  double steal_share = -1;          // and the hypervisor

  bool measured() const { return !points.empty(); }
};

// One placement: its name and the CPUs in the order its threads take them.
struct PlacedOrder {
  std::string placement;  // "spread", "compact"
  std::vector<int> cpus;
};

// One point of one round: threads pinned in a placement's order, released
// together; the fastest of the round's repetitions.
struct ScalingPoint {
  int threads = 0;
  std::string placement;
  int round = 0;                  // from 0
  double gbps = 0;                // aggregate, decimal GB/s, read and write
  std::vector<int> cpus;          // the CPU each thread was placed on
  std::vector<int> ran_on;        // where each thread ran at its passes' start and end; -1: not told
  bool moved = false;             // some thread ran elsewhere than placed
  double probe_gbps = 0;          // the probe made just before its round; 0: none
  double slowest_gbps = 0;        // the slowest of the round's repetitions; 0: not told
};

// Pages of a placement's arrays asked about, the ones on another NUMA node.
struct PageCount {
  long long sampled = 0;
  long long elsewhere = 0;
};
struct PlacementPages {
  std::string placement;
  PageCount pages;
};

// The sweep as measured.
struct Scaling {
  std::vector<ScalingPoint> points;   // in the order measured
  std::vector<int> counts;            // the thread counts asked for
  std::vector<std::string> placements;
  int rounds = 0;                     // rounds complete of every placement
  int rounds_asked = 0;
  int rounds_to_decide = 0;           // of the first placement, past those asked
  RoundsEnded ended = RoundsEnded::kAsked;
  double seconds = 0;
  double budget_seconds = 0;
  long long total_bytes = 0;          // the least working set over all threads of a point
  WorkingSetBasis basis = WorkingSetBasis::kNothingTold;  // what that least was taken from
  bool pinned = true;                 // every thread could be pinned where placed
  double other_share = -1;            // CPU time other processes took meanwhile; -1: not told
  double steal_share = -1;            // and the hypervisor
  std::vector<PlacementPages> pages;  // where the arrays' pages lie; empty: not told
  bool measured() const { return !points.empty(); }
};

// Everything measured here for one set of runs; empty where not measured.
struct Measured {
  std::string pass_kernel;           // the pass version memscale binds here: the fastest measured
  std::vector<PassRate> pass_rates;  // what each version measured, as the choice saw it
  Hierarchy hierarchy;               // the caches as measured here
  Scaling scaling;                   // bandwidth by threads, pinned, as measured here
  Latency latency;                   // latency at rest and under load, as measured here
  PageSizes page_sizes;              // the memory level on both page sizes, as measured here
  NodeMatrix matrix;                 // bandwidth and latency node by node, as measured here
  double stated_peak_gbps = 0;       // not measured: a peak the user stated (--peak); 0: none
  double precision = 0;              // not measured: --repeat auto's precision asked, a share
                                     // of each median its interval was to lie within; 0: none
};

// ---- the pass version (pass_kernel.cpp) ----

// Measures the pass versions as memscale does before its first trial and
// records the one it binds with what each measured. False when the
// counter failed (nothing is recorded).
bool MeasurePassKernel(Measured* measured);

// ---- the curve over working sets (hierarchy.cpp) ----

// Timed repetitions of each point; the fastest is the point.
constexpr int kHierarchyRepetitions = 5;
// The most seconds one thread count's sweep may take, with what the sweep
// before it left unused: the two sweeps stay within 10 s on any machine.
constexpr double kHierarchyBudgetSeconds = 4.5;
// Whether the sweep of threads has measured enough: called after each
// point with the points so far.
using HierarchyDone = std::function<bool(const std::vector<CurvePoint>& points, int threads)>;

// Measures the curve at one thread and at min(8, cpus) threads, each sweep
// upward from kFirstBytes in steps of about sqrt(2) until done says so, the
// memory the system can spare is reached, or the sweep's time is spent.
// budget_seconds bounds each sweep, and largest (0: no bound beyond the
// memory) the working set. False with *error when the layer's calls fail.
bool MeasureHierarchy(int cpus, double budget_seconds, long long largest, const HierarchyDone& done,
                      Hierarchy* hierarchy, std::string* error);

// Measures the points of hierarchy at indices which once more, as far as
// budget_seconds allows; each keeps the faster of its two measurements and
// is marked remeasured; the time is added to its seconds. As above on failure.
bool MeasureAgain(const std::vector<size_t>& which, double budget_seconds, Hierarchy* hierarchy,
                  std::string* error);

// ---- what the system tells the sweep (memory_posix.cpp / memory_win.cpp) ----

// Half of the memory the system could give now without swapping, within
// any memory limit of this process's control group; 0 when unknown.
long long SpareMemoryBytes();

#endif  // MEMSCALE_REPORT_MEASURE_H
