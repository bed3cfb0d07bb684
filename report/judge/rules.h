// The rules by which judge/ reaches its conclusions, each with its named
// thresholds: the entry points (judge.h) call them, and each rule's table of
// cases tests it here. Internal to judge/: no other folder includes it.
#ifndef MEMSCALE_REPORT_JUDGE_RULES_H
#define MEMSCALE_REPORT_JUDGE_RULES_H

#include <map>
#include <string>
#include <vector>

#include "core/memscale.h"
#include "judge/findings.h"
#include "judge/judge.h"

// Bytes in one of memscale's workers' arrays.
constexpr long long kArrayBytes = static_cast<long long>(ELEMENT_COUNT) * sizeof(int32_t);

// ---- levels.cpp ----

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
// The trial with n workers, at aggregate bandwidth gbps (resolved: the
// clock gave it one), on a machine whose workers had cpus CPUs (0 when
// unknown), judged by the measured levels: its bandwidth against C and M at
// c = min(n, cpus) threads, checked against its working set (n arrays)
// against the knee K. Between two measured thread counts the levels are
// interpolated on a log scale of threads. sweep_gbps, where not 0, is the
// pinned sweep's best at those c threads: where the levels call the trial
// between them though its arrays lie past the knee, and its bandwidth lies
// within kNearLevel above the sweep's (or below it), the sweep decides:
// main memory (kMemoryBySweep). The sweep repeats its points over many
// rounds at the same arrays, where the curve measures its memory level once.
Verdict JudgeByMeasurement(int n, double gbps, bool resolved, int cpus,
                           const std::vector<Levels>& levels, double sweep_gbps = 0);

// ---- level_checks.cpp ----

// More threads never lower a level (a level they share at most stays):
// lower by more than two points of one level drift apart, it was disturbed.
constexpr double kLevelFall = kLevelBand;
// A cache stands clearly above main memory: levels within two bands of each
// other may be one level drifting, and every cache gives more than that.
constexpr double kCacheOverMemory = (1 + kNearLevel) * (1 + kNearLevel);

// ---- verdicts.cpp ----

// kMemoryFactor, the field's rule of thumb: findings.h, as the words quote it.
// What each row's trial timed: by the measured hierarchy where there is
// one, else by the reported last-level cache (the 4 x rule), and then each
// reason says so.
std::vector<Verdict> JudgeTrials(const Machine& machine, const Hierarchy& hierarchy,
                                 const std::vector<Row>& rows);
// The same with the hierarchy's levels (AllLevels) found already, and the
// pinned sweep's best bandwidth by threads (its first placement's; empty:
// no sweep), which decides where the curve's levels and the trial's arrays
// disagree (JudgeByMeasurement).
std::vector<Verdict> JudgeTrials(const Machine& machine, const Hierarchy& hierarchy,
                                 const std::vector<Levels>& levels, const std::vector<Row>& rows,
                                 const std::map<int, double>& sweep_best = {});

// ---- reach.cpp ----

// n workers each do one worker's work, so the trial with n cannot end
// sooner than the trial with one; its best time may still come out shorter
// by the clock's step on each reading and by the spread of runs of one
// trial on a quiet machine. Beyond this share of n, the speedup is not noise.
constexpr double kSpeedupSlack = 0.25;
// The coarsest step of the clocks memscale reads: Windows' timer ticks every
// 15.625 ms unless a program asks for finer.
constexpr double kClockStepMs = 16;
// The reach of each row's best figure: a trial with n workers whose speedup
// over one worker exceeds n by kSpeedupSlack even with kClockStepMs added
// to its time, or whose bandwidth exceeds kBeyondMeasured times the fastest
// point of the measured curve (at min(n, cpus) threads, scaled linearly in
// threads from the points measured with fewer), is beyond reach: a figure
// cut or edited, or a clock that jumped. With the limit for the latter.
void JudgeReach(const Machine& machine, const Hierarchy& hierarchy, std::vector<Row>* rows);

// ---- saturation.cpp ----

// kSaturationShare, where bandwidth no longer grows: findings.h, as the
// words quote it.
// A point's spread about the sweep's curve is never taken below this (a
// share): the fastest of a point's repetitions on a quiet machine moves
// by about 1 % from round to round, and a few rounds that happen to agree
// more closely say nothing of the next run.
constexpr double kPointSpreadFloor = 0.01;
// An interval is settled once every count of another run is known within
// the saturation share (its 95 % half width, the part more rounds narrow):
// past that, more rounds narrow it by less than the share that decides the
// point.
constexpr double kSettledWidth = kSaturationShare;
// Each trial with a bandwidth at a thread count the sweep measured; with
// the rows' verdicts, where given, whether it timed a cache.
std::vector<AgainstPinned> TrialsAgainstPinned(const Scaling& scaling, const std::vector<Row>& rows,
                                               const std::vector<Verdict>& verdicts = {});
// The saturation point of each placement measured, in the sweep's order,
// from the points that count (CountedPoints), or all judged afresh.
std::vector<Saturation> FindSaturation(const Scaling& scaling, const std::vector<size_t>& counted);
std::vector<Saturation> FindSaturation(const Scaling& scaling);
// Where the runs' aggregate bandwidth stops growing, read off their curve
// as the sweep's point is off its rounds': each run a round, each trial a
// thread count, only the trials whose figures memory can give (the rows'
// reach). rounds is 0 where no trial has a bandwidth.
Saturation FindRunsCurve(const std::vector<Run>& runs, const std::vector<Row>& rows);
// The best and the median bandwidth of each thread count of placement over
// the points that count.
std::map<int, double> BestOf(const Scaling& scaling, const std::vector<size_t>& counted,
                             const std::string& placement);
std::map<int, double> MedianOf(const Scaling& scaling, const std::vector<size_t>& counted,
                               const std::string& placement);

// ---- headline.cpp ----

// The fewest runs whose curve the headline is read off: one run's curve is
// its own best figures, and says nothing of another run.
constexpr int kLeastRunsForCurve = 2;
// Where bandwidth stops growing over the judged rows and the likely cause:
// off the runs' curve (FindRunsCurve) where it rests on kLeastRunsForCurve
// runs or more, with where another run would stop; else off the rows' best
// figures.
Finding FindHeadline(const Machine& machine, const Hierarchy& hierarchy,
                     const std::vector<Row>& rows, const std::vector<Verdict>& verdicts,
                     const Saturation* runs_curve = nullptr);
// The runs and the pinned sweep answer one question: where bandwidth stops
// growing. Where the trials stop at N but the sweep, pinned and over more
// threads, grew past N (not reached, or reached or disagreeing only above
// N), the sweep decides: kGrewPinned, and the cause is the sweep's (main
// memory where it saturates, none where it still grew or its rounds
// disagree). Otherwise the finding stands.
void DecideWithSweep(const std::vector<Saturation>& pinned, Finding* finding);
// Whether bandwidth still grew at the last trial, or another run may find
// it so, by the headline's finding (before DecideWithSweep).
bool StillGrew(const Finding& finding);

// ---- busy.cpp ----

// The share of CPU time taken by the hypervisor above which a set of runs
// counts as made on a shared machine: a quiet guest loses well under 1 %.
constexpr double kStealShare = 0.02;
// The share of all CPU time other processes may take while the runs go on
// before the set counts as made beside other work: a quiet system's
// daemons take well under 1 %, and a tenth of the CPUs' time overlaps
// enough trials to move their times.
constexpr double kOtherShare = 0.10;
// While the caches were measured: the CPU time others took, the points
// measured again, and a curve that still rose by more than the band as the
// working set grew.
std::vector<Busy> MeasuringBusy(const Hierarchy& hierarchy);
// While the thread-count sweep was measured: the CPU time others took.
std::vector<Busy> ScalingBusy(const Scaling& scaling);
// While latency was measured.
std::vector<Busy> LatencyBusy(const Latency& latency);

// ---- limiter.cpp ----

// Latency under the heaviest load at least this many times at rest, over
// its whole range across the rounds: loads queue in the memory system. A
// core short of lines in flight meets no queue, and its loaded latency
// stays within a few tens of per cent of rest; near a memory system's peak
// it climbs to two or three times rest on every loaded-latency curve
// published, and past half again on its way there. Below it, over the whole
// range, one core's concurrency is the limit; a range across it cannot tell.
constexpr double kQueuedLatency = 1.5;
// Sizes whose latency lies within this share below the largest's are at the
// memory level: the chase's repetitions differ by a few per cent, a cache
// level's latency by far more.
constexpr double kLatencyLevelBand = 0.15;
// saturations: the sweep's, where judged already; else judged here where
// the rule needs them.
Limiter FindLimiter(const Latency& latency, const Scaling& scaling, bool busy,
                    const std::vector<Saturation>* saturations = nullptr);
// The least size from which every size's latency is at the largest's level.
long long MemoryLatencyFrom(const Latency& latency);

// ---- level_checks.cpp, disturbed.cpp ----

// The levels of a curve, fewest threads first, against those rules.
LevelsCheck CheckLevels(const std::vector<Levels>& levels);
DisturbedRounds FindDisturbedRounds(const Scaling& scaling);
// Whether the point was measured in a round judged disturbed.
bool InDisturbedRound(const DisturbedRounds& disturbed, const ScalingPoint& point);
// The points that count (indices): those of the rounds not disturbed, in
// their order. A placement's thread count that only disturbed rounds
// measured keeps its points: a figure to judge, rather than none.
std::vector<size_t> CountedPoints(const Scaling& scaling, const DisturbedRounds& disturbed);
std::vector<size_t> CountedPoints(const Scaling& scaling);

// ---- page_sizes.cpp ----

// A ratio counts as a change of page size's only from this far off 1: the
// interleaved rounds of one thread on a shared guest agree within a few
// per cent, and a smaller gain is no reason to change a setting.
constexpr double kPageSizeFloor = 0.03;

// ---- disagreement.cpp ----

// The reported last-level cache and the measured knee disagree when one is
// more than this many times the other: the knee lies between two sizes 2x
// apart, so only more says the runs could not use the cache reported.
constexpr long long kDisagreement = 2;

CacheDisagreement JudgeReportedCache(const Machine& machine, const std::vector<Levels>& levels);

#endif  // MEMSCALE_REPORT_JUDGE_RULES_H
