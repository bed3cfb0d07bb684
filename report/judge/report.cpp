// Each mode's analysis, made once: the runs with their verdicts, reach and
// headline; the measured curve's levels; the sweep's saturation points and
// figures; latency's limiter; and whether the machine was busy while each
// was measured.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <utility>

#include "core/memscale.h"
#include "judge/judge.h"
#include "judge/rules.h"

// The levels are found first because both the comparison with the reported cache and the check of
// the levels read them.
CurveReport JudgeCurve(const Machine& machine, const Hierarchy& hierarchy) {
  CurveReport curve;
  curve.levels = AllLevels(hierarchy);
  curve.reported = JudgeReportedCache(machine, curve.levels);
  curve.busy = MeasuringBusy(hierarchy);
  curve.check = CheckLevels(curve.levels);
  return curve;
}

// Disturbed rounds are found first, since they decide which points count; the saturation points,
// best, median and table rows all rest on those counted indices.
ScalingReport JudgeScaling(const Scaling& scaling) {
  ScalingReport report;
  report.disturbed = FindDisturbedRounds(scaling);
  report.counted = CountedPoints(scaling, report.disturbed);
  for (const ScalingPoint& p : scaling.points) {
    // One entry for each point of the sweep, counted or not, so that an index into scaling.points
    // serves here too.
    report.point_disturbed.push_back(InDisturbedRound(report.disturbed, p));
  }
  report.saturations = FindSaturation(scaling, report.counted);
  for (const std::string& placement : scaling.placements) {
    report.best[placement] = BestOf(scaling, report.counted, placement);
    report.median[placement] = MedianOf(scaling, report.counted, placement);
  }
  const std::vector<Saturation>& s = report.saturations;
  // FindSaturation skips a placement without any bandwidth, so the size is tested before s[0] and
  // s[1] are read.
  report.placements_differ = s.size() == 2 && s[0].outcome == SaturationOutcome::kReached &&
                             s[1].outcome == SaturationOutcome::kReached &&
                             s[0].threads != s[1].threads;
  // Each row the table shows: the best of its rounds that count.
  std::map<std::pair<std::string, int>, size_t> best;
  // Indices are kept rather than figures, so that a row can reach its whole point later. On a tie
  // the earlier round stays: 40, 42 and 42 GB/s at 8 threads keep the second.
  for (size_t i : report.counted) {
    const ScalingPoint& p = scaling.points[i];
    const auto at = best.find({p.placement, p.threads});
    if (at == best.end()) {
      best[{p.placement, p.threads}] = i;
    } else if (p.gbps > scaling.points[at->second].gbps) {
      at->second = i;
    }
  }
  // The map orders placements by name; this outer loop puts them back in the sweep's order, with
  // threads ascending within each.
  for (const std::string& placement : scaling.placements) {
    for (const auto& b : best) {
      if (b.first.first == placement) report.best_points.push_back(b.second);
    }
  }
  // These two sums take in the whole sweep, disturbed rounds included, unlike the figures above.
  for (const ScalingPoint& p : scaling.points) report.moved_points += p.moved;
  for (const PlacementPages& p : scaling.pages) report.pages_elsewhere += p.pages.elsewhere;
  report.busy = ScalingBusy(scaling);
  return report;
}

namespace {

// Latency with the sweep's saturation points, judged already or not.
LatencyReport JudgeLatencyWith(const Latency& latency, const Scaling& scaling,
                               const std::vector<Saturation>* saturations) {
  LatencyReport report;
  // Comes before the limiter, which is told whether other work was found during the measurement.
  report.busy = LatencyBusy(latency);
  report.limiter = FindLimiter(latency, scaling, !report.busy.empty(), saturations);
  report.memory_from_bytes = MemoryLatencyFrom(latency);
  return report;
}

}  // namespace

LatencyReport JudgeLatency(const Latency& latency, const Scaling& scaling) {
  // With null, FindLimiter judges the sweep's saturation itself where its rule needs it.
  return JudgeLatencyWith(latency, scaling, nullptr);
}

namespace {

// How many of the machine's last-level caches' domains each best point's
// threads covered.
void CountDomains(const Machine& machine, const Scaling& scaling, ScalingReport* report) {
  std::map<int, size_t> domain_of;
  for (size_t d = 0; d < machine.llc_domains.size(); ++d) {
    for (int cpu : CpusOfList(machine.llc_domains[d])) domain_of[cpu] = d;
  }
  report->llc_domains = static_cast<int>(machine.llc_domains.size());
  // Cleared so that entry i goes on matching best_points[i] if the report is counted again.
  report->best_domains.clear();
  for (size_t i : report->best_points) {
    // A set counts a domain once however many threads it holds: with domains 0-7 and 8-15, threads
    // on CPUs 0, 1 and 8 cover 2. A CPU in no listed domain adds nothing, so the count can be 0.
    std::set<size_t> covered;
    for (int cpu : scaling.points[i].cpus) {
      const auto d = domain_of.find(cpu);
      if (d != domain_of.end()) covered.insert(d->second);
    }
    report->best_domains.push_back(static_cast<int>(covered.size()));
  }
}

}  // namespace

SweepReport JudgeSweep(const Machine& machine, const Measured& measured) {
  SweepReport report;
  report.scaling = JudgeScaling(measured.scaling);
  CountDomains(machine, measured.scaling, &report.scaling);
  report.scaling.page_sizes = JudgePageSizes(measured.page_sizes, machine.thp);
  const Cache* llc = LastLevelCache(machine);
  // A guest told that one last-level cache serves all its CPUs may not see the real division. With
  // 16 CPUs, a cache shared by 16 sets the figure to 16; one shared by 8 leaves it unset.
  if (measured.scaling.measured() && machine.hypervisor.present == 1 && llc != nullptr &&
      machine.cpus > 1 && llc->shared_cpus >= machine.cpus) {
    report.scaling.hidden_domains_cpus = llc->shared_cpus;
  }
  // The sweep's saturation points, judged once, for the limiter too.
  report.latency =
      JudgeLatencyWith(measured.latency, measured.scaling, &report.scaling.saturations);
  // Needs both the page sizes and the limiter judged above, and changes the limiter in place.
  CountPageSize(report.scaling.page_sizes, &report.latency.limiter);
  report.curve = JudgeCurve(machine, measured.hierarchy);
  report.busy_first = FindBusyFirst(machine, measured);
  report.peak = CheckPeak(measured.stated_peak_gbps, PeakOfDevices(machine),
                          report.scaling.saturations, {});
  report.matrix = JudgeMatrix(measured.matrix);
  // Last, because it reads the report filled in above.
  report.answer = AnswerOfSweep(report, measured);
  return report;
}

RunsReport JudgeRuns(const Machine& machine, const Measured& measured,
                     const std::vector<Run>& runs, double precision) {
  // Runs made while something outside used the memory take no part.
  const DisturbedRuns disturbed = FindDisturbed(runs);
  const std::vector<Run> kept = Undisturbed(runs, disturbed);
  // The kept runs go along with their rows because the runs' curve needs each run's own times,
  // which a summary loses.
  RunsReport report = JudgeRows(machine, measured, Summarize(kept), &kept);
  report.disturbed = disturbed;
  // Runs made until precise: the N the budget left short, with the runs
  // each would need.
  report.precision = precision;
  for (Row& r : report.rows) {
    const int needed = precision > 0 ? RunsNeeded(r, precision) : 0;
    // The figure stored is a total, not an addition: 12 needed with 5 made stores 12.
    if (needed > r.runs) r.runs_needed = needed;
  }
  // JudgeRows already made an answer, but before the disturbed runs, the precision and the runs
  // needed were filled in, so it is made again.
  report.answer = AnswerOfRuns(report, measured.scaling);
  return report;
}

bool SweepWanted(const Machine& machine, const Measured& measured, const std::vector<Run>& runs) {
  // With more CPUs than the trials can use, the sweep is wanted whatever the runs show, and they
  // are not judged.
  return WorkerCpus(machine) > MAX_THREADS || JudgeRuns(machine, measured, runs).still_grew;
}

PrecisionPlan PlanPrecision(const std::vector<Run>& runs, long made, double precision) {
  PrecisionPlan plan;
  plan.disturbed = FindDisturbed(runs);
  plan.needed = made;
  for (const Row& r : Summarize(Undisturbed(runs, plan.disturbed))) {
    // Rows hold undisturbed runs only, so the shortfall is added to all runs made: 20 made, 18 of
    // them kept and 25 needed gives 20 + 25 - 18 = 27. The plan never falls below the runs made.
    plan.needed = std::max<long>(plan.needed, made + RunsNeeded(r, precision) - r.runs);
    const double half = HalfWidth(r.interval, r.gbps_median);
    // A NaN width compares false with everything, so it is tested apart and stored as infinity,
    // which no later finite width can displace.
    if (std::isnan(half) || half > plan.widest) {
      plan.widest = std::isnan(half) ? INFINITY : half;
      plan.widest_n = r.n;
    }
  }
  return plan;
}

RunsReport JudgeRows(const Machine& machine, const Measured& measured, std::vector<Row> rows,
                     const std::vector<Run>* runs) {
  RunsReport report;
  const Hierarchy& hierarchy = measured.hierarchy;
  const SweepReport sweep = JudgeSweep(machine, measured);
  report.rows = std::move(rows);
  report.curve = sweep.curve;
  report.scaling = sweep.scaling;
  report.latency = sweep.latency;
  // The pinned sweep's first placement, where measured, decides where the
  // curve's one memory level and the trials' arrays disagree.
  const Scaling& swept = measured.scaling;
  // JudgeScaling made an entry for each placement, so this lookup finds one; an empty map stands
  // for no sweep.
  const std::map<int, double> sweep_best =
      swept.placements.empty() ? std::map<int, double>()
                               : report.scaling.best[swept.placements.front()];
  report.verdicts =
      JudgeTrials(machine, hierarchy, report.curve.levels, report.rows, sweep_best);
  report.measured_basis = hierarchy.measured();
  bool one_instance = false;
  const long long cache_total = LastLevelCacheTotal(machine, &one_instance);
  if (cache_total > 0) {
    // Entry n - 1 belongs to n workers; the list stays empty where the cache's total is unknown.
    for (int n = 1; n <= MAX_THREADS; ++n) report.reported_fit.push_back(FitOf(n, cache_total));
  }
  const int cpus = WorkerCpus(machine);
  // The first worker count that must share a CPU: 9 on 8 CPUs.
  if (cpus > 0 && cpus < MAX_THREADS) report.shared_from = cpus + 1;
  report.governor_varies = GovernorOf(machine.governor) == Governor::kOther;
  // Must precede FindRunsCurve, which leaves out trials whose reach is not plausible.
  JudgeReach(machine, hierarchy, &report.rows);
  if (measured.scaling.measured()) {
    report.against_pinned = TrialsAgainstPinned(measured.scaling, report.rows, report.verdicts);
  }
  if (runs != nullptr) report.runs_curve = FindRunsCurve(*runs, report.rows);
  report.headline =
      FindHeadline(machine, hierarchy, report.rows, report.verdicts, &report.runs_curve);
  // Read before DecideWithSweep may change the headline, so it tells what the trials alone showed;
  // SweepWanted relies on this.
  report.still_grew = StillGrew(report.headline);
  DecideWithSweep(report.scaling.saturations, &report.headline);
  report.busy = RunsBusy(machine, report.rows);
  report.peak = CheckPeak(measured.stated_peak_gbps, PeakOfDevices(machine),
                          report.scaling.saturations, report.rows);
  report.busy_first = sweep.busy_first;
  report.answer = AnswerOfRuns(report, measured.scaling);
  return report;
}

// Gives 0 where the curve has no levels.
long long LargestKnee(const Hierarchy& hierarchy) {
  long long knee = 0;
  for (const Levels& l : AllLevels(hierarchy)) knee = std::max(knee, l.knee_bytes);
  return knee;
}
