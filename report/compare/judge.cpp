// The comparison judged, once: each set's runs as its own report judges
// them, per worker count the U test and the bandwidth ratio against the
// baseline, Holm's adjustment over the N, each N's verdict and the whole
// curve's. Every writer renders what this decides.
#include <cmath>

#include "compare/compare.h"
#include "core/memscale.h"
#include "judge/judge.h"

namespace {

// The times of trial n over the runs that finished it.
std::vector<Millis> TimesOf(const std::vector<Run>& runs, int n) {
  std::vector<Millis> times;
  for (const Run& run : runs) {
    if (static_cast<int>(run.ms.size()) >= n) times.push_back(run.ms[n - 1]);
  }
  return times;
}

const Row* RowOf(const std::vector<Row>& rows, int n) {
  for (const Row& r : rows) {
    if (r.n == n) return &r;
  }
  return nullptr;
}

}  // namespace

Comparison JudgeComparison(const std::vector<Set>& sets) {
  Comparison c;
  for (const Set& set : sets) {
    c.reports.push_back(JudgeRuns(set.machine, set.measured, set.runs));
    c.few_runs.push_back(static_cast<int>(set.runs.size()) < kEnoughRuns);
  }
  std::vector<BusyFirst> busy;
  for (const RunsReport& report : c.reports) busy.push_back(report.busy_first);
  c.busy_differs = BusySharesDiffer(busy);
  // The runs the figures rest on: each set's, less those disturbed.
  std::vector<std::vector<Run>> kept;
  for (size_t s = 0; s < sets.size(); ++s) {
    kept.push_back(Undisturbed(sets[s].runs, c.reports[s].disturbed));
  }
  std::vector<double> log_sum(sets.size(), 0);
  std::vector<int> log_count(sets.size(), 0);
  for (int n = 1; n <= MAX_THREADS; ++n) {
    ComparisonRow row{n, {}};
    bool any = false;
    for (size_t s = 0; s < sets.size(); ++s) {
      SetFigures f;
      if (const Row* r = RowOf(c.reports[s].rows, n)) {
        any = true;
        f.present = true;
        f.runs = r->runs;
        if (r->best_resolved) f.gbps_best = r->gbps_best;
        if (r->median_resolved) f.gbps_median = r->gbps_median;
        if (r->worst_resolved) f.gbps_slowest = r->gbps_worst;
      }
      const SetFigures& base = s == 0 ? f : row.sets[0];
      if (s > 0 && f.present && base.present) {
        if (!std::isnan(f.gbps_median) && !std::isnan(base.gbps_median)) {
          const double ratio = f.gbps_median / base.gbps_median;
          f.change_pct = (ratio - 1) * 100;
          log_sum[s] += std::log(ratio);
          ++log_count[s];
        }
        const UTest test = MannWhitney(TimesOf(kept[0], n), TimesOf(kept[s], n));
        f.p = test.p;
        f.p_exact = test.exact;
        f.ratio = HodgesLehmann(TimesOf(kept[0], n), TimesOf(kept[s], n));
      }
      row.sets.push_back(f);
    }
    if (any) c.rows.push_back(row);
  }
  for (size_t s = 1; s < sets.size(); ++s) {
    c.geomean_ratio.push_back(log_count[s] > 0 ? std::exp(log_sum[s] / log_count[s]) : NAN);
    // Each set against the baseline is one family of tests over the N:
    // Holm's adjustment keeps its chance of any false difference at 5 %.
    std::vector<double> p;
    std::vector<ComparisonRow*> tested;
    for (ComparisonRow& row : c.rows) {
      if (!std::isnan(row.sets[s].p)) {
        p.push_back(row.sets[s].p);
        tested.push_back(&row);
      }
    }
    const std::vector<double> adjusted = Holm(p);
    std::vector<Change> changes;
    int needed = 0;
    for (size_t k = 0; k < tested.size(); ++k) {
      SetFigures& f = tested[k]->sets[s];
      f.p_holm = adjusted[k];
      f.significant = f.p_holm < kSignificance;
      f.change = JudgeChange(f.p_holm, f.ratio, kEquivalence);
      if (f.change == Change::kInconclusive) {
        const int runs = std::min(f.runs, tested[k]->sets[0].runs);
        f.runs_needed = RunsToDecide(f.ratio, runs, kEquivalence);
        needed = std::max(needed, f.runs_needed);
      }
      changes.push_back(f.change);
    }
    c.curve.push_back(JudgeWholeCurve(changes));
    c.curve_runs_needed.push_back(c.curve.back() == Change::kInconclusive ? needed : 0);
  }
  return c;
}

