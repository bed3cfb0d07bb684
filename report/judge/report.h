// Each mode's analysis, judged once (report.cpp): a set of runs, the
// measured curve, the sweep by threads, each with its notes' kinds. Every
// format, chart and the comparison read these, and judge nothing again.
// Part of judge/'s offer, beside judge.h.
#ifndef MEMSCALE_REPORT_JUDGE_REPORT_H
#define MEMSCALE_REPORT_JUDGE_REPORT_H

#include <map>
#include <string>
#include <vector>

#include "judge/judge.h"
#include "judge/page_sizes.h"
#include "judge/trust.h"

// What a note says: the comparison and the pooling pick notes by kind.
enum class NoteKind {
  kBusyFirst,      // other work took the CPUs: the figures are lower bounds
  kHeadline,       // where aggregate bandwidth stops growing, and why
  kReach,          // figures no memory gives
  kIntervals,      // how precise each median is, and the runs it still needs
  kDisturbed,      // runs made while something outside used the memory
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
  kPageSizes,      // what 2 MiB pages change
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

// The measured curve, judged.
struct CurveReport {
  std::vector<Levels> levels;     // AllLevels
  CacheDisagreement reported;     // JudgeReportedCache
  std::vector<std::string> busy;  // MeasuringBusyNotes
  LevelsCheck check;              // CheckLevels: failed, no verdict rests on the curve
};
CurveReport JudgeCurve(const Machine& machine, const Hierarchy& hierarchy);

// The sweep by threads, judged.
struct ScalingReport {
  std::vector<Saturation> saturations;  // FindSaturation
  std::vector<std::string> busy;        // ScalingBusyNotes
  DisturbedRounds disturbed;            // FindDisturbedRounds: left out of every figure
  PageSizeEffect page_sizes;            // JudgePageSizes, where measured with the sweep
};
ScalingReport JudgeScaling(const Scaling& scaling);
// A placement's plateau (the highest best bandwidth) and the fewest threads
// within the saturation share of it, 0 where only the most threads come
// within it: the point FindSaturation gives, without its bootstrap, for
// reports over many machines at once.
struct Plateau {
  double gbps = 0;
  int threads = 0;
};
Plateau FindPlateau(const Scaling& scaling, const std::string& placement);
// The median bandwidth of each thread count of placement over its rounds
// (of an even number, the mean of the middle two): beside the best
// (BestByThreads), which is a best case.
std::map<int, double> MedianByThreads(const Scaling& scaling, const std::string& placement);

// What stops one thread's bandwidth from growing with more threads, named
// from latency at rest and under load, and from what the sweep counted.
enum class LimiterKind {
  kMemorySystem,     // latency climbs as bandwidth stops: controllers and channels busy
  kCoreConcurrency,  // latency stays near rest: one core keeps too few lines in flight
  kSharedCpus,       // the sweep's threads were moved onto others' CPUs
  kPagesOffNode,     // the sweep's pages lay on another NUMA node
  kCannotTell,
};
// Why the limiter cannot be told.
enum class Unclear {
  kNone,
  kNotLoaded,     // latency under load was not measured
  kBusy,          // other work took the CPUs meanwhile
  kOverlap,       // the ratio's range spans a bound of the rule
  kBetween,       // the ratio lies between the two bounds
  kStillGrowing,  // latency climbed, but bandwidth still grew over the last levels
  kSweepGrew,     // latency climbed, but the pinned sweep still grew at its most threads
};
// The limiter with its evidence, as figures.
struct Limiter {
  LimiterKind kind = LimiterKind::kCannotTell;
  Unclear unclear = Unclear::kNotLoaded;
  double rest_ns = 0;          // the memory level at rest (the load idle)
  double loaded_ns = 0;        // under the heaviest load
  double ratio = 0, ratio_low = 0, ratio_high = 0;  // loaded over rest, and its range
  double loaded_gbps = 0;      // what the heaviest load moved
  double last_growth = 0;      // bandwidth's growth over the last two levels, a share
  int load_threads = 0;
  double lines_in_flight = 0;  // measured with the chains; 0 where not
  double little_lines = 0;     // one thread's bandwidth x latency at rest / 64 B; 0 where not
  double core_gbps = 0;        // one core by Little's law: lines in flight x 64 B / latency
  int moved_points = 0;        // the sweep's points with a thread moved
  long long off_node = 0, sampled = 0;  // the sweep's pages off their node, of those asked
  double page_size_gain = 0;   // one thread's gain with 2 MiB pages, measured (a share); 0: none
  int loaded_rounds = 0;       // the rounds under load it rests on
  int rounds_to_decide = 0;    // of those, made past the rounds asked to decide it
  RoundsEnded ended = RoundsEnded::kAsked;  // what ended them
  double budget_seconds = 0;   // latency's
};
// Whether more rounds under load could decide a limiter that cannot be
// told: ranges that span a bound narrow as rounds are added, and bandwidth
// that grew by no more than twice the saturation share over the last
// levels may have grown by noise.
bool LimiterOpen(const Limiter& limiter);
// Whether more rounds could decide a saturation point: the rounds disagree.
bool SaturationOpen(const Saturation& saturation);
// How saved results and the notes name a limiter, and why it cannot be
// told; the limiter with its evidence in words (limiter.cpp).
const char* LimiterName(LimiterKind kind);
const char* UnclearName(Unclear unclear);
std::string LimiterWords(const Limiter& limiter);
// Latency, judged.
struct LatencyReport {
  Limiter limiter;
  long long memory_from_bytes = 0;  // the least size at the memory level's latency; 0: none
  std::vector<std::string> busy;    // LatencyBusyNotes
};
// From the latency measured and the sweep (unmeasured where not run).
LatencyReport JudgeLatency(const Latency& latency, const Scaling& scaling);

// A set of runs with its machine and measurements, judged: every format and
// chart of the runs reads this, and judges nothing again.
struct RunsReport {
  std::vector<Row> rows;          // each with its verdict and reach
  std::vector<Verdict> verdicts;  // each row's, with its reason
  std::string verdict_basis;      // VerdictBasis
  CurveReport curve;
  ScalingReport scaling;
  LatencyReport latency;          // where latency was measured with the runs
  std::vector<AgainstPinned> against_pinned;  // TrialsAgainstPinned, where a sweep was measured
  Finding headline;
  bool still_grew = false;        // StillGrew
  std::vector<std::string> busy;  // BusyNotes
  BusyFirst busy_first;           // other work took the CPUs: said before the headline
  double precision = 0;           // the precision runs were made for (a share); 0: none asked
  DisturbedRuns disturbed;        // FindDisturbed: runs left out of rows
};
RunsReport JudgeRuns(const Machine& machine, const Measured& measured,
                     const std::vector<Run>& runs);
// The same from the runs' rows (Summarize).
RunsReport JudgeRows(const Machine& machine, const Measured& measured, std::vector<Row> rows);

#endif  // MEMSCALE_REPORT_JUDGE_REPORT_H
