// Each mode's analysis, made once: the runs with their verdicts, reach and
// headline; the measured curve's levels; the sweep's saturation points; and
// whether the machine was busy while each was measured.
#include <utility>

#include "judge/judge.h"

CurveReport JudgeCurve(const Hierarchy& hierarchy) {
  return {AllLevels(hierarchy), MeasuringBusyNotes(hierarchy)};
}

ScalingReport JudgeScaling(const Scaling& scaling) {
  return {FindSaturation(scaling), ScalingBusyNotes(scaling)};
}

RunsReport JudgeRuns(const Machine& machine, const Measured& measured,
                     const std::vector<Run>& runs) {
  return JudgeRows(machine, measured, Summarize(runs));
}

RunsReport JudgeRows(const Machine& machine, const Measured& measured, std::vector<Row> rows) {
  RunsReport report;
  const Hierarchy& hierarchy = measured.hierarchy;
  report.rows = std::move(rows);
  report.curve = JudgeCurve(hierarchy);
  report.scaling = JudgeScaling(measured.scaling);
  report.verdicts = JudgeTrials(machine, hierarchy, report.curve.levels, report.rows);
  report.verdict_basis = VerdictBasis(hierarchy);
  for (size_t i = 0; i < report.rows.size(); ++i) report.rows[i].timed = report.verdicts[i].timed;
  JudgeReach(machine, hierarchy, &report.rows);
  report.headline = FindHeadline(machine, hierarchy, report.rows, report.verdicts);
  report.still_grew = StillGrew(report.rows);
  report.busy = BusyNotes(machine, report.rows);
  return report;
}
