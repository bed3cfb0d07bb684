// Each mode's analysis, made once: the runs with their verdicts, reach and
// headline; the measured curve's levels; the sweep's saturation points; and
// whether the machine was busy while each was measured.
#include <utility>

#include "judge/judge.h"
#include "judge/report.h"
#include "judge/rules.h"
#include "judge/trust.h"

CurveReport JudgeCurve(const Machine& machine, const Hierarchy& hierarchy) {
  CurveReport curve;
  curve.levels = AllLevels(hierarchy);
  curve.reported = JudgeReportedCache(machine, curve.levels);
  curve.busy = MeasuringBusyNotes(hierarchy);
  curve.check = CheckLevels(curve.levels);
  return curve;
}

ScalingReport JudgeScaling(const Scaling& scaling) {
  return {FindSaturation(scaling), ScalingBusyNotes(scaling), FindDisturbedRounds(scaling), {}};
}

LatencyReport JudgeLatency(const Latency& latency, const Scaling& scaling) {
  LatencyReport report;
  report.busy = LatencyBusyNotes(latency);
  report.limiter = FindLimiter(latency, scaling, !report.busy.empty());
  report.memory_from_bytes = MemoryLatencyFrom(latency);
  return report;
}

RunsReport JudgeRuns(const Machine& machine, const Measured& measured,
                     const std::vector<Run>& runs) {
  // Runs made while something outside used the memory take no part.
  const DisturbedRuns disturbed = FindDisturbed(runs);
  RunsReport report = JudgeRows(machine, measured, Summarize(Undisturbed(runs, disturbed)));
  report.disturbed = disturbed;
  return report;
}

RunsReport JudgeRows(const Machine& machine, const Measured& measured, std::vector<Row> rows) {
  RunsReport report;
  const Hierarchy& hierarchy = measured.hierarchy;
  report.rows = std::move(rows);
  report.curve = JudgeCurve(machine, hierarchy);
  report.scaling = JudgeScaling(measured.scaling);
  report.scaling.page_sizes = JudgePageSizes(measured.page_sizes, machine.thp);
  report.latency = JudgeLatency(measured.latency, measured.scaling);
  CountPageSize(report.scaling.page_sizes, &report.latency.limiter);
  report.verdicts = JudgeTrials(machine, hierarchy, report.curve.levels, report.rows);
  report.verdict_basis = VerdictBasis(hierarchy);
  for (size_t i = 0; i < report.rows.size(); ++i) report.rows[i].timed = report.verdicts[i].timed;
  JudgeReach(machine, hierarchy, &report.rows);
  if (measured.scaling.measured()) {
    report.against_pinned = TrialsAgainstPinned(measured.scaling, report.rows);
  }
  report.headline = FindHeadline(machine, hierarchy, report.rows, report.verdicts);
  DecideWithSweep(report.scaling.saturations, &report.headline);
  report.still_grew = StillGrew(report.rows);
  report.busy = BusyNotes(machine, report.rows);
  report.busy_first = FindBusyFirst(machine, measured);
  return report;
}
