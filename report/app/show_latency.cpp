// --latency: latency at rest and under load on this machine, and what
// limits its bandwidth.
#include <iostream>

#include "app/app.h"
#include "judge/judge.h"
#include "output/latency.h"
#include "exports/exports.h"
#include "output/output.h"
#include "process/process.h"
#include "saved/saved.h"

// Puts suffix before the extension: "out.svg" with "-sizes" gives "out-sizes.svg". An empty plot
// stays empty, which Deliver reads as no chart file asked for.
std::string BesidePlot(const std::string& plot, const std::string& suffix) {
  if (plot.empty()) return "";
  // The options hold --plot to .svg or .png: four characters.
  constexpr size_t kExtension = 4;
  // The subtraction is unsigned, so plot must hold at least the four characters of its extension.
  return plot.substr(0, plot.size() - kExtension) + suffix + plot.substr(plot.size() - kExtension);
}

int ShowLatencyReport(const Options& options, const Machine& machine, const Measured& measured,
                      const Provenance& whose) {
  const Latency& latency = measured.latency;
  // One judgement supplies the busy words, the answer, the limiter and the scaling used below, so
  // all output forms agree.
  const SweepReport judged = JudgeSweep(machine, measured);
  const LatencyReport& report = judged.latency;
  std::vector<Note> notes;
  const std::string busy = BusyFirstWords(judged.busy_first);
  if (!busy.empty()) notes.push_back({NoteKind::kBusyFirst, busy});
  for (const Note& note : LatencyNotes(latency, report)) notes.push_back(note);
  const Detail detail =
      options.format == Format::kTable && !options.verbose ? Detail::kBrief : Detail::kFull;
  notes.push_back({NoteKind::kMachine, "machine: " + DescribeMachine(machine, measured, detail) +
                                           (whose.origin == Origin::kMeasuredHere ? "" : " (" + ProvenanceWords(whose) + ")")});
  Rendering rendering;
  rendering.title = "latency of dependent loads";
  rendering.answer = AnswerLines(judged.answer);
  rendering.notes = notes;
  rendering.grid = [&] { return LatencyGrid(latency); };
  rendering.machines = MachineSection(machine, measured, whose);
  rendering.table = [&](std::ostream& out) {
    WriteLatencyTable(out, latency, notes, options.verbose ? Detail::kFull : Detail::kBrief);
  };
  rendering.csv = [&](std::ostream& out) { WriteLatencyCsv(out, latency); };
  // Deliver answers kBadInput to a format whose writer is unset; setting this one is what lets a
  // latency report be given as OpenMetrics.
  rendering.openmetrics = [&](std::ostream& out) {
    WriteOpenMetrics(out, machine, measured, {}, judged.scaling);
  };
  rendering.json = [&](std::ostream& out) {
    WriteLatencyJson(out, machine, measured, report,
                     WordsToSave(NoteTexts(notes), {}, LimiterWords(report.limiter)),
                     ProvenanceWords(whose));
  };
  // Latency by size first: it has a point wherever latency was measured.
  Chart loaded;
  loaded.title = "latency under load";
  // This chart takes the --plot name itself, and the chart by size gets the name with "-sizes".
  loaded.file = options.plot;
  loaded.none = kNoLoadedPoint;
  loaded.script = [&](bool png) { return LoadedGnuplotScript(latency, report, png); };
  Chart sizes;
  sizes.title = "latency by size";
  sizes.file = BesidePlot(options.plot, "-sizes");
  sizes.script = [&](bool png) { return SizesGnuplotScript(latency, report, png); };
  // Deliver draws chart files in this order and stops at the first that fails, so a failure by
  // size leaves the loaded chart undrawn.
  return Deliver(options, rendering, {sizes, loaded});
}

int ShowLatency(const Options& options) {
  Machine machine;
  Measured measured;
  if (!StartMeasuringHere(&machine, &measured)) return kToolFailed;
  if (!MeasureLatencyHere(machine, &measured)) return kToolFailed;
  // Interrupted with no latency measured, there is nothing to report. With some measured, the
  // report still goes to standard output, and Deliver returns kInterrupted after it; an --output
  // file is not written.
  if (Interrupted() && !measured.latency.measured()) return kInterrupted;
  return ShowLatencyReport(options, machine, measured, Provenance());
}
