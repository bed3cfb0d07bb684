// The runs of the FILEs, of standard input or of --repeat: measured here
// where they were made here, then the table, CSV or JSON, and the charts.
#include <iostream>

#include "app/app.h"
#include "judge/judge.h"
#include "output/output.h"
#include "process/process.h"
#include "saved/saved.h"
#include "text/text.h"

namespace {

// Has gnuplot draw the set's measured curve into file.
int DrawCurve(const RunSet& set, const std::vector<Levels>& levels, const std::string& file) {
  const std::string script = CurveGnuplotScript(set.machine, set.measured.hierarchy, levels,
                                                EndsWithIgnoringCase(file, ".png"));
  if (script.empty()) return NothingToDraw(file, kNoCurvePoint);
  return Plot(script, file);
}

}  // namespace

int ReportRuns(const Options& options) {
  RunSet set;
  const int read = options.repeat > 0 ? RunMemscale(options.repeat, &set)
                                      : ReadInputs(options.files, options.measure, &set);
  // A failed --repeat still reports the runs it made, then says so.
  if (read != kOk && (options.repeat == 0 || set.runs.empty())) return read;
  const std::vector<Run>& runs = set.runs;
  // A sweep saved alone (--scaling --json) has no runs: it is shown as it
  // was, and the curve that sized it drawn where asked.
  if (runs.empty() && set.measured.scaling.measured()) {
    if (options.peak_gbps > 0) set.measured.stated_peak_gbps = options.peak_gbps;
    const int shown = ShowSweep(options, set.machine, set.measured, set.whose);
    if (shown != kOk || options.curve.empty()) return shown;
    if (!set.measured.hierarchy.measured()) {
      std::cerr << "memscale-report: no measured curve to draw in " << Printable(options.curve)
                << ": the sweep was saved without one\n";
      return kBadInput;
    }
    return DrawCurve(set, JudgeCurve(set.machine, set.measured.hierarchy).levels, options.curve);
  }
  // A curve saved alone (--hierarchy --json) has no runs, and is drawn.
  if (runs.empty() && !options.curve.empty() && set.measured.hierarchy.measured()) {
    return DrawCurve(set, JudgeCurve(set.machine, set.measured.hierarchy).levels, options.curve);
  }
  if (runs.empty()) return NoOutput(options.files);
  // After an interrupt, what was done by then is reported at once.
  if (!Interrupted()) MeasureHere(&set, !options.no_measure);
  // A peak stated now stands in for one saved with the runs.
  if (options.peak_gbps > 0) set.measured.stated_peak_gbps = options.peak_gbps;

  const RunsReport report = JudgeRuns(set.machine, set.measured, runs);
  const std::vector<Row>& rows = report.rows;
  std::vector<Note> notes = RunsNotes(report, set.machine, set.measured, set.whose,
                                      options.format == Format::kTable && !options.verbose
                                          ? Detail::kBrief
                                          : Detail::kFull);
  notes.insert(notes.end(), set.pooled_notes.begin(), set.pooled_notes.end());
  switch (options.format) {
    case Format::kTable:
      WriteTable(std::cout, runs, rows, notes, options.verbose ? Detail::kFull : Detail::kBrief);
      break;
    case Format::kCsv:
      WriteCsv(std::cout, rows);
      // The CSV holds the figures only; how incomplete runs ended goes to
      // standard error.
      for (size_t i = 0; i < runs.size(); ++i) {
        if (runs[i].end != RunEnd::kComplete) {
          std::cerr << "memscale-report: run " << i + 1 << " (" << Printable(runs[i].source)
                    << ", line " << runs[i].first_line << "): " << DescribeEnd(runs[i]) << "\n";
        }
      }
      break;
    case Format::kJson:
      WriteJson(std::cout, runs, report, notes, set.machine, set.measured, set.whose);
      break;
  }
  if (!Written()) return kToolFailed;

  // After the report of what a failed --repeat made, its status.
  if (Interrupted()) {
    if (!options.plot.empty() || !options.curve.empty()) {
      std::cerr << "memscale-report: interrupted: no chart drawn\n";
    }
    return kInterrupted;
  }
  if (!options.plot.empty()) {
    bool drawable = false;
    for (const Row& r : rows) drawable |= r.best_resolved;
    if (!drawable) return NothingToDraw(options.plot);
    // With a sweep, the trials are drawn on its pinned curve.
    const bool png = EndsWithIgnoringCase(options.plot, ".png");
    const Scaling& scaling = set.measured.scaling;
    // A chart of runs the notes call busy says so in its title.
    const bool busy = !report.busy.empty();
    const int plotted = Plot(
        scaling.measured()
            ? ScalingGnuplotScript(scaling, report.scaling.saturations, rows, png, busy)
            : GnuplotScript(rows, report.curve.levels, png, busy),
        options.plot);
    if (plotted != kOk) return plotted;
  }
  if (!options.curve.empty()) {
    if (!set.measured.hierarchy.measured()) {
      std::cerr << "memscale-report: no measured curve to draw in " << Printable(options.curve)
                << ": the caches are measured for runs made here (--repeat, standard input, "
                   "--measure) and kept in saved results\n";
      return kBadInput;
    }
    const int plotted = DrawCurve(set, report.curve.levels, options.curve);
    if (plotted != kOk) return plotted;
  }
  return read;
}
