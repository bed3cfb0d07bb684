// The runs of the FILEs, of standard input or of --repeat: measured here
// where they were made here, then the table, CSV or JSON, and the charts.
#include <iostream>

#include "app/app.h"
#include "compare/compare.h"
#include "judge/judge.h"
#include "output/latency.h"
#include "exports/exports.h"
#include "output/output.h"
#include "process/process.h"
#include "saved/saved.h"
#include "text/text.h"

namespace {

// The set's measured curve as a chart into file.
Chart CurveChart(const RunSet& set, const std::vector<Levels>& levels, const std::string& file) {
  Chart chart;
  chart.title = "the measured cache curve";
  chart.file = file;
  chart.none = kNoCurvePoint;
  chart.script = [&set, levels](bool png) {
    return CurveGnuplotScript(set.machine, set.measured.hierarchy, levels, png);
  };
  return chart;
}

// Draws the curve of a set saved without runs into file: a chart alone,
// with no report to write before it.
int DrawCurve(const RunSet& set, const std::string& file) {
  const Chart chart = CurveChart(set, JudgeCurve(set.machine, set.measured.hierarchy).levels, file);
  const std::string script = chart.script(EndsWithIgnoringCase(file, ".png"));
  return script.empty() ? NothingToDraw(file, chart.none) : Plot(script, file);
}

}  // namespace

std::vector<Described> MachineSection(const Machine& machine, const Measured& measured,
                                      const Provenance& whose) {
  std::vector<Described> section = {
      {"machine", DescribeMachine(machine, measured, Detail::kFull) + " (" +
                      ProvenanceWords(whose) + ")"}};
  const std::string context = ContextNote(machine);
  if (!context.empty()) section.push_back({"", context});
  return section;
}

int ReportRuns(const Options& options) {
  RunSet set;
  const bool repeat = options.repeat > 0 || options.repeat_auto;
  const int read =
      options.repeat_auto ? RunMemscaleUntilPrecise(options.precision, options.budget_seconds, &set)
      : repeat            ? RunMemscale(options.repeat, &set)
                          : ReadInputs(options.files, options.measure, &set);
  // A failed --repeat still reports the runs it made, then says so.
  if (read != kOk && (!repeat || set.runs.empty())) return read;
  // A saved comparison: shown and drawn again as it was made.
  if (!set.compared.empty()) return DeliverComparison(options, set.compared);
  // A saved fleet: judged and shown again.
  if (!set.fleet.empty()) {
    return ShowSavedFleet(options, options.files.empty() ? "-" : options.files.front(), set.fleet);
  }
  const std::vector<Run>& runs = set.runs;
  // A sweep saved alone (--scaling --json) has no runs: it is shown as it
  // was, and the curve that sized it drawn where asked.
  if (runs.empty() && set.measured.scaling.measured()) {
    if (options.peak_gbps > 0) set.measured.stated_peak_gbps = options.peak_gbps;
    return ShowSweep(options, set.machine, set.measured, set.whose);
  }
  // Latency saved alone (--latency --json) has no runs: shown as it was.
  if (runs.empty() && set.measured.latency.measured()) {
    return ShowLatencyReport(options, set.machine, set.measured, set.whose);
  }
  // A curve saved alone (--hierarchy --json) has no runs: drawn where
  // --curve asks, else shown as it was.
  if (runs.empty() && !options.curve.empty() && set.measured.hierarchy.measured()) {
    return DrawCurve(set, options.curve);
  }
  if (runs.empty() && set.measured.hierarchy.measured()) {
    return ShowCurveReport(options, set.machine, set.measured, set.whose);
  }
  if (runs.empty()) return NoOutput(options.files);
  // After an interrupt, what was done by then is reported at once.
  if (!Interrupted()) MeasureHere(&set, !options.no_measure);
  // --latency with runs made here: latency and the limiter beside them.
  if (options.latency && set.here && !Interrupted()) {
    MeasureLatencyHere(set.machine, &set.measured);
  }
  // A peak stated now stands in for one saved with the runs.
  if (options.peak_gbps > 0) set.measured.stated_peak_gbps = options.peak_gbps;

  const RunsReport report = JudgeRuns(set.machine, set.measured, runs, set.measured.precision);
  const std::vector<Row>& rows = report.rows;
  std::vector<Note> notes = RunsNotes(report, set.machine, set.measured, set.whose,
                                      options.format == Format::kTable && !options.verbose
                                          ? Detail::kBrief
                                          : Detail::kFull);
  // Each pooled input's busy findings, named by the input.
  for (const auto& pooled : set.pooled_busy) {
    notes.push_back({NoteKind::kBusy, BusyWords(pooled.second, pooled.first), pooled.first});
  }
  Rendering rendering;
  rendering.title = std::to_string(runs.size()) + (runs.size() == 1 ? " run" : " runs") +
                    " of memscale, bandwidth by workers";
  rendering.answer = AnswerLines(report.answer);
  rendering.notes = notes;
  rendering.grid = [&] { return RunsGrid(rows, report.verdicts); };
  rendering.machines = MachineSection(set.machine, set.measured, set.whose);
  rendering.table = [&](std::ostream& out) {
    WriteTable(out, runs, rows, report.verdicts, notes, options.verbose ? Detail::kFull : Detail::kBrief,
               report.disturbed.runs.size());
  };
  rendering.csv = [&](std::ostream& out) {
    WriteCsv(out, rows, report.verdicts);
    // The CSV holds the figures only; how incomplete runs ended goes to
    // standard error.
    for (size_t i = 0; i < runs.size(); ++i) {
      if (runs[i].end != RunEnd::kComplete) {
        std::cerr << "memscale-report: run " << i + 1 << " (" << Printable(runs[i].source)
                  << ", line " << runs[i].first_line << "): " << DescribeEnd(runs[i]) << "\n";
      }
    }
  };
  rendering.json = [&](std::ostream& out) {
    const SavedWords words = WordsToSave(NoteTexts(notes), VerdictsWords(report.verdicts),
                                         LimiterWords(report.latency.limiter));
    WriteJson(out, runs, report, words, set.machine, set.measured, ProvenanceWords(set.whose));
  };
  rendering.gbench = [&](std::ostream& out) {
    WriteGbench(out, Undisturbed(runs, report.disturbed), set.machine);
  };
  rendering.openmetrics = [&](std::ostream& out) {
    WriteOpenMetrics(out, set.machine, set.measured, rows, report.scaling);
  };
  // The runs' chart: with a sweep, the trials are drawn on its pinned
  // curve. A chart of runs the notes call busy says so in its title.
  Chart plot;
  plot.title = set.measured.scaling.measured() ? "the runs on the sweep by threads"
                                               : "bandwidth by workers";
  plot.file = options.plot;
  plot.script = [&](bool png) -> std::string {
    bool drawable = false;
    for (const Row& r : rows) drawable |= r.best_resolved;
    if (!drawable) return "";
    const Scaling& scaling = set.measured.scaling;
    const bool busy = !report.busy.empty();
    return scaling.measured()
               ? ScalingGnuplotScript(scaling, report.scaling, rows, report.verdicts, png, busy)
               : GnuplotScript(rows, report.verdicts, report.curve.levels, png, busy,
                               &report.answer);
  };
  Chart curve = CurveChart(set, report.curve.levels, options.curve);
  if (!set.measured.hierarchy.measured()) {
    curve.script = nullptr;
    curve.refused = "no measured curve to draw in " + Printable(options.curve) +
                    ": the caches are measured for runs made here (--repeat, standard input, "
                    "--measure) and kept in saved results";
  }
  std::vector<Chart> charts = {plot, curve};
  if (set.measured.latency.measured()) {
    Chart sizes;
    sizes.title = "latency by size";
    sizes.file = BesidePlot(options.plot, "-sizes");
    sizes.script = [&](bool png) {
      return SizesGnuplotScript(set.measured.latency, report.latency, png);
    };
    Chart loaded;
    loaded.title = "latency under load";
    loaded.file = BesidePlot(options.plot, "-latency");
    loaded.none = kNoLoadedPoint;
    loaded.script = [&](bool png) {
      return LoadedGnuplotScript(set.measured.latency, report.latency, png);
    };
    charts.push_back(sizes);
    charts.push_back(loaded);
  }
  const int delivered = Deliver(options, rendering, charts);
  // After the report of what a failed --repeat made, its status.
  if (delivered != kOk) return delivered;
  return read;
}
