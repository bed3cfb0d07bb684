// The measured hierarchy alone (--hierarchy): its points as a table with
// the notes, and as CSV.
#include <cstdio>

#include "output/output.h"
#include "text/text.h"
#include "judge/findings.h"

void WriteCurveTable(std::ostream& out, const Hierarchy& h, const std::vector<Note>& notes,
                     Detail detail) {
  // One buffer serves the heading and the rows: each text is streamed out before the next snprintf
  // overwrites it.
  char line[128];
  snprintf(line, sizeof line, "%.1f s", h.seconds);
  out << "memscale-report: this machine's caches, measured in " << line
      << " with the pass memscale times\n"
      << "each point: the threads, each with a private array, released together; "
      << "the fastest of " << kHierarchyRepetitions
      << " repetitions; GB/s = 10^9 bytes read and written per second over all threads\n\n";
  snprintf(line, sizeof line, "%7s %16s %10s\n", "threads", "working set MiB", "GB/s");
  out << line;
  for (const CurvePoint& p : h.points) {
    // Sizes are in units of 1024 x 1024 bytes, while GB/s counts 10^9 bytes. A discarded point
    // keeps its row, marked as not used; the flag is tested first, so a point that was also
    // measured again shows the one mark that matters more to a reader.
    snprintf(line, sizeof line, "%7d %16.2f %10.2f%s\n", p.threads, p.bytes / (1024.0 * 1024.0),
             p.gbps,
             p.discarded    ? "  (not used: the system paged during it)"
             : p.remeasured ? "  (measured again: something slowed it)"
                            : "");
    out << line;
  }
  out << "\n";
  // The notes pass through WriteNoteLines, which ranks them and, in a brief report, holds some
  // back.
  WriteNoteLines(out, notes, detail);
}

// Unlike the table, the grid gives the size in whole bytes and keeps discarded and remeasured
// apart, so a point with both flags shows both.
Grid CurveGrid(const Hierarchy& h) {
  Grid grid;
  grid.columns = {{"threads", "threads"},
                  {"bytes", "working set bytes"},
                  {"gbps", "GB/s"},
                  {"discarded", "discarded"},
                  {"remeasured", "remeasured"}};
  for (const CurvePoint& p : h.points) {
    // Cells are matched to columns by place alone: a column added or moved above needs the same
    // change here.
    grid.rows.push_back({{std::to_string(p.threads)},
                         {std::to_string(p.bytes)},
                         {NumberText("%.3f", p.gbps)},
                         {p.discarded ? "true" : "false", false, p.discarded ? "discarded" : ""},
                         {p.remeasured ? "true" : "false"}});
  }
  return grid;
}

void WriteCurveCsv(std::ostream& out, const Hierarchy& h) { WriteGridCsv(out, CurveGrid(h)); }

std::vector<std::string> CurveAnswer(const CurveReport& curve) {
  std::string where;
  for (const Levels& l : curve.levels) {
    // A thread count without a memory level has no place where bandwidth falls, so it is passed
    // over. For the others a knee of 0 reads "at every size", and an unconfirmed level says that
    // it is the largest sizes' level.
    if (l.memory_gbps <= 0) continue;
    where += (where.empty() ? "" : "; ") + ThreadCount(l.threads) + ": " +
             (l.knee_bytes > 0 ? "past " + SizeText(l.knee_bytes) : std::string("at every size")) +
             " at " + GbpsText(l.memory_gbps) + (l.confirmed ? "" : " (the largest sizes' level)");
  }
  // With no level to speak of, the answer is this single line, without a why or a how sure;
  // callers cannot count on three.
  if (where.empty()) return {"where: no level measured"};
  // One check covers all the levels. If it failed, the sizes above are still printed, but this
  // line says why no verdict rests on them.
  std::string why = curve.check.failed == FailedLevelsCheck::kPassed
                        ? "the caches end there: past those sizes each pass reads main memory (measured)"
                        : "the levels fail their check, and no verdict rests on them: " +
                              LevelsCheckWords(curve.check);
  std::string sure = "each point the fastest of " + std::to_string(kHierarchyRepetitions) +
                     " repetitions";
  // Busy entries change the words, not the figures: the points printed are those already kept in
  // the curve.
  sure += curve.busy.empty() ? ", quiet" : ", busy while measured: points measured again";
  return {"where: bandwidth falls to the memory level, " + where, "why: " + why, "how sure: " + sure};
}
