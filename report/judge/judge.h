// Judgement: what the runs, the machine and the measurements mean, as pure
// functions with no system calls. The levels of a measured curve and what
// each trial timed by them (levels.cpp); the same by the reported cache
// size where nothing was measured (verdicts.cpp); where bandwidth stops
// growing and why (headline.cpp); whether the machine was busy (busy.cpp).
// Includes runs/, machine/ and measure/ for what they hold, and text/.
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
  // The curve ends on a plateau that begins at least kPastDrop times past
  // the last drop: then memory_gbps is the memory level M. Otherwise it is
  // the level the curve ended on, not confirmed as main memory.
  bool confirmed = false;
  double memory_gbps = 0;          // M, the plateau the curve ends on
  long long memory_from_bytes = 0; // the smallest size of that plateau
  double cache_gbps = 0;           // C, the longest plateau before the last drop; 0 when none
  long long knee_bytes = 0;        // K, the largest size at or above sqrt(C x M); 0 when none
  long long past_knee_bytes = 0;   // the size measured next after K: the knee lies between
  long long largest_bytes = 0;     // the largest size measured
};

// Neighbouring points of a plateau lie within this share of its level. On
// a quiet machine they agree within a few per cent; on a shared virtual
// machine the bandwidth drifts between points by about this much, even
// with the curve smoothed by a running median of three points.
constexpr double kLevelBand = 0.15;
// The fewest points of a plateau the curve ends on.
constexpr int kPlateauPoints = 3;
// The plateau the curve ends on must reach this many times past the last
// size above it before it counts as main memory.
constexpr long long kPastDrop = 4;
// A trial's bandwidth within this share of a level is at that level.
constexpr double kNearLevel = 0.15;
// Where the memory level is not confirmed, only working sets this many
// times below the knee are called cache.
constexpr long long kClearlyBelow = 2;

// The smallest working set the curve of threads must reach before its
// memory level counts as confirmed: one doubling past every trial judged
// at that thread count (with cpus CPUs, 0 when unknown), so that the curve
// covers them. A plateau that ends earlier may be a cache's.
long long CoverBytes(int threads, int cpus);

// The levels of the points of one thread count (discarded points left out),
// in order of size; the memory level is confirmed only from cover bytes on.
Levels FindLevels(const std::vector<CurvePoint>& curve, int threads, long long cover);
// The levels of every thread count the hierarchy holds, fewest threads first.
std::vector<Levels> AllLevels(const Hierarchy& hierarchy);
// The sweep's stop rule: whether the points measured so far confirm the
// memory level of threads, on a machine whose workers had cpus CPUs.
bool MemoryLevelConfirmed(const std::vector<CurvePoint>& points, int threads, int cpus);

// What a trial timed, and why the report says so.
struct Verdict {
  Timed timed;
  std::string reason;
};
// The verdict's name in the table, the CSV, the JSON and the chart:
// "cache", "between", "memory"; "unknown" also for a trial not judged.
const char* TimedName(Timed timed);

// The trial with n workers, at aggregate bandwidth gbps (resolved: the
// clock gave it one), on a machine whose workers had cpus CPUs (0 when
// unknown), judged by the measured levels: its bandwidth against C and M at
// c = min(n, cpus) threads, checked against its working set (n arrays)
// against the knee K. Between two measured thread counts the levels are
// interpolated on a log scale of threads.
Verdict JudgeByMeasurement(int n, double gbps, bool resolved, int cpus,
                           const std::vector<Levels>& levels);

// ---- what each trial timed (verdicts.cpp) ----

// The field's rule of thumb: a working set of at least this many times the
// last-level cache times main memory.
constexpr long long kMemoryFactor = 4;
// The basis of verdicts where the caches were not measured.
constexpr char kReportedBasis[] = "by the reported cache size, not measured";

// The workers' arrays of trial n against the last-level cache in all.
enum class Fit { kFits, kMostlyCached, kMemory, kUnknown };
Fit FitOf(int n, long long cache_total);

// What each row's trial timed: by the measured hierarchy where there is
// one, else by the reported last-level cache (the 4 x rule), and then each
// reason says so.
std::vector<Verdict> JudgeTrials(const Machine& machine, const Hierarchy& hierarchy,
                                 const std::vector<Row>& rows);
// The same with the hierarchy's levels (AllLevels) found already.
std::vector<Verdict> JudgeTrials(const Machine& machine, const Hierarchy& hierarchy,
                                 const std::vector<Levels>& levels, const std::vector<Row>& rows);
// The basis of those verdicts: "measured" or "reported size".
std::string VerdictBasis(const Hierarchy& hierarchy);
// Sets each row's timed and reach as JudgeRows does, for callers that hold
// rows alone.
void SetVerdicts(const Machine& machine, const Hierarchy& hierarchy, std::vector<Row>* rows);

// ---- figures no memory gives (reach.cpp) ----

// n workers each do one worker's work, so the trial with n cannot end
// sooner than the trial with one; its best time may still come out shorter
// by the clock's step on each reading and by the spread of runs of one
// trial on a quiet machine. Beyond this share of n, the speedup is not noise.
constexpr double kSpeedupSlack = 0.25;
// The coarsest step of the clocks memscale reads: Windows' timer ticks every
// 15.625 ms unless a program asks for finer.
constexpr double kClockStepMs = 16;
// A trial this many times faster than the fastest point measured on the
// machine (scaled to its CPUs) is beyond any cache and any memory: the
// curve's points drift by kLevelBand, not by this.
constexpr double kBeyondMeasured = 2;

// The reach of each row's best figure: a trial with n workers whose speedup
// over one worker exceeds n by kSpeedupSlack even with kClockStepMs added
// to its time, or whose bandwidth exceeds kBeyondMeasured times the fastest
// point of the measured curve (at min(n, cpus) threads, scaled linearly in
// threads from the points measured with fewer), is beyond reach: a figure
// cut or edited, or a clock that jumped. With the limit for the latter.
void JudgeReach(const Machine& machine, const Hierarchy& hierarchy, std::vector<Row>* rows);

// ---- where bandwidth stops growing with the threads (saturation.cpp) ----

// The saturation point: the fewest threads whose bandwidth is within this
// share of the highest.
constexpr double kSaturationShare = 0.05;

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
  // Its 95 % interval, by a bootstrap over the rounds; kDisagree: the
  // saturation points of the resamples that reached it.
  int low = 0, high = 0;
  double gbps = 0;              // the highest: the plateau
  int most_threads = 0;         // the most threads measured
  bool reached = true;          // outcome is kReached
  double one_thread_share = -1; // one thread's bandwidth over the plateau; -1 when not measured
  int rounds = 0;               // the rounds it rests on
};

// The best bandwidth of each thread count of placement, over the rounds.
std::map<int, double> BestByThreads(const Scaling& scaling, const std::string& placement);

// A trial of memscale, unpinned, against the pinned sweep's first
// placement at the same thread count: its best bandwidth over the sweep's.
struct AgainstPinned {
  int n;
  double ratio;
};
// Each trial with a bandwidth at a thread count the sweep measured.
std::vector<AgainstPinned> TrialsAgainstPinned(const Scaling& scaling,
                                               const std::vector<Row>& rows);
// The saturation point of each placement measured, in the sweep's order.
std::vector<Saturation> FindSaturation(const Scaling& scaling);

// ---- where bandwidth stops growing (headline.cpp) ----

// How aggregate bandwidth went over the trials.
enum class Growth {
  kNoFigure,   // no trial has a bandwidth memory can give
  kFlat,       // the highest lies within kLevelBand of one worker's
  kStillGrew,  // only the last trial lies within 5 % of the highest
  kStops,      // it stops growing at an earlier trial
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
};
// Where bandwidth stops growing over the judged rows and the likely cause.
Finding FindHeadline(const Machine& machine, const Hierarchy& hierarchy,
                     const std::vector<Row>& rows, const std::vector<Verdict>& verdicts);
// "aggregate bandwidth stops growing at N = k ...; likely cause: ...", the
// answer the runs exist for; "" for kNoFigure. Where memscale's own trials
// still grew, the saturation points measured with threads pinned stand in
// for "the limit lies beyond eight workers".
std::string HeadlineWords(const Finding& finding, const std::vector<Saturation>& pinned);
// The two above, judged from the rows afresh.
std::string Headline(const Machine& machine, const Measured& measured,
                     const std::vector<Row>& rows);
// Whether bandwidth still grew at the last trial: it alone lies within 5 %
// of the highest. Figures beyond reach take no part here or in Headline.
bool StillGrew(const std::vector<Row>& rows);
// "saturates at 12 threads (10-14) at 182.0 GB/s, spread; ...": the
// saturation point of each placement in words, as its outcome says.
std::string SaturationWords(const Saturation& s);
std::string PinnedSaturation(const std::vector<Saturation>& saturations);

// ---- was the machine quiet (busy.cpp) ----

// Notes that say the machine was busy while the runs went on: a load
// average above the CPUs the runs could use, CPU time stolen by the
// hypervisor, a trial whose runs spread far beyond the others'. Each
// begins with prefix and ": " ("busy: " unless told); none for a quiet set.
std::vector<std::string> BusyNotes(const Machine& machine, const std::vector<Row>& rows,
                                   const std::string& prefix = "busy");
// The same for the measurement of the caches, each beginning "busy while
// measuring: ": the CPU time others took during it, the points measured
// again, and a curve that still rose by more than the band as the working
// set grew.
std::vector<std::string> MeasuringBusyNotes(const Hierarchy& hierarchy);
// The same for the thread-count sweep: the CPU time others took during it.
std::vector<std::string> ScalingBusyNotes(const Scaling& scaling);
// The points of the curve (indices into its points) that something slowed:
// each lies further below the next larger working set of its thread count
// than two points of one level can differ.
std::vector<size_t> DisturbedPoints(const Hierarchy& hierarchy);

// ---- the reported cache against the measured curve (disagreement.cpp) ----

// The reported last-level cache and the measured knee disagree when one is
// more than this many times the other: cache sizes drift by a few per cent
// between models and the knee lies between two measured sizes a factor of
// two apart, so only a larger factor says the system reports a cache these
// runs could not use (a hypervisor's, or the whole socket's).
constexpr long long kDisagreement = 2;

struct CacheDisagreement {
  bool disagrees = false;
  long long reported_bytes = 0;  // the reported last-level cache in all; 0 when unknown
  bool one_instance = false;     // only one instance's size is told
  long long knee_bytes = 0;      // the largest knee of a confirmed memory level; 0 when none
};
CacheDisagreement JudgeReportedCache(const Machine& machine, const std::vector<Levels>& levels);

// ---- each mode's analysis, judged once (report.cpp) ----

// What a note says. The comparison and the pooling of saved inputs pick
// notes by their kind, never by their words.
enum class NoteKind {
  kHeadline,       // where aggregate bandwidth stops growing, and why
  kReach,          // figures no memory gives
  kMachine,        // the machine, with whose it is
  kCpus,           // the CPUs the workers had
  kLevels,         // the levels of the measured curve
  kVerdicts,       // what each trial timed, by the measured curve
  kReportedCache,  // what each trial timed, by the reported cache
  kDisagreement,   // the reported cache against the measured knee
  kHypervisor,     // cache sizes a hypervisor reports
  kMeasuringBusy,  // the machine was busy while the caches were measured
  kScaling,        // bandwidth by threads, and the trials against it
  kSweep,          // the sweep by threads in detail
  kPeak,           // a peak the user stated
  kPassKernel,     // the pass version memscale binds
  kContext,        // what else may explain a difference
  kBusy,           // the machine was busy while the runs went on
  kGovernor,       // a frequency governor that may spread the times
};
struct Note {
  NoteKind kind;
  std::string text;
  std::string subject = "";  // the input it belongs to, where one of several pooled
};

// The measured curve, judged: its levels, the reported cache against them,
// and what slowed it.
struct CurveReport {
  std::vector<Levels> levels;     // AllLevels
  CacheDisagreement reported;     // JudgeReportedCache
  std::vector<std::string> busy;  // MeasuringBusyNotes
};
CurveReport JudgeCurve(const Machine& machine, const Hierarchy& hierarchy);

// The sweep by threads, judged: each placement's saturation point and
// what slowed it.
struct ScalingReport {
  std::vector<Saturation> saturations;  // FindSaturation
  std::vector<std::string> busy;        // ScalingBusyNotes
};
ScalingReport JudgeScaling(const Scaling& scaling);

// A set of runs with its machine and what was measured with them, judged:
// every format and chart of the runs reads this, and judges nothing again.
struct RunsReport {
  std::vector<Row> rows;          // each with its verdict and reach
  std::vector<Verdict> verdicts;  // each row's, with its reason
  std::string verdict_basis;      // VerdictBasis
  CurveReport curve;
  ScalingReport scaling;
  std::vector<AgainstPinned> against_pinned;  // TrialsAgainstPinned, where a sweep was measured
  Finding headline;
  bool still_grew = false;        // StillGrew
  std::vector<std::string> busy;  // BusyNotes
};
RunsReport JudgeRuns(const Machine& machine, const Measured& measured,
                     const std::vector<Run>& runs);
// The same from the runs' rows (Summarize).
RunsReport JudgeRows(const Machine& machine, const Measured& measured, std::vector<Row> rows);

#endif  // MEMSCALE_REPORT_JUDGE_H
