// Judgement: what the runs, the machine and the measurements mean, as pure
// functions with no system calls. Each mode's analysis is judged once here
// (report.cpp) into the types of judge/findings.h, which every format reads
// without these functions; the rules behind them, with their thresholds,
// are judge/rules.h (internal). No sentence is made here: output/ words
// the findings. Includes runs/, machine/, measure/, text/.
#ifndef MEMSCALE_REPORT_JUDGE_H
#define MEMSCALE_REPORT_JUDGE_H

#include <map>
#include <string>
#include <vector>

#include "judge/findings.h"
#include "machine/machine.h"
#include "measure/measure.h"
#include "runs/runs.h"

// ---- each mode's analysis, made once (report.cpp) ----

// A set of runs with its machine and measurements: disturbed runs left out,
// every row's verdict and reach, the headline, the busy findings.
// Where the runs were made for a precision (a share; 0: none asked), each
// row short of it says the runs its median would need.
RunsReport JudgeRuns(const Machine& machine, const Measured& measured,
                     const std::vector<Run>& runs, double precision = 0);
// The same from the runs' rows (Summarize), none left out; with the runs
// themselves, where given, the headline is read off their curve.
RunsReport JudgeRows(const Machine& machine, const Measured& measured, std::vector<Row> rows,
                     const std::vector<Run>* runs = nullptr);
// The sweep by threads with the latency, the curve and the page sizes
// measured beside it.
SweepReport JudgeSweep(const Machine& machine, const Measured& measured);
// The answer each opens with (answer.cpp): where bandwidth stops, why, how
// sure. The runs' answer takes the pinned sweep's where it went further.
Answer AnswerOfRuns(const RunsReport& report, const Scaling& scaling);
Answer AnswerOfSweep(const SweepReport& sweep, const Measured& measured);
// The parts of those, for what holds one measurement alone.
CurveReport JudgeCurve(const Machine& machine, const Hierarchy& hierarchy);
ScalingReport JudgeScaling(const Scaling& scaling);
LatencyReport JudgeLatency(const Latency& latency, const Scaling& scaling);
PageSizeEffect JudgePageSizes(const PageSizes& sizes, const std::string& thp);
// The node matrix: each cell's figures, the remote cost, the slow nodes
// (matrix.cpp).
MatrixReport JudgeMatrix(const NodeMatrix& matrix);
// A stated peak (GB/s; 0: none), else the devices', against the sweep's
// saturation points and the runs' rows (peak.cpp).
PeakCheck CheckPeak(double stated, const DevicesPeak& devices,
                    const std::vector<Saturation>& saturations, const std::vector<Row>& rows);
// The devices' peak, from their locators and configured speeds.
DevicesPeak PeakOfDevices(const Machine& machine);
// The channel a slot's locator names, with its socket where named
// ("P0 CHANNEL A" -> "0/A", "CPU1_DIMM_B2" -> "1/B"); "" where it names none.
std::string ChannelOf(const std::string& locator);
// Where 2 MiB pages made one thread clearly faster, the limiter counts page
// size among the causes (Limiter::page_size_gain).
void CountPageSize(const PageSizeEffect& effect, Limiter* limiter);

// ---- what the measuring asks while it goes on ----

// The runs so far (made of them, counted as rounds where sets are made in
// rounds) against precision: the runs in all that every median of them
// needs to lie within it. --repeat auto and --configs plan by this alone.
PrecisionPlan PlanPrecision(const std::vector<Run>& runs, long made, double precision);
// Whether runs made here want the sweep by threads past memscale's eight
// workers: where their bandwidth still grew, or where the machine has more
// CPUs than they use.
bool SweepWanted(const Machine& machine, const Measured& measured, const std::vector<Run>& runs);

// The levels of every thread count the hierarchy holds, fewest threads first.
std::vector<Levels> AllLevels(const Hierarchy& hierarchy);
// The sweep's stop rule: whether the points measured so far confirm the
// memory level of threads, on a machine whose workers had cpus CPUs.
bool MemoryLevelConfirmed(const std::vector<CurvePoint>& points, int threads, int cpus);
// The largest knee of the measured curve's thread counts (0: none): the
// sweeps and latency size their arrays past it.
long long LargestKnee(const Hierarchy& hierarchy);
// The points of the curve (indices) that something slowed: further below
// the next larger working set than two points of one level can differ.
std::vector<size_t> DisturbedPoints(const Hierarchy& hierarchy);
// Whether more rounds under load could decide a limiter that cannot be
// told: ranges that span a bound narrow as rounds are added, and bandwidth
// that grew by no more than twice the saturation share over the last
// levels may have grown by noise.
bool LimiterOpen(const Limiter& limiter);
// Whether more rounds could narrow a saturation point's interval: the part
// of its half width that more rounds average away is still wider than the
// saturation share. The part the machine's state adds (the rounds spread
// beyond the spread within a round) no number of rounds removes.
bool SaturationOpen(const Saturation& saturation);

// ---- what sets of runs and machines are held to ----

// The runs a probe found disturbed, and those that were not, in their order.
DisturbedRuns FindDisturbed(const std::vector<Run>& runs);
std::vector<Run> Undisturbed(const std::vector<Run>& runs, const DisturbedRuns& disturbed);
// What made the machine busy while the runs went on (busy during kRuns):
// the CPU time other processes and the hypervisor took, and trials whose
// runs spread far beyond the others'.
std::vector<Busy> RunsBusy(const Machine& machine, const std::vector<Row>& rows);
// The largest share of the CPU time others took, over the runs and the
// measurements made with them.
BusyFirst FindBusyFirst(const Machine& machine, const Measured& measured);
// Whether sets were measured under different busy shares: one of them busy,
// and two of them further apart than the busy share.
bool BusySharesDiffer(const std::vector<BusyFirst>& sets);
// A placement's plateau (the highest of its curve over every round) and the
// fewest threads within the saturation share of it, 0 where only the most
// threads come within it: the point the saturation gives, without its
// interval, for reports over many machines at once.
struct Plateau {
  double gbps = 0;
  int threads = 0;
};
Plateau FindPlateau(const Scaling& scaling, const std::string& placement);
// The best bandwidth of each thread count of placement, over the rounds
// that count.
std::map<int, double> BestByThreads(const Scaling& scaling, const std::string& placement);
// The workers' arrays of trial n against the last-level cache in all.
Fit FitOf(int n, long long cache_total);

#endif  // MEMSCALE_REPORT_JUDGE_H
