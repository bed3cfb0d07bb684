// The report as an aligned table for people, or as CSV for scripts; both
// carry the same figures per worker count as the JSON (saved.cpp).
#include <cstdio>
#include <string>

#include "core/memscale.h"
#include "output/output.h"
#include "text/text.h"
#include "judge/findings.h"

namespace {

// What a bandwidth is when its trial took 0 ms: shorter than the clock tells.
const char kBelowResolution[] = "<1ms";

// What a speedup is when a best time it rests on is 0 ms: none to tell.
const char kNoSpeedup[] = "n/a";

// The caller picks the decimals through format. A figure not known drops its value, whatever that
// holds, and puts the mark in the column instead, so a 0 ms trial does not show a number.
std::string FigureText(bool known, const char* format, double value) {
  return known ? NumberText(format, value) : kBelowResolution;
}

// The product in words and the total after it have two sources: PASS_COUNT, ELEMENT_COUNT and the
// 4 and 2 written out here, against TrialBytes(1). A change to the element type or to what a pass
// moves has to reach both, or the line contradicts itself.
std::string Header() {
  return "bandwidth in decimal GB/s (10^9 bytes/s); a trial with N workers moves N x " +
         std::to_string(PASS_COUNT) + " passes x " + std::to_string(ELEMENT_COUNT) +
         " elements x 4 bytes x 2 (read and write) = N x " + NumberText("%.3f", TrialBytes(1) / 1e9) +
         " GB";
}

}  // namespace

// Verdict i belongs to row i. The list may be shorter than the rows, or empty, and a row past its
// end counts as not judged rather than being read out of bounds.
Timed TimedOf(const std::vector<Verdict>& verdicts, size_t i) {
  return i < verdicts.size() ? verdicts[i].timed : Timed::kNotJudged;
}

// The order is summary, legend, one line per row, the runs that did not complete, then the notes.
// The count of disturbed runs is just printed: leaving them out of the figures is the caller's
// work.
void WriteTable(std::ostream& out, const std::vector<Run>& runs, const std::vector<Row>& rows,
                const std::vector<Verdict>& verdicts, const std::vector<Note>& notes,
                Detail detail, size_t disturbed) {
  int complete = 0;
  // The comparison adds 1 for true and 0 for false.
  for (const Run& run : runs) complete += run.end == RunEnd::kComplete;
  out << "memscale-report: " << runs.size() << (runs.size() == 1 ? " run" : " runs") << ", "
      << complete << " complete"
      << (disturbed > 0 ? ", " + std::to_string(disturbed) + " disturbed (left out)" : "")
      << "\n";
  // The brief legend explains a mark just when some row shows it, so the rows are looked through
  // before the first of them is printed. The verbose legend explains both marks whatever the rows
  // hold.
  if (detail == Detail::kBrief) {
    bool below = false, no_speedup = false;
    for (const Row& r : rows) {
      below |= !r.best_resolved || !r.median_resolved;
      no_speedup |= !r.speedup_known;
    }
    out << "decimal GB/s; N workers move N x " << NumberText("%.3f", TrialBytes(1) / 1e9)
        << " GB; speedup = N x t(1) / t(N)"
        << (below ? std::string("; ") + kBelowResolution + ": below the clock's resolution" : "")
        << (no_speedup ? std::string("; ") + kNoSpeedup + ": no speedup from a 0 ms time" : "")
        << " (--verbose explains)\n";
  } else {
    out << Header() << "\n"
        << "speedup = N x t(1) / t(N) from the best times; efficiency = speedup / N; "
      << kBelowResolution << ": the trial took 0 ms, below the clock's resolution; " << kNoSpeedup
      << ": no speedup, as N = 1 or N took 0 ms\n"
      << "timed: what the trial timed, cache, memory, between (bandwidth between the two "
         "levels) or unknown; the notes say on what basis (measured here, or the reported "
         "cache size)\n\n";
  }

  // Within kScreenColumns, for trials of up to 9,999,999 ms.
  char line[256];
  // The widths here and in the row format below must stay the same, column by column, or the
  // headings drift off their figures. They are minimums: a longer figure pushes the rest of its
  // line right and is not cut.
  snprintf(line, sizeof line, "%2s %4s %7s %9s %11s %9s %11s %11s %7s %10s  %s\n", "N", "runs",
           "best ms", "median ms", "min-max ms", "GB/s best", "GB/s median", "GB/s/worker",
           "speedup", "efficiency", "timed");
  out << line;
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    // Joined beforehand so that the pair is aligned as one column: 120 and 135 give "120-135". The
    // best time is the minimum.
    const std::string spread = std::to_string(r.best_ms) + "-" + std::to_string(r.max_ms);
    // The strings made in these arguments live until the whole call ends, so their c_str()
    // pointers hold while snprintf reads them. Storing such a pointer in a variable first would
    // leave it dangling.
    snprintf(line, sizeof line, "%2d %4d %7lld %9.1f %11s %9s %11s %11s %7s %10s  %s\n", r.n,
             r.runs, r.best_ms, r.median_ms, spread.c_str(),
             FigureText(r.best_resolved, "%.2f", r.gbps_best).c_str(),
             FigureText(r.median_resolved, "%.2f", r.gbps_median).c_str(),
             FigureText(r.best_resolved, "%.2f", r.gbps_per_worker).c_str(),
             r.speedup_known ? NumberText("%.2f", r.speedup).c_str() : kNoSpeedup,
             r.speedup_known ? NumberText("%.2f", r.efficiency).c_str() : kNoSpeedup,
             TimedName(TimedOf(verdicts, i)));
    out << line;
  }

  bool first = true;
  for (size_t i = 0; i < runs.size(); ++i) {
    if (runs[i].end == RunEnd::kComplete) continue;
    if (first) out << "\n";
    first = false;
    // The number is the run's place among all runs, complete ones included: if just the second of
    // three failed, the line says run 2.
    out << "run " << i + 1 << " (" << Printable(runs[i].source) << ", line " << runs[i].first_line
        << "): " << DescribeEnd(runs[i]) << "\n";
  }
  if (!notes.empty()) out << "\n";
  WriteNoteLines(out, notes, detail);
}

Grid RunsGrid(const std::vector<Row>& rows, const std::vector<Verdict>& verdicts) {
  Grid grid;
  // Cells are matched to columns by position: each row below must push thirteen cells in this same
  // order, so a new column needs a change in both lists.
  grid.columns = {{"n", "N"},
                  {"runs", "runs"},
                  {"best_ms", "best ms"},
                  {"median_ms", "median ms"},
                  {"min_ms", "min ms"},
                  {"max_ms", "max ms"},
                  {"gbps_best", "GB/s best"},
                  {"gbps_median", "GB/s median"},
                  {"gbps_per_worker", "GB/s/worker"},
                  {"speedup", "speedup"},
                  {"efficiency", "efficiency"},
                  {"below_resolution", "below resolution"},
                  {"timed", "timed"}};
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    // An empty field is a figure the clock's resolution does not give.
    const char* timed = TimedName(TimedOf(verdicts, i));
    // The best time fills both best_ms and min_ms. Bandwidths, speedup and efficiency carry three
    // decimals here against two in the table. The below resolution field turns true when either
    // the best or the median time is unresolved.
    grid.rows.push_back({{std::to_string(r.n)},
                         {std::to_string(r.runs)},
                         {std::to_string(r.best_ms)},
                         {NumberText("%.1f", r.median_ms)},
                         {std::to_string(r.best_ms)},
                         {std::to_string(r.max_ms)},
                         {r.best_resolved ? NumberText("%.3f", r.gbps_best) : ""},
                         {r.median_resolved ? NumberText("%.3f", r.gbps_median) : ""},
                         {r.best_resolved ? NumberText("%.3f", r.gbps_per_worker) : ""},
                         {r.speedup_known ? NumberText("%.3f", r.speedup) : ""},
                         {r.speedup_known ? NumberText("%.3f", r.efficiency) : ""},
                         {r.best_resolved && r.median_resolved ? "false" : "true"},
                         {timed, false, timed}});
  }
  return grid;
}

void WriteCsv(std::ostream& out, const std::vector<Row>& rows,
              const std::vector<Verdict>& verdicts) {
  WriteGridCsv(out, RunsGrid(rows, verdicts));
}

// The field is quoted whether or not it needs it, so commas and line breaks inside stay part of
// it. A quote inside is doubled: a"b becomes "a""b", and empty text becomes "". The apostrophe for
// formulas goes inside the quotes, so =1+1 becomes "'=1+1".
std::string CsvText(const std::string& text) {
  const std::string valid = ValidUtf8(text);
  std::string field = "\"";
  // Spreadsheets run a cell that begins with one of these as a formula.
  if (!valid.empty() && std::string("=+-@\t\r").find(valid[0]) != std::string::npos) field += '\'';
  for (char c : valid) field += c == '"' ? std::string("\"\"") : std::string(1, c);
  return field + "\"";
}
