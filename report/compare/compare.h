// Comparing sets of runs: two machines, two settings, two builds. The U
// test (utest.cpp), and the comparison with its table, CSV, JSON and chart
// (compare.cpp). Includes runs/, machine/, measure/, judge/, saved/,
// output/ and text/.
#ifndef MEMSCALE_REPORT_COMPARE_H
#define MEMSCALE_REPORT_COMPARE_H

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "judge/judge.h"
#include "machine/machine.h"
#include "measure/measure.h"
#include "output/output.h"
#include "runs/runs.h"
#include "saved/saved.h"

// ---- the test (utest.cpp) ----

struct UTest {
  double u;    // U of the first sample: pairs in which its value is larger, ties half
  double p;    // two-sided
  bool exact;  // from the exact distribution, not the normal approximation
};

// The two-sided Mann-Whitney U test of a against b: exact for samples of
// up to 50 each without ties, else the normal approximation with tie and
// continuity corrections.
UTest MannWhitney(const std::vector<Millis>& a, const std::vector<Millis>& b);

// The confidence of the intervals a comparison gives.
constexpr double kConfidence = 0.95;
// The ratio of b's bandwidth to a's, from their run times: the
// Hodges-Lehmann estimate (the median of the ratios of every pair of runs)
// with the interval that inverts the U test, exact up to 50 runs a side.
struct RatioEstimate {
  double ratio = NAN;       // NaN where a time of 0 ms gives no bandwidth
  bool known = false;       // the interval: enough runs for one
  double low = NAN, high = NAN;
  double level = 0;         // its confidence, at least kConfidence
};
RatioEstimate HodgesLehmann(const std::vector<Millis>& a, const std::vector<Millis>& b);
// The rank k of the pairwise ratios that bound that interval (the k-th
// smallest and largest) for samples of n1 and n2, and its confidence; 0
// when they are too few.
int HodgesLehmannRank(size_t n1, size_t n2, double* level);

// ---- the whole curve judged (judge_curve.cpp) ----

// Holm's adjustment of p values tested together: the family's chance of
// any false difference stays within the significance.
std::vector<double> Holm(const std::vector<double>& p);
// What a set did against the baseline, at one N or over the curve.
enum class Change { kFaster, kSlower, kEquivalent, kInconclusive };
const char* ChangeName(Change change);
// Equivalent when the ratio's whole interval lies within this share of 1:
// closer than run-to-run noise on a quiet machine, about 1-2 %, lets tell.
constexpr double kEquivalence = 0.03;
// One N: equivalent where the interval lies within the band; faster or
// slower where Holm's p is below the significance and the interval lies
// wholly above or below 1; otherwise inconclusive.
Change JudgeChange(double p_holm, const RatioEstimate& ratio, double equivalence);
// The runs per set that would decide an inconclusive N, planned from the
// interval's width with runs runs per set; the fewest that give an
// interval where there is none yet.
int RunsToDecide(const RatioEstimate& ratio, int runs, double equivalence);
// The curve: equivalent where every N is; faster (slower) where some N is
// and none is the other way; otherwise inconclusive.
Change JudgeWholeCurve(const std::vector<Change>& changes);

// ---- the comparison (judge.cpp judges it, compare.cpp writes it) ----

// A difference is marked where Holm's p is below this.
constexpr double kSignificance = 0.05;
// Fewer runs than this in a set give a warning: the test has little power.
constexpr int kEnoughRuns = 5;

struct SetFigures {
  bool present = false;      // the set has a finished trial with this N
  double gbps_best = NAN;    // NaN below the clock's resolution
  double gbps_median = NAN;
  double gbps_slowest = NAN;
  double change_pct = NAN;   // median bandwidth against the baseline's; NaN for the baseline
  double p = NAN;            // the U test of the run times against the baseline's; NaN likewise
  bool p_exact = false;      // p from the exact distribution of U, not the normal approximation
  int runs = 0;              // runs of the set that finished the trial with this N
  double p_holm = NAN;       // p adjusted by Holm's method over the N; NaN likewise
  bool significant = false;  // p_holm below kSignificance: the test the verdict uses
  RatioEstimate ratio;       // the bandwidth ratio against the baseline (Hodges-Lehmann)
  Change change = Change::kInconclusive;  // the verdict at this N; kInconclusive for the baseline
  int runs_needed = 0;       // kInconclusive: the runs per set that would decide it; else 0
};

struct ComparisonRow {
  int n;
  std::vector<SetFigures> sets;  // in the order of the sets, the baseline first
};

struct Comparison {
  // Each set judged as its own report would judge it, in the order of the sets.
  std::vector<RunsReport> reports;
  // Each set's: fewer than kEnoughRuns runs, so the test can hardly find a
  // difference.
  std::vector<bool> few_runs;
  std::vector<ComparisonRow> rows;
  // Per set after the baseline: the geometric mean over N of the median
  // bandwidth ratio against the baseline; NaN where no N has both.
  std::vector<double> geomean_ratio;
  // The sets were measured under different busy shares (BusySharesDiffer).
  bool busy_differs = false;
  // Per set after the baseline: the verdict over the curve, and the runs per
  // set that would decide it where inconclusive (0 otherwise).
  std::vector<Change> curve;
  std::vector<int> curve_runs_needed;
};

// The comparison's analysis, made once: each set's runs judged, the
// figures per N against the baseline with their tests, the verdicts over
// the curve, and what differs between the sets' machines.
Comparison JudgeComparison(const std::vector<Set>& sets);
// The comparison's answer, the lines it opens with in every format: each
// set against the baseline over the curve, and how sure.
std::vector<std::string> ComparisonAnswer(const std::vector<Set>& sets, const Comparison& c);

void WriteComparisonTable(std::ostream& out, const std::vector<Set>& sets, const Comparison& c,
                          Detail detail);
void WriteComparisonCsv(std::ostream& out, const std::vector<Set>& sets, const Comparison& c);
// The CSV's rows as cells, each set's change marked by its verdict at that N
// ("faster", "slower", "equivalent", "inconclusive").
Grid ComparisonGrid(const std::vector<Set>& sets, const Comparison& c);
void WriteComparisonJson(std::ostream& out, const std::vector<Set>& sets, const Comparison& c);

// The gnuplot script for one bandwidth curve per set of c with its band, and
// the data it plots, inline: the labels go in only as quoted column
// headers of the data, never as commands. Sets with no point to draw (no
// trial of 1 ms or more) are left out and listed in *left_out, by index;
// when that is every set, the script is "".
std::string CompareGnuplotScript(const std::vector<Set>& sets, const Comparison& c, bool png,
                                 std::vector<size_t>* left_out);

#endif  // MEMSCALE_REPORT_COMPARE_H
