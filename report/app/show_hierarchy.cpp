// --hierarchy: this machine's caches as measured, without runs.
#include <cstdio>
#include <iostream>

#include "app/app.h"
#include "judge/judge.h"
#include "output/output.h"
#include "saved/saved.h"
#include "text/text.h"

// --hierarchy: this machine's caches as measured, without runs: the curve,
// its levels and the machine.
int ShowHierarchy(const Options& options) {
  Machine machine;
  Measured measured;
  if (!StartMeasuringHere(&machine, &measured)) return kToolFailed;
  MeasureCaches(&measured);
  if (!measured.hierarchy.measured()) return kToolFailed;
  const Hierarchy& h = measured.hierarchy;
  const Detail detail =
      options.format == Format::kTable && !options.verbose ? Detail::kBrief : Detail::kFull;
  const CurveReport curve = JudgeCurve(machine, h);
  std::vector<Note> notes = HierarchyNotes(machine, h, curve);
  notes.push_back({NoteKind::kMachine, "machine: " + DescribeMachine(machine, measured, detail)});
  switch (options.format) {
    case Format::kTable: {
      char line[128];
      snprintf(line, sizeof line, "%.1f s", h.seconds);
      std::cout << "memscale-report: this machine's caches, measured in " << line
                << " with the pass memscale times\n"
                << "each point: the threads, each with a private array, released together; "
                << "the fastest of " << kSweepRepetitions
                << " repetitions; GB/s = 10^9 bytes read and written per second over all "
                   "threads\n\n";
      snprintf(line, sizeof line, "%7s %16s %10s\n", "threads", "working set MiB", "GB/s");
      std::cout << line;
      for (const CurvePoint& p : h.points) {
        snprintf(line, sizeof line, "%7d %16.2f %10.2f%s\n", p.threads,
                 p.bytes / (1024.0 * 1024.0), p.gbps,
                 p.discarded    ? "  (not used: the system paged during it)"
                 : p.remeasured ? "  (measured again: something slowed it)"
                                : "");
        std::cout << line;
      }
      std::cout << "\n";
      for (const Note& note : notes) std::cout << NoteLine(note.text, detail) << "\n";
      break;
    }
    case Format::kCsv:
      std::cout << "threads,bytes,gbps,discarded,remeasured\n";
      for (const CurvePoint& p : h.points) {
        char gbps[32];
        snprintf(gbps, sizeof gbps, "%.3f", p.gbps);
        std::cout << p.threads << ',' << p.bytes << ',' << gbps << ','
                  << (p.discarded ? "true" : "false") << ','
                  << (p.remeasured ? "true" : "false") << '\n';
      }
      break;
    case Format::kJson:
      WriteCurveJson(std::cout, machine, measured, curve, notes);
      break;
  }
  if (!Written()) return kToolFailed;
  if (options.plot.empty()) return kOk;
  const std::string script =
      CurveGnuplotScript(machine, h, curve.levels, EndsWithIgnoringCase(options.plot, ".png"));
  if (script.empty()) return NothingToDraw(options.plot, kNoCurvePoint);
  return Plot(script, options.plot);
}
