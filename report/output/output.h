// Output: the report as a person or a program reads it. The table and CSV
// of the figures (table.cpp), the notes in words (notes.cpp), and the
// gnuplot scripts of the runs chart and the measured curve (plot.cpp,
// curve_plot.cpp). No file name ever goes into a script: gnuplot would
// take an output name beginning with '|' as a command to run.
// Includes runs/, machine/, measure/, judge/ and text/.
#ifndef MEMSCALE_REPORT_OUTPUT_H
#define MEMSCALE_REPORT_OUTPUT_H

#include <ostream>
#include <string>
#include <vector>

#include "judge/judge.h"
#include "machine/machine.h"
#include "measure/measure.h"
#include "runs/runs.h"

// ---- the table and CSV (table.cpp) ----

void WriteTable(std::ostream& out, const std::vector<Run>& runs, const std::vector<Row>& rows,
                const std::vector<std::string>& notes);
void WriteCsv(std::ostream& out, const std::vector<Row>& rows);
// Outside text as one CSV field: quoted, quotes doubled, valid UTF-8, and a
// leading ' where a spreadsheet would take the text for a formula.
std::string CsvText(const std::string& text);

// ---- the notes (notes.cpp) ----

// One line: the model, CPUs, caches and their source, governor, huge pages,
// system, memory, the pass version measured and date, as far as they are known.
std::string DescribeMachine(const Machine& machine, const Measured& measured);
// Notes on the runs from the machine that made them: first where aggregate
// bandwidth stops growing and the likely cause, then the machine with whose
// it is (how we know it made the runs), where workers share CPUs, which
// trials time the cache, and a governor that may spread the times.
std::vector<std::string> MachineNotes(const Machine& machine, const Measured& measured,
                                      const std::string& whose, const std::vector<Row>& rows);
// The measured hierarchy in words: its levels, where the reported cache
// disagrees with them, and a hypervisor; none when not measured.
std::vector<std::string> HierarchyNotes(const Machine& machine, const Hierarchy& hierarchy);

// ---- the charts (plot.cpp, curve_plot.cpp) ----

// The gnuplot script that draws the chart, as PNG or else as SVG, on
// gnuplot's standard output: with each confirmed memory level of levels
// across it, and each trial marked by what it timed (Row::timed).
std::string GnuplotScript(const std::vector<Row>& rows, const std::vector<Levels>& levels,
                          bool png);
// The chart of the measured hierarchy, with the machine's reported
// last-level cache; "" when it has no point to draw.
std::string CurveGnuplotScript(const Machine& machine, const Hierarchy& hierarchy, bool png);
// What every chart shares: the terminal (PNG or SVG on standard output),
// title (ours, never outside text), axes, key, and a height for highest.
std::string GnuplotAxes(bool png, const std::string& title, double highest);

#endif  // MEMSCALE_REPORT_OUTPUT_H
