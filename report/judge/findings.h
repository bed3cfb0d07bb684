// What judge/ concludes, as data and nothing else: each finding is a type
// with its figures, and each mode's analysis holds all of its findings.
// output/ words them, saved/ and exports/ write them; none of them needs
// the rules (judge.h) to read an analysis. Types, and the kinds' names.
// Includes runs/, machine/, measure/.
#ifndef MEMSCALE_REPORT_JUDGE_FINDINGS_H
#define MEMSCALE_REPORT_JUDGE_FINDINGS_H

#include <map>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "measure/measure.h"
#include "runs/runs.h"

// ---- the levels of a measured curve ----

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

// The first check the measured levels fail, in the order they are made:
// the kind of a LevelsCheck.
enum class FailedLevelsCheck {
  kPassed,
  kMemoryFell,   // more threads gave a memory level lower beyond the band
  kCacheFell,    // more threads gave a cache level lower beyond the band
  kLevelsClose,  // a cache level not clearly above its memory level
};
struct LevelsCheck {
  FailedLevelsCheck failed = FailedLevelsCheck::kPassed;
  int fewer = 0, more = 0;         // the thread counts compared; kLevelsClose: both the one
  double fewer_gbps = 0, more_gbps = 0;  // their levels; kLevelsClose: cache and memory
  double limit = 0;  // kMemoryFell, kCacheFell: the band (a share); kLevelsClose: the least factor
};

// ---- what each trial timed ----

// Why a trial timed what it did, or why that cannot be told.
enum class VerdictWhy {
  kNotMeasured,       // the hierarchy was not measured
  kNoTime,            // the trial took 0 ms: no bandwidth
  kAllDiscarded,      // every point of the curve at those threads was discarded
  kNoDrop,            // the curve shows no drop from a cache level
  kCacheUnconfirmed,  // at the cache level, arrays well below the knee, memory level not confirmed
  kNotConfirmed,      // the memory level is not confirmed
  kAtLevel,           // at a level, its arrays on that level's side of the knee
  kBetweenLevels,     // between the two levels
  kCacheSpeedYet,     // at the cache speed, yet its arrays lie past the knee
  kMemorySpeedYet,    // at the memory speed, yet its arrays lie within the knee
  kMemoryBySweep,     // above the curve's memory level, but at the sweep's at the same
                      // threads, its arrays past the knee: the sweep decides
  kCurveDisturbed,    // the levels failed a check: check
  kReportedCache,     // by the reported last-level cache and the 4 x rule
  kCacheUnknown,      // no curve, and the last-level cache is unknown
};
// Where a trial's arrays lie against the knee.
enum class KneeSide { kWithin, kAt, kPast };
struct Verdict {
  Timed timed = Timed::kNotJudged;
  VerdictWhy why = VerdictWhy::kNotMeasured;
  // The figures the reason rests on; those its kind does not use stay 0.
  int at_threads = 0;             // the curve's thread count it was held against
  int between_fewer = 0, between_more = 0;  // the counts interpolated between; 0: measured
  double gbps = 0;                // the trial's bandwidth
  double cache_gbps = 0, memory_gbps = 0;   // the levels, bounds where interpolated
  double sweep_gbps = 0;          // kMemoryBySweep: the sweep's best at the same threads
  bool bounded = false;           // interpolated: cache at least, memory at most
  long long working_set = 0;      // the trial's arrays
  long long knee_bytes = 0, past_knee_bytes = 0, largest_bytes = 0;
  KneeSide side = KneeSide::kWithin;
  LevelsCheck check;              // kCurveDisturbed
};
// The workers' arrays of trial n against the last-level cache in all.
enum class Fit { kFits, kMostlyCached, kMemory, kUnknown };

// A trial this many times faster than the fastest point measured (scaled
// to its CPUs) is beyond any memory: points drift by the level band, not 2x.
constexpr double kBeyondMeasured = 2;

// ---- where bandwidth stops growing with the threads ----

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
  int threads = 0;              // the saturation point, read off the curve of every round
  int low = 0, high = 0;        // its 95 % interval: where another run of as many rounds would put it
  double gbps = 0;              // the curve's highest: the plateau the point is judged against
  int top_threads = 0;          // the count at the curve's highest
  double point_gbps = 0;        // the curve at the point
  double best_gbps = 0;         // the highest best-of-rounds figure, shown beside it
  int most_threads = 0;         // the most threads measured
  double one_thread_share = -1; // one thread's bandwidth over the plateau; -1 when not measured
  int rounds = 0;               // the rounds it rests on
  double spread = 0;            // a point's spread about the curve (sigma of its log, ~ a share)
  double within_spread = -1;    // a point's spread within its round (its repetitions); -1: not told
  double half_width = 0;        // the widest count's 95 % half width for another run (a share)
  double rounds_width = 0;      // the part of it more rounds narrow (the rest: the machine's state)
};

// A trial's best bandwidth over the pinned sweep's first placement's at n,
// and whether the two agree: within the band two points of one level
// differ by, or the trial faster or slower beyond it.
enum class Against { kWithin, kFaster, kSlower };
struct AgainstPinned {
  int n = 0;
  double ratio = 0;
  Against against = Against::kWithin;
  bool cached = false;  // the trial timed a cache, by its verdict: the sweep's arrays lie past it
};
// The band the trials and the pinned sweep agree within (a share): two
// points of one level differ by up to it.
constexpr double kAgainstBand = 0.15;

// How aggregate bandwidth went over the trials.
enum class Growth {
  kNoFigure,   // no trial has a bandwidth memory can give
  kFlat,       // the highest lies within the level band of one worker's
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
  // The runs whose curve the figures are read off, as the sweep's rounds
  // are (FindRunsCurve); 0: the rows' best figures, of one run or of rows
  // given without their runs.
  int runs = 0;
  int stop_n = 0;           // kStops: the first trial within 5 % of the highest
  double stop_gbps = 0;
  int low = 0, high = 0;    // runs > 0: where another run would stop (its 95 % interval)
  bool either = false;      // runs > 0: another run may find the other of kStops and kStillGrew
  int highest_n = 0;        // the highest bandwidth (the best, or the curve's)
  double highest_gbps = 0;
  double first_gbps = 0;    // kFlat: N = 1's
  double band = 0;          // kFlat: the level band it lies within (a share)
  int last_n = 0;           // kStillGrew: the last trial
  int cpus = 0;             // kSharedCpus: the CPUs the workers could use
  std::vector<Cause> causes;
  Saturation pinned;        // kGrewPinned: the sweep's first placement, which decides
};

// ---- was the machine quiet ----

// What made a machine busy, or slowed a measurement.
enum class BusyKind {
  kOtherProcesses,  // share: other processes' share of the CPU time
  kHypervisor,      // share: the hypervisor's (steal time)
  kSpread,          // n: one trial's runs spread far beyond the other trials'
  kRemeasured,      // threads: points of the curve that ran slower than a larger one, measured again
  kRose,            // threads: the curve rose as the working set grew
};
// While what it was.
enum class BusyDuring { kRuns, kCaches, kSweep, kLatency };
struct Busy {
  BusyKind kind = BusyKind::kOtherProcesses;
  BusyDuring during = BusyDuring::kRuns;
  double share = 0, threshold = 0;   // kOtherProcesses, kHypervisor: the share and its limit
  int n = 0;                         // kSpread: the trial
  double spread = 0, median_spread = 0;  // kSpread: slowest over fastest, its and the median's
  int threads = 0;                   // kRemeasured, kRose: the curve's thread count
  std::vector<long long> sizes;      // kRemeasured: the points measured again
  double low_gbps = 0, high_gbps = 0;      // kRose: the first rise, from the smaller size
  long long low_bytes = 0, high_bytes = 0;
  int more_rises = 0;                // kRose: further rises at those threads
  bool remeasured = false;           // kRose: points were measured again too
  double band = 0;                   // kRose: the level band (a share)
};

// The largest share of the CPU time other processes took during the runs or
// any measurement made with them, and whether it passes the busy share.
struct BusyFirst {
  bool busy = false;
  double share = -1;      // -1: nothing told
  double threshold = 0;   // the busy share it is held to
};

// The probes beside the runs, judged: a run whose probe fell clearly below
// the probes' level at rest was disturbed, and takes no part in the figures.
struct DisturbedRuns {
  int probed = 0;           // runs with a probe beside them
  bool judged = false;      // enough of them to tell a level at rest
  double rest_gbps = 0;     // that level: the median of the probes taken as quiet
  int quiet = 0;            // those: the upper half, or all above the lowest that lie far below
  double spread_gbps = 0;   // their robust spread about it
  double limit_gbps = 0;    // a probe below this was disturbed
  int total = 0;            // the runs judged
  std::vector<size_t> runs; // the disturbed runs, as indices into them
  std::vector<double> run_gbps;  // the disturbed runs' probes
};
// The thread sweep's rounds judged alike, by the probe made just before
// each round.
struct SweepRound {
  std::string placement;
  int round = 0;
  double probe_gbps = 0;
};
struct DisturbedRounds {
  std::vector<SweepRound> rounds;  // the probed rounds, in the order measured
  DisturbedRuns judged;            // its runs: indices into rounds
};

// ---- the reported cache against the measured curve ----

struct CacheDisagreement {
  bool disagrees = false;
  long long reported_bytes = 0;  // the reported last-level cache in all; 0 when unknown
  bool one_instance = false;     // only one instance's size is told
  long long knee_bytes = 0;      // the largest knee of a confirmed memory level; 0 when none
};

// ---- what 2 MiB pages change ----

enum class PageSizeVerdict {
  kNotMeasured,
  kNotGranted,   // the arrays advised for 2 MiB pages got too few of them
  kBothHuge,     // memscale's own arrays got 2 MiB pages too: nothing to compare
  kFaster,       // 2 MiB pages move more, beyond the noise and the floor
  kSlower,       // less
  kWithinNoise,  // page size does not limit this machine: the interval lies within the floor
  kUnclear,      // the rounds spread too much to tell
};

// One thread count: the medians over the rounds and the paired ratio.
struct PageSizeRatio {
  int threads = 0;
  double system_gbps = 0;  // memscale's arrays, the median of the rounds
  double huge_gbps = 0;    // the arrays advised for 2 MiB pages
  int rounds = 0;          // rounds with both
  double ratio = 0;        // the median of the rounds' huge / system
  Interval interval;       // of that median, from order statistics (kIntervalLevel where 6 rounds)
  long long system_granted = -1, huge_granted = -1;  // bytes in 2 MiB pages; -1: not told
  long long bytes = 0;     // the threads' arrays of one page size
  PageSizeVerdict verdict = PageSizeVerdict::kNotMeasured;
};

struct PageSizeEffect {
  PageSizeVerdict verdict = PageSizeVerdict::kNotMeasured;  // one thread's, which leads
  std::vector<PageSizeRatio> ratios;  // one thread first, then all the sweep's threads
  PagesWhy why_not_huge;              // as measured
  std::string thp;                    // the transparent huge page mode the system tells; "": not told
  ThpMode thp_mode = ThpMode::kNotTold;  // that mode as a kind
  long long system_page_bytes = 0;
  double floor = 0;                   // a ratio this far off 1 counts (a share)
};

// ---- what limits one thread's bandwidth ----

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
  kOverlap,       // the ratio's range spans the rule's bound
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
  double load_growth = 0;      // the load offered over those levels (its share of time busy), a share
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

// ---- each mode's analysis ----

// The measured curve, judged.
struct CurveReport {
  std::vector<Levels> levels;     // each thread count's, fewest threads first
  CacheDisagreement reported;
  std::vector<Busy> busy;         // while the caches were measured
  LevelsCheck check;              // failed: no verdict rests on the curve
};

// Figures by placement, then by thread count.
using ByPlacement = std::map<std::string, std::map<int, double>>;

// The sweep by threads, judged.
struct ScalingReport {
  std::vector<Saturation> saturations;  // each placement's, in the sweep's order
  std::vector<Busy> busy;               // while the sweep was measured
  DisturbedRounds disturbed;            // left out of every figure
  PageSizeEffect page_sizes;            // where measured with the sweep
  std::vector<bool> point_disturbed;    // each point of the sweep: in a disturbed round
  std::vector<size_t> counted;          // the points that count, as indices, in their order
  ByPlacement best;     // the best bandwidth of each thread count, over the points that count
  ByPlacement median;   // their median (of an even number, the mean of the middle two)
  bool placements_differ = false;  // two placements saturate, at different threads
  // The best point of each thread count of each placement, of those that
  // count, as indices: placements in the sweep's order, then by threads.
  std::vector<size_t> best_points;
  int moved_points = 0;            // points with a thread that ran elsewhere than placed
  // The last-level caches' domains the machine tells among its usable
  // CPUs (0: not told), and how many of them each of best_points' threads
  // covered (0 each: not told).
  int llc_domains = 0;
  std::vector<int> best_domains;
  // A guest whose system reports one last-level cache for all its CPUs:
  // the host's domains (an EPYC's CCDs) are hidden from placement.
  int hidden_domains_cpus = 0;     // the CPUs that one cache is told to serve; 0: not hidden
  long long pages_elsewhere = 0;   // sampled pages on another node than their thread's
};

// Latency, judged.
struct LatencyReport {
  Limiter limiter;
  long long memory_from_bytes = 0;  // the least size at the memory level's latency; 0: none
  std::vector<Busy> busy;           // while latency was measured
};

// Whose the machine and its measurements are: how the report knows they
// belong with what it shows.
enum class Origin {
  kMeasuredHere,  // measured here, now, with what is shown
  kRanHere,       // measured where memscale-report ran the runs (--repeat, --configs)
  kSaved,         // as saved in source, with what it holds
  kAssumedFiles,  // memscale's lines in files: assumed this machine, though they may be another's
  kAssumedStdin,  // memscale's lines on standard input: assumed this machine
  kMeasureSays,   // memscale's lines in files, made on this machine as --measure says
  kDocument,      // a set of a saved comparison: as the document says (told)
};
// What a saved input held beside its machine.
enum class SavedHolds { kRuns, kSweep, kLatency, kCurve };
struct Provenance {
  Origin origin = Origin::kMeasuredHere;
  std::string source;           // kSaved: the file saved, as named
  SavedHolds holds = SavedHolds::kRuns;
  bool configs = false;         // kRanHere: in shuffled rounds under command (--configs)
  std::string command;          // configs: the command memscale ran under; "": memscale alone
  bool others_assumed = false;  // kSaved: other inputs, memscale's lines, assumed the same machine's
  std::string curve_source;     // several saved inputs pooled: the one whose curve is used
  int curves = 0;               // of them, those that held a curve
  bool curves_dated = true;     // the newest curve taken by date; false: the first (none dated)
  std::string told;             // kDocument: the document's own words
};

// The memory's peak by the devices the firmware lists (SMBIOS type 17), as
// the firmware claims them: each channel a populated device's locator
// names moves its slowest device's configured MT/s x 8 bytes.
struct DevicesPeak {
  bool read = false;          // the devices were read
  int devices = 0;            // populated
  bool channels_named = false;  // every populated device's locator names its channel
  int channels = 0;           // channels with a device
  int speed_mts = 0;          // the slowest configured speed among them
  double gbps = 0;            // their peak; 0: not known
  bool uneven = false;        // the channels hold different numbers of devices
  int below_rated = 0;        // devices configured below the speed they are rated for
};
// Well-tuned code sustains this share of the memory's peak (McCalpin's
// STREAM results; the Mess benchmark; STREAM Triad on Azure HBv3/HBv4
// about 81-85 %): docs/method.md.
constexpr double kTypicalShareLow = 0.70;
constexpr double kTypicalShareHigh = 0.90;

// A peak the user stated (--peak), or else the devices', against what was
// measured: each sweep placement's plateau or highest, and memscale's
// highest trial, as a share of it. Bandwidth measured above it says it is
// not this machine's limit.
enum class PeakOf { kPlateau, kStillRising, kHighest, kTrial };
enum class PeakFrom { kNone, kStated, kDevices };
struct PeakShare {
  PeakOf of = PeakOf::kHighest;
  std::string placement;  // the sweep's; "" for the trial
  int n = 0;              // the trial's workers
  double gbps = 0;
  double share = 0;       // of the peak
};
struct PeakCheck {
  PeakFrom from = PeakFrom::kNone;
  double peak_gbps = 0;   // 0: none stated or known
  bool above = false;     // measured above it
  std::vector<PeakShare> shares;
  DevicesPeak devices;    // what the devices give, whichever peak is used
};

// ---- the answer a report opens with: where, why, how sure ----

// Where bandwidth stops.
enum class AnswerWhere {
  kNotMeasured,  // bandwidth by threads was not measured (latency alone)
  kNoFigure,   // nothing memory could give was measured
  kOneCount,   // one usable CPU: nothing to grow over
  kFlat,       // one worker already moved it: more workers moved no more
  kStops,      // it stops growing at `at`
  kStillGrew,  // it still grew at `at`, the most measured
};
// Why, most likely.
enum class AnswerWhy {
  kNotJudged,     // nothing measured or told tells it
  kMemory,        // main memory's bandwidth
  kCache,         // the stopping trial timed a cache, not memory
  kBetween,       // the stopping trial's bandwidth lay between the cache's and memory's
  kSharedCpus,    // the workers shared the CPUs they could use
  kLimiter,       // latency under load names it: `limiter`
  kNotToldApart,  // the sweep alone cannot tell the memory system from the cores
};
// The one thing that would settle it.
enum class Settle {
  kNothing,     // settled
  kQuiet,       // something else took the machine: measure again quiet
  kMoreRuns,    // the medians' intervals take more runs (--repeat auto)
  kMoreRounds,  // the sweep's rounds ended open (a larger --budget)
  kLatency,     // --latency would tell why
};
struct Answer {
  AnswerWhere where = AnswerWhere::kNoFigure;
  bool threads = false;        // the pinned sweep's threads; false: memscale's workers N
  std::string placement;       // the sweep's, where threads
  int at = 0;                  // where it stops, or the most it still grew at
  double gbps = 0;
  int low = 0, high = 0;       // where another run would put it; 0: no interval
  bool either = false;         // another run may find the other of stops and still grows
  int most = 0;                // the most workers or threads measured
  AnswerWhy why = AnswerWhy::kNotJudged;
  bool measured = false;       // the why was measured here; false: the system's claim
  int cpus = 0;                // kSharedCpus: the CPUs the workers could use
  LimiterKind limiter = LimiterKind::kCannotTell;
  Unclear unclear = Unclear::kNone;  // kLimiter, kCannotTell: why it cannot tell
  int count = 0;               // the runs, or the sweep's rounds, made
  bool rounds = false;         // count is rounds
  int left_out = 0;            // of them, disturbed and left out
  bool busy = false;           // something else took the machine while measured
  Settle settle = Settle::kNothing;
  int runs_needed = 0;         // kMoreRuns: the runs every median's interval takes
};

// A set of runs with its machine and measurements, judged: every format and
// chart of the runs reads this, and judges nothing again.
struct RunsReport {
  std::vector<Row> rows;          // each with its verdict and reach
  std::vector<Verdict> verdicts;  // each row's, with its reason
  bool measured_basis = false;    // the verdicts rest on the measured curve, not the reported cache
  std::vector<Fit> reported_fit;  // by the reported cache: trial N's at [N - 1]; empty: unknown
  int shared_from = 0;            // workers share CPUs from this N on; 0: they never do
  bool governor_varies = false;   // the frequency governor told may change the clock
  CurveReport curve;
  ScalingReport scaling;
  LatencyReport latency;          // where latency was measured with the runs
  std::vector<AgainstPinned> against_pinned;  // where a sweep was measured
  Saturation runs_curve;          // read off the runs as rounds; rounds 0: no runs given
  Finding headline;
  bool still_grew = false;        // bandwidth still grew at the last trial, or another run may find so
  std::vector<Busy> busy;         // while the runs went on
  BusyFirst busy_first;           // other work took the CPUs: said before the headline
  double precision = 0;           // the precision runs were made for (a share); 0: none asked
  DisturbedRuns disturbed;        // runs left out of rows
  PeakCheck peak;                 // against a stated peak, where one was
  Answer answer;
};

// Where runs are made until every median is precise: what the runs so far
// need, over those not disturbed (a disturbed run is made again).
struct PrecisionPlan {
  DisturbedRuns disturbed;
  long needed = 0;        // runs in all the medians need: at least those made
  double widest = 0;      // the widest interval's half width (a share); infinite: none yet
  int widest_n = 0;       // its trial
};

// ---- the node-by-node matrix (matrix.cpp) ----

// One cell, judged: the median of its measurements and their range.
struct MatrixFigure {
  int cpu_node = -1;
  int memory_node = -1;
  int threads = 0;
  double gbps = 0, gbps_low = 0, gbps_high = 0;  // over its rounds; 0: not measured
  double ns = 0, ns_low = 0, ns_high = 0;        // the chase at rest; 0: not measured
  double share = 0;           // of the best cell's median
  bool local = false;         // threads and memory on one node
  double off_share = -1;      // of its pages sampled, the share off memory_node; -1: not told
  bool misplaced = false;     // more than kMatrixOffShare off: no verdict uses it
};
// What the remote cells cost against the local ones.
enum class RemoteCost {
  kNotMeasured,  // one node, no memory bound to another, or no pair to compare
  kPenalty,      // remote below local by more than kRemoteBand on average, and every
                 // remote cell beyond the band below its row's local one in every round
  kWithin,       // within kRemoteBand on average: no penalty this can tell
  kUnclear,      // beyond it on average, but some such cell not below local in a round
};
// A node whose own memory moves clearly less than its siblings' move theirs:
// its median below theirs by more than kSlowNodeBand, and so in every round.
struct SlowNode {
  int node = -1;
  double gbps = 0;           // its local cell's median
  double siblings_gbps = 0;  // the median of the other local cells' medians
  double shortfall = 0;      // 1 - gbps / siblings_gbps
};
// A node's own curve, judged as the sweep's placements are: its plateau
// and saturation point, with where another run would put it.
struct NodeCurve {
  int node = -1;
  Saturation saturation;
};
struct MatrixReport {
  bool measured = false;
  std::vector<int> rows, columns;
  std::vector<MatrixFigure> cells;   // row by row, as measured
  double best_gbps = 0;
  RemoteCost remote = RemoteCost::kNotMeasured;
  double local_gbps = 0, remote_gbps = 0;  // the means of their medians the verdict compared
  double local_ns = 0, remote_ns = 0;      // and of their chases
  double penalty = 0;                      // 1 - remote / local
  double nearest = 0, farthest = 0;        // the least and the most of one cell against its row
  double cpuless_gbps = 0, cpuless_ns = 0; // the means of the cells of CPU-less nodes
  double remote_latency = 0;    // remote_ns / local_ns; 0: not measured
  double cpuless_share = 0;     // cpuless_gbps / local_gbps; 0: not measured
  double cpuless_latency = 0;   // cpuless_ns / local_ns; 0: not measured
  std::vector<SlowNode> slow;
  std::vector<int> cpuless;     // columns without a row: memory with no usable CPU
  std::vector<int> memoryless;  // rows without a column: CPUs with no memory of their own
  std::vector<int> misplaced;   // cells (indices) whose pages lay elsewhere
  std::vector<NodeCurve> curves;  // each node's own, where measured, in the rows' order
  MatrixLack lack = MatrixLack::kNone;
  int measurements = 0;         // rounds asked over every cell
  int rounds = 0;               // and made
  double seconds = 0, budget_seconds = 0;
};
// Remote within this share of local is no penalty to name: a cell's
// measurements spread by a few per cent, and a remote node costs 30 % and
// more on the servers that have them.
constexpr double kRemoteBand = 0.10;
// A node's own memory this much below its siblings' is named: beyond what
// a cell's spread and a node's share of the noise explain.
constexpr double kSlowNodeBand = 0.15;
// A cell with more of its sampled pages off the node it bound them to is
// not what it says.
constexpr double kMatrixOffShare = 0.05;

// The sweep by threads with what was measured beside it, judged.
struct SweepReport {
  ScalingReport scaling;
  LatencyReport latency;          // where measured with the sweep
  CurveReport curve;              // where the caches were measured
  BusyFirst busy_first;
  PeakCheck peak;                 // against a stated peak, where one was
  MatrixReport matrix;            // where the node matrix was measured
  Answer answer;
};

// The rules' figures that the findings' words quote, so that the words
// say the rule the verdict used.
// The field's rule of thumb: a working set of at least this many times the
// last-level cache times main memory.
constexpr long long kMemoryFactor = 4;
// Bandwidth within this share of the highest no longer grows: the
// saturation point of a sweep is the fewest threads within it, and the
// headline's trials stop growing at the first one within it.
constexpr double kSaturationShare = 0.05;

// The names saved results, the exports and the charts give the kinds:
// "cache", "memory system", "ranges overlap", "within noise", ...
// (names.cpp).
const char* TimedName(Timed timed);
const char* LimiterName(LimiterKind kind);
const char* UnclearName(Unclear unclear);
const char* PageSizeVerdictName(PageSizeVerdict verdict);

#endif  // MEMSCALE_REPORT_JUDGE_FINDINGS_H
