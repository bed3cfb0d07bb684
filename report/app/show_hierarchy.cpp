// --hierarchy: this machine's caches as measured, without runs.
#include "app/app.h"
#include "judge/judge.h"
#include "output/output.h"
#include "saved/saved.h"

// --hierarchy: this machine's caches as measured, without runs: the curve,
// its levels and the machine.
int ShowHierarchy(const Options& options) {
  Machine machine;
  Measured measured;
  // A false return ends the command before any cache is measured, so no report is begun.
  if (!StartMeasuringHere(&machine, &measured)) return kToolFailed;
  MeasureCaches(&measured);
  if (!measured.hierarchy.measured()) return kToolFailed;
  return ShowCurveReport(options, machine, measured, Provenance());
}

// Takes the results as arguments instead of measuring, so whose can name another origin, which the
// machine note then adds in parentheses.
int ShowCurveReport(const Options& options, const Machine& machine, const Measured& measured,
                    const Provenance& whose) {
  const Hierarchy& h = measured.hierarchy;
  // Only a table without --verbose is brief: JSON, CSV and the pages describe the machine in full,
  // whatever --verbose says.
  const Detail detail =
      options.format == Format::kTable && !options.verbose ? Detail::kBrief : Detail::kFull;
  const SweepReport judged = JudgeSweep(machine, measured);
  const CurveReport& curve = judged.curve;
  // The order of the pushes is the order of the notes: what kept the machine busy, if anything,
  // then the curve's notes, then the machine.
  std::vector<Note> notes;
  const std::string busy = BusyFirstWords(judged.busy_first);
  if (!busy.empty()) notes.push_back({NoteKind::kBusyFirst, busy});
  for (const Note& note : HierarchyNotes(machine, h, curve)) notes.push_back(note);
  notes.push_back({NoteKind::kMachine, "machine: " + DescribeMachine(machine, measured, detail) +
                                           (whose.origin == Origin::kMeasuredHere ? "" : " (" + ProvenanceWords(whose) + ")")});
  Rendering rendering;
  rendering.title = "this machine's caches, measured";
  rendering.answer = CurveAnswer(curve);
  rendering.notes = notes;
  // The lambdas capture locals by reference, which holds because Deliver calls them before this
  // function returns, and only those the chosen format needs.
  rendering.grid = [&] { return CurveGrid(h); };
  rendering.machines = MachineSection(machine, measured, whose);
  rendering.table = [&](std::ostream& out) { WriteCurveTable(out, h, notes, detail); };
  rendering.csv = [&](std::ostream& out) { WriteCurveCsv(out, h); };
  rendering.json = [&](std::ostream& out) {
    WriteCurveJson(out, machine, measured, curve, WordsToSave(NoteTexts(notes), {}, ""),
                   ProvenanceWords(whose));
  };
  Chart chart;
  chart.title = "the measured cache curve";
  chart.file = options.plot;
  // Deliver prints this reason and fails when the script comes back empty and a chart file was
  // asked for.
  chart.none = kNoCurvePoint;
  chart.script = [&](bool png) { return CurveGnuplotScript(machine, h, curve.levels, png); };
  return Deliver(options, rendering, {chart});
}
