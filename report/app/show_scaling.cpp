// --scaling: the thread-count sweep at the memory level on this machine,
// with latency and the limiter it names where --latency asks for them.
#include <algorithm>
#include <cstdio>
#include <iostream>

#include "app/app.h"
#include "judge/judge.h"
#include "output/latency.h"
#include "exports/exports.h"
#include "output/output.h"
#include "process/process.h"
#include "saved/saved.h"
#include "text/text.h"

int ShowSweep(const Options& options, const Machine& machine, const Measured& measured,
              const Provenance& whose) {
  const Scaling& scaling = measured.scaling;
  const SweepReport sweep = JudgeSweep(machine, measured);
  const ScalingReport& report = sweep.scaling;
  const LatencyReport& latency = sweep.latency;
  std::vector<Note> notes = SweepNotes(machine, measured, sweep);
  // Measured now, the machine is this one, as the table says; told, it
  // says whose.
  if (whose.origin != Origin::kMeasuredHere) {
    const Detail detail =
        options.format == Format::kTable && !options.verbose ? Detail::kBrief : Detail::kFull;
    notes.push_back({NoteKind::kMachine,
                     "machine: " + DescribeMachine(machine, measured, detail) + " (" +
                         ProvenanceWords(whose) + ")"});
  }
  Rendering rendering;
  rendering.title = "aggregate bandwidth by threads";
  rendering.answer = AnswerLines(sweep.answer);
  rendering.notes = notes;
  rendering.grid = [&] { return ScalingSummaryGrid(scaling, report); };
  rendering.raw = [&] { return ScalingGrid(scaling); };
  rendering.machines = MachineSection(machine, measured, whose);
  rendering.table = [&](std::ostream& out) {
    WriteScalingTable(out, scaling, report, notes,
                      options.verbose ? Detail::kFull : Detail::kBrief, measured.stated_peak_gbps,
                      sweep.matrix);
  };
  rendering.matrix = [&] { return MatrixGrid(sweep.matrix); };
  rendering.csv = [&](std::ostream& out) { WriteScalingCsv(out, scaling); };
  rendering.openmetrics = [&](std::ostream& out) {
    WriteOpenMetrics(out, machine, measured, {}, report);
  };
  rendering.json = [&](std::ostream& out) {
    WriteScalingJson(out, machine, measured, sweep.curve, report, latency,
                     WordsToSave(NoteTexts(notes), {}, LimiterWords(latency.limiter)),
                     ProvenanceWords(whose));
  };
  Chart chart;
  chart.title = "bandwidth by threads";
  chart.file = options.plot;
  chart.none = kNoScalingPoint;
  chart.script = [&](bool png) {
    return ScalingGnuplotScript(scaling, report, {}, {}, png, !report.busy.empty());
  };
  std::vector<Chart> charts = {chart};
  if (measured.latency.measured()) {
    Chart sizes;
    sizes.title = "latency by size";
    sizes.file = BesidePlot(options.plot, "-sizes");
    sizes.script = [&](bool png) { return SizesGnuplotScript(measured.latency, latency, png); };
    Chart loaded;
    loaded.title = "latency under load";
    loaded.file = BesidePlot(options.plot, "-latency");
    loaded.none = kNoLoadedPoint;
    loaded.script = [&](bool png) { return LoadedGnuplotScript(measured.latency, latency, png); };
    charts.push_back(sizes);
    charts.push_back(loaded);
  }
  // The curve that sized the sweep, where --curve asks for it (a sweep
  // read back; --scaling itself refuses --curve).
  Chart curve;
  curve.title = "the measured cache curve";
  curve.file = options.curve;
  curve.none = kNoCurvePoint;
  if (measured.hierarchy.measured()) {
    curve.script = [&](bool png) {
      return CurveGnuplotScript(machine, measured.hierarchy, sweep.curve.levels, png);
    };
  } else {
    curve.refused = "no measured curve to draw in " + Printable(options.curve) +
                    ": the sweep was saved without one";
  }
  charts.push_back(curve);
  return Deliver(options, rendering, charts);
}

int ShowScaling(const Options& options) {
  Machine machine;
  Measured measured;
  if (!StartMeasuringHere(&machine, &measured)) return kToolFailed;
  // The caches first: the sweep's arrays reach past the knee they show, or
  // past the reported cache where that is larger.
  MeasureCaches(&measured);
  if (Interrupted()) return kInterrupted;
  if (!MeasureScalingHere(machine, &measured)) return kToolFailed;
  if (options.latency && !Interrupted() && !MeasureLatencyHere(machine, &measured)) {
    return kToolFailed;
  }
  // Node by node where the machine has more than one, or where asked. Not
  // asked for, a matrix that could not be measured leaves the sweep's
  // report as it is, having said why.
  if ((options.matrix || SeveralNodes(machine)) && !Interrupted() &&
      !MeasureMatrixHere(machine, &measured) && options.matrix) {
    return kToolFailed;
  }
  measured.stated_peak_gbps = options.peak_gbps;
  return ShowSweep(options, machine, measured, Provenance());
}
