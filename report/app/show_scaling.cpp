// --scaling: the thread-count sweep at the memory level on this machine,
// with latency and the limiter it names where --latency asks for them.
#include <algorithm>
#include <cstdio>
#include <iostream>

#include "app/app.h"
#include "judge/judge.h"
#include "judge/report.h"
#include "output/latency.h"
#include "exports/exports.h"
#include "output/output.h"
#include "process/process.h"
#include "saved/saved.h"
#include "text/text.h"

void BusyFirstNote(const Machine& machine, const Measured& measured, std::vector<Note>* notes) {
  const std::string busy = BusyFirstWords(FindBusyFirst(machine, measured));
  if (!busy.empty()) notes->insert(notes->begin(), {NoteKind::kBusyFirst, busy});
}

int ShowSweep(const Options& options, const Machine& machine, const Measured& measured,
              const std::string& whose, const std::vector<Chart>& more) {
  const Scaling& scaling = measured.scaling;
  ScalingReport report = JudgeScaling(scaling);
  report.page_sizes = JudgePageSizes(measured.page_sizes, machine.thp);
  const std::vector<Saturation>& saturations = report.saturations;
  std::vector<Note> notes = ScalingNotes(machine, scaling, report);
  const std::string peak = PeakNote(measured.stated_peak_gbps, saturations, {});
  if (!peak.empty()) notes.insert(notes.begin() + saturations.size(), {NoteKind::kPeak, peak});
  // Latency, where measured with the sweep: its limiter leads the notes.
  LatencyReport latency = JudgeLatency(measured.latency, scaling);
  CountPageSize(report.page_sizes, &latency.limiter);
  if (measured.latency.measured()) {
    std::vector<Note> on_latency = LatencyNotes(measured.latency, latency);
    notes.insert(notes.begin(), on_latency.front());
    notes.insert(notes.end(), on_latency.begin() + 1, on_latency.end());
  }
  BusyFirstNote(machine, measured, &notes);
  if (!whose.empty()) {
    const Detail detail =
        options.format == Format::kTable && !options.verbose ? Detail::kBrief : Detail::kFull;
    notes.push_back({NoteKind::kMachine,
                     "machine: " + DescribeMachine(machine, measured, detail) + " (" + whose + ")"});
  }
  Rendering rendering;
  rendering.table = [&](std::ostream& out) {
    WriteScalingTable(out, scaling, report, notes,
                      options.verbose ? Detail::kFull : Detail::kBrief, measured.stated_peak_gbps);
  };
  rendering.csv = [&](std::ostream& out) { WriteScalingCsv(out, scaling); };
  rendering.openmetrics = [&](std::ostream& out) {
    WriteOpenMetrics(out, machine, measured, {}, report);
  };
  rendering.json = [&](std::ostream& out) {
    WriteScalingJson(out, machine, measured, JudgeCurve(machine, measured.hierarchy), report,
                     latency, notes, whose.empty() ? "measured here" : whose);
  };
  Chart chart;
  chart.file = options.plot;
  chart.none = kNoScalingPoint;
  chart.script = [&](bool png) {
    return ScalingGnuplotScript(scaling, saturations, {}, png, !report.busy.empty(),
                                report.page_sizes);
  };
  std::vector<Chart> charts = {chart};
  if (measured.latency.measured()) {
    Chart sizes;
    sizes.file = BesidePlot(options.plot, "-sizes");
    sizes.script = [&](bool png) { return SizesGnuplotScript(measured.latency, latency, png); };
    Chart loaded;
    loaded.file = BesidePlot(options.plot, "-latency");
    loaded.none = kNoLoadedPoint;
    loaded.script = [&](bool png) { return LoadedGnuplotScript(measured.latency, latency, png); };
    charts.push_back(sizes);
    charts.push_back(loaded);
  }
  charts.insert(charts.end(), more.begin(), more.end());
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
  measured.stated_peak_gbps = options.peak_gbps;
  return ShowSweep(options, machine, measured, "");
}
