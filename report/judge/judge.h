// Judgement: what the runs, the machine and the measurements mean, as pure
// functions with no system calls. This header holds the conclusions as
// data: the levels of a curve, each trial's verdict, the saturation point,
// the headline's finding, the busy notes, the reported cache against the
// knee. Each mode's analysis, judged once from them, is judge/report.h; the
// rules behind them, with their thresholds, judge/rules.h (internal).
// Includes runs/, machine/, measure/, text/.
#ifndef MEMSCALE_REPORT_JUDGE_H
#define MEMSCALE_REPORT_JUDGE_H

#include <map>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "measure/measure.h"
#include "runs/runs.h"

// ---- the levels of a measured curve (levels.cpp) ----

// What the curve of one thread count shows.
struct Levels {
  int threads = 0;
  bool confirmed = false;          // M is main memory's: its plateau reaches far past the drop
  double memory_gbps = 0;          // M, the plateau the curve ends on
  long long memory_from_bytes = 0; // the smallest size of that plateau
  double cache_gbps = 0;           // C, the longest plateau before the last drop; 0 when none
  long long knee_bytes = 0;        // K, the largest size at or above sqrt(C x M); 0 when none
  long long past_knee_bytes = 0;   // the size measured next after K: the knee lies between
  long long largest_bytes = 0;     // the largest size measured
};

// The levels of every thread count the hierarchy holds, fewest threads first.
std::vector<Levels> AllLevels(const Hierarchy& hierarchy);
// The sweep's stop rule: whether the points measured so far confirm the
// memory level of threads, on a machine whose workers had cpus CPUs.
bool MemoryLevelConfirmed(const std::vector<CurvePoint>& points, int threads, int cpus);

// ---- what each trial timed (verdicts.cpp, reach.cpp) ----

struct Verdict {
  Timed timed;
  std::string reason;  // why the report says so
};
// "cache", "between", "memory"; "unknown" also for a trial not judged.
const char* TimedName(Timed timed);
// The basis of verdicts where the caches were not measured.
constexpr char kReportedBasis[] = "by the reported cache size, not measured";
// The workers' arrays of trial n against the last-level cache in all.
enum class Fit { kFits, kMostlyCached, kMemory, kUnknown };
Fit FitOf(int n, long long cache_total);
// Sets each row's timed and reach as JudgeRows does, for callers that hold
// rows alone.
void SetVerdicts(const Machine& machine, const Hierarchy& hierarchy, std::vector<Row>* rows);
// A trial this many times faster than the fastest point measured (scaled
// to its CPUs) is beyond any memory: points drift by the level band, not 2x.
constexpr double kBeyondMeasured = 2;

// ---- where bandwidth stops growing with the threads (saturation.cpp) ----

// What the rounds say of the saturation point.
enum class SaturationOutcome {
  kReached,     // fewer threads than the most come within the share, in the interval too
  kNotReached,  // only the most threads measured come within it, in the interval too
  kDisagree,    // the interval holds both: low-high threads, or not reached
  kOneCount,    // one thread count measured (one usable CPU): nothing to find
};

struct Saturation {
  std::string placement;
  SaturationOutcome outcome = SaturationOutcome::kReached;
  int threads = 0;              // the saturation point
  int low = 0, high = 0;        // its 95 % interval by a bootstrap over the rounds
  double gbps = 0;              // the highest: the plateau
  int most_threads = 0;         // the most threads measured
  bool reached = true;          // outcome is kReached
  double one_thread_share = -1; // one thread's bandwidth over the plateau; -1 when not measured
  int rounds = 0;               // the rounds it rests on
};

// The best bandwidth of each thread count of placement, over the rounds.
std::map<int, double> BestByThreads(const Scaling& scaling, const std::string& placement);

// A trial's best bandwidth over the pinned sweep's first placement's at n.
struct AgainstPinned {
  int n;
  double ratio;
};

// ---- where bandwidth stops growing (headline.cpp) ----

// How aggregate bandwidth went over the trials.
enum class Growth {
  kNoFigure,   // no trial has a bandwidth memory can give
  kFlat,       // the highest lies within kLevelBand of one worker's
  kStillGrew,  // only the last trial lies within 5 % of the highest
  kStops,      // it stops growing at an earlier trial
  kGrewPinned, // it stops over the trials, but the pinned sweep grew past that N
};
// Why it stops growing, most likely.
enum class Cause {
  kSharedCpus,      // from cpus + 1 workers share the CPUs they could use
  kCacheMeasured,   // the stopping trial timed the cache, by the measured curve
  kMemoryMeasured,  // main memory, by the measured curve
  kCacheReported,   // the stopping trial's arrays lie within 4 x the reported cache
  kMemoryReported,  // main memory, by the reported cache
};
// The headline's finding, as data.
struct Finding {
  Growth growth = Growth::kNoFigure;
  int stop_n = 0;           // kStops: the first trial within 5 % of the highest
  double stop_gbps = 0;
  int highest_n = 0;        // the highest best bandwidth
  double highest_gbps = 0;
  double first_gbps = 0;    // kFlat: N = 1's
  int last_n = 0;           // kStillGrew: the last trial
  int cpus = 0;             // kSharedCpus: the CPUs the workers could use
  std::vector<Cause> causes;
  Saturation pinned;        // kGrewPinned: the sweep's first placement, which decides
};
// The runs and the pinned sweep answer one question: where bandwidth stops
// growing. Where the trials stop at N but the sweep, pinned and over more
// threads, grew past N (not reached, or reached or disagreeing only above
// N), the sweep decides: kGrewPinned, and the cause is the sweep's (main
// memory where it saturates, none where it still grew or its rounds
// disagree). Otherwise the finding stands.
void DecideWithSweep(const std::vector<Saturation>& pinned, Finding* finding);
// "aggregate bandwidth stops growing at N = k ...; likely cause: ..."; ""
// for kNoFigure. Where the trials still grew, the pinned saturation points.
std::string HeadlineWords(const Finding& finding, const std::vector<Saturation>& pinned);
// "saturates at 12 threads (10-14) at 182.0 GB/s, spread; ...".
std::string SaturationWords(const Saturation& s);
std::string PinnedSaturation(const std::vector<Saturation>& saturations);

// ---- was the machine quiet (busy.cpp) ----

// Notes that say the machine was busy while the runs went on (load, steal,
// other work, a trial's spread), each beginning "prefix: "; none if quiet.
std::vector<std::string> BusyNotes(const Machine& machine, const std::vector<Row>& rows,
                                   const std::string& prefix = "busy");
// The points of the curve (indices) that something slowed: further below
// the next larger working set than two points of one level can differ.
std::vector<size_t> DisturbedPoints(const Hierarchy& hierarchy);

// ---- the reported cache against the measured curve (disagreement.cpp) ----

// The reported last-level cache and the measured knee disagree when one is
// more than this many times the other: the knee lies between two sizes 2x
// apart, so only more says the runs could not use the cache reported.
constexpr long long kDisagreement = 2;
struct CacheDisagreement {
  bool disagrees = false;
  long long reported_bytes = 0;  // the reported last-level cache in all; 0 when unknown
  bool one_instance = false;     // only one instance's size is told
  long long knee_bytes = 0;      // the largest knee of a confirmed memory level; 0 when none
};

#endif  // MEMSCALE_REPORT_JUDGE_H
