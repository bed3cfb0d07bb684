// Output: the report as a person or a program reads it, rendered from the
// analysis judge/ made (judge/findings.h: the types, never the rules):
// each finding in words (words.cpp, headline_words.cpp, busy_words.cpp),
// the table and CSV (table.cpp), the notes with their kinds (notes.cpp)
// fitted to the screen (fit.cpp), the machine in words (machine_words.cpp),
// the curve alone (curve.cpp), the thread sweep (scaling.cpp), and the
// gnuplot scripts (plot.cpp, curve_plot.cpp, scaling_plot.cpp), into which
// no file name ever goes: gnuplot takes an output name beginning with '|'
// as a command. Includes runs/, machine/, measure/, judge/findings.h and
// text/.
#ifndef MEMSCALE_REPORT_OUTPUT_H
#define MEMSCALE_REPORT_OUTPUT_H

#include <ostream>
#include <string>
#include <vector>

#include "judge/findings.h"
#include "machine/machine.h"
#include "measure/measure.h"
#include "runs/runs.h"

// How much a report says: by default what fits a screen, with --verbose
// all of it. JSON always holds all of it.
enum class Detail { kBrief, kFull };

// ---- notes: the findings in words, each with its kind ----

// What a note says: the comparison and the pooling pick notes by kind.
enum class NoteKind {
  kBusyFirst,      // other work took the CPUs: the figures are lower bounds
  kHeadline,       // where aggregate bandwidth stops growing, and why
  kLimiter,        // what limits one thread's bandwidth, from latency
  kReach,          // figures no memory gives
  kIntervals,      // how precise each median is, and the runs it still needs
  kDisturbed,      // runs made while something outside used the memory
  kMachine,        // the machine, with whose it is
  kCpus,           // the CPUs the workers had
  kLevels,         // the levels of the measured curve
  kVerdicts,       // what each trial timed, by the measured curve
  kReportedCache,  // what each trial timed, by the reported cache
  kDisagreement,   // the reported cache against the measured knee
  kHypervisor,     // cache sizes a hypervisor reports
  kMeasuringBusy,  // the machine was busy while the caches were measured
  kScaling,        // bandwidth by threads, and the trials against it
  kSaturation,     // where one placement of the sweep saturates
  kSweep,          // the sweep by threads in detail
  kPeak,           // a peak the user stated
  kPageSizes,      // what 2 MiB pages change
  kLatency,        // latency at rest, in flight and under load
  kPassKernel,     // the pass version memscale binds
  kContext,        // what else may explain a difference
  kBusy,           // the machine was busy while the runs went on
  kGovernor,       // a frequency governor that may spread the times
  kNodes,          // bandwidth and latency node by node
};
struct Note {
  NoteKind kind;
  std::string text;
  std::string subject = "";  // the input it belongs to, where one of several pooled
};

// ---- the answer each report opens with (answer_words.cpp) ----

// "where: ...", "why: ...", "how sure: ...": the same words in every format.
std::vector<std::string> AnswerLines(const Answer& answer);
// The measured curve's answer alone (curve.cpp): where each thread count
// falls to the memory level.
std::vector<std::string> CurveAnswer(const CurveReport& curve);

// ---- each finding in words (words.cpp) ----

// "aggregate bandwidth stops growing at N = k ...; likely cause: ..."; ""
// for kNoFigure. Where the trials still grew, the pinned saturation points.
std::string HeadlineWords(const Finding& finding, const std::vector<Saturation>& pinned);
// "saturates at 12 threads (10-14) at 182.0 GB/s, spread; ...".
std::string SaturationWords(const Saturation& s);
std::string PinnedSaturation(const std::vector<Saturation>& saturations);
// The limiter with its evidence, and the rounds it took.
std::string LimiterWords(const Limiter& limiter);
// The notes' texts, and each verdict in words, in order: what a saved
// document keeps for people beside the findings.
std::vector<std::string> NoteTexts(const std::vector<Note>& notes);
std::vector<std::string> VerdictsWords(const std::vector<Verdict>& verdicts);
// "the memory level at 2 threads (22.3 GB/s) lies below 1 thread's (43.9
// GB/s) by more than the band"; "" when the levels passed.
std::string LevelsCheckWords(const LevelsCheck& check);
// Why a trial timed what it did.
std::string VerdictWords(const Verdict& verdict);
// Whether two verdicts rest on the same reason, figures and all: then the
// notes say it once for both.
bool SameReason(const Verdict& a, const Verdict& b);
// The basis of verdicts where the caches were not measured.
constexpr char kReportedBasis[] = "by the reported cache size, not measured";
// "disturbed, left out of best and median: ..."; "" when none was.
std::string DisturbedWords(const DisturbedRuns& disturbed);
std::string DisturbedRoundsWords(const DisturbedRounds& disturbed);
// "measured while other work took 63 % of the CPU time: these figures are
// lower bounds"; "" when not busy.
std::string BusyFirstWords(const BusyFirst& busy);
// "busy: other processes took 12.0 % of the CPU time while the runs went
// on: ..."; subject, where given, names the input after "busy".
std::string BusyWords(const Busy& busy, const std::string& subject = "");
// Several of one measurement's in one note: "busy while measuring: at 8
// threads ...; and the bandwidth rose ...".
std::string BusyListWords(const std::vector<Busy>& busy);
// "measured here", or how the inputs tell whose the machine is.
std::string ProvenanceWords(const Provenance& provenance);

// How each measurement's figures were made, as a saved document tells
// people (words.cpp).
std::string CurveMethodWords();
std::string SweepMethodWords();
std::string LatencyMethodWords();

// ---- what measure/ found, in words (reasons.cpp) ----

// Why memory got no 2 MiB pages: "transparent huge pages are never here".
std::string PagesWhyWords(const PagesWhy& why);
// What the sweep's least working set, and latency's largest size over
// bytes (4 x bytes), were taken from.
std::string SweepBasisWords(WorkingSetBasis basis);
std::string LatencyBasisWords(WorkingSetBasis basis, long long bytes);
// Why latency under load was not measured: "one usable CPU: ...".
std::string NotLoadedWords(NotLoaded why);
// What latency left out: "the chains from 8 on".
std::string LeftOutWords(const LeftOut& left);

// ---- a table as cells (grid.cpp): what the CSV, the page and Markdown render ----

// One cell of a table, as text. quoted: a CSV field in quotes (outside
// text, or text with commas in it). mark: the kind of finding the cell
// holds ("cache", "memory", "faster", "outlier"), by which a page marks it;
// "" for none.
struct Cell {
  std::string text;
  bool quoted = false;
  std::string mark = "";
  double shade = -1;  // a share of the best cell (0 to 1), by which a page shades it; -1: none
};
// A column: its CSV name, and its heading for people.
struct Column {
  std::string name;
  std::string title;
};
struct Grid {
  std::vector<Column> columns;
  std::vector<std::vector<Cell>> rows;
};
// The grid as CSV: the names, then a line per row.
void WriteGridCsv(std::ostream& out, const Grid& grid);
// The name a page and Markdown give a note's kind: "headline", "busy first".
const char* NoteKindName(NoteKind kind);

// ---- the table and CSV (table.cpp) ----

// disturbed: runs left out of the rows as disturbed (the notes say which).
// verdicts: each row's, what the trial timed; none for rows not judged.
void WriteTable(std::ostream& out, const std::vector<Run>& runs, const std::vector<Row>& rows,
                const std::vector<Verdict>& verdicts, const std::vector<Note>& notes,
                Detail detail, size_t disturbed = 0);
// The screen a brief report fits in: a terminal's usual width, and the
// lines of wrapped text a person reads as one note.
constexpr size_t kScreenColumns = 100;
constexpr size_t kBriefNoteLines = 3;
// The most notes a brief report shows: a screen's worth beside the answer
// and the table.
constexpr size_t kBriefNotes = 5;
void WriteCsv(std::ostream& out, const std::vector<Row>& rows,
              const std::vector<Verdict>& verdicts);
// The rows as cells, each trial's "timed" marked by its verdict: what the
// CSV writes.
Grid RunsGrid(const std::vector<Row>& rows, const std::vector<Verdict>& verdicts);
// What row i's trial timed: its verdict's, kNotJudged where there is none.
Timed TimedOf(const std::vector<Verdict>& verdicts, size_t i);
// Outside text as one CSV field: quoted, quotes doubled, valid UTF-8, and a
// leading ' where a spreadsheet would take the text for a formula.
std::string CsvText(const std::string& text);

// ---- notes fitted to the screen (fit.cpp) ----
// The notes in the order every format shows them: what contradicts or
// qualifies the answer first, the machine last, the method and the
// evidence behind each verdict after it.
std::vector<Note> RankedNotes(const std::vector<Note>& notes);
// Each note as a line, ranked: in a brief report at most kBriefNotes, the
// machine's among them where there is one, and none of the method's, then
// one line that says how many more --verbose shows.
void WriteNoteLines(std::ostream& out, const std::vector<Note>& notes, Detail detail);

// A note as a line of the report: "note: " and its text made printable.
// Brief, a note longer than kBriefNoteLines lines of kScreenColumns is cut
// after its last whole part that fits, and says that --verbose has the rest.
// Where the screen's width is known (SetNoteColumns), the note is wrapped
// into lines of that width, each after the first indented under its text.
std::string NoteLine(const std::string& note, Detail detail);
// One line of the answer, wrapped to the screen where its width is known,
// each line after the first indented.
std::string AnswerLine(const std::string& line);
// The narrowest screen notes are wrapped for: narrower, a word per line
// would help nobody.
constexpr size_t kLeastColumns = 20;
// The width of the screen the notes go to, in columns; 0 (as at first) when
// unknown: then each note is one line.
void SetNoteColumns(size_t columns);

// Characters of a machine's text field that a note shows: a real CPU model
// or system name is far shorter, a saved file may hold anything.
constexpr size_t kFieldLimit = 80;

// ---- the machine in words (machine_words.cpp) ----

// One line: the model, CPUs, caches and their source, governor, huge pages,
// system, memory, the pass version measured and date, as far as they are
// known. Brief: the model, CPUs, last-level cache, system, hypervisor,
// memory and date.
std::string DescribeMachine(const Machine& machine, const Measured& measured, Detail detail);
// "context: host ..., ...": what else is known that may explain a
// difference between sets of runs, and the conditions of the runs; "" when
// nothing is.
std::string ContextNote(const Machine& machine);

// ---- the notes (notes.cpp) ----

// The notes of a report of runs, in words: first where aggregate bandwidth
// stops growing and the likely cause, then the machine with whose it is
// (how we know it made the runs), where workers share CPUs, which trials
// time the cache, and a governor that may spread the times. Full, also the
// pass version's race, the context, and the CPUs where no worker shares one.
std::vector<Note> RunsNotes(const RunsReport& report, const Machine& machine,
                            const Measured& measured, const Provenance& whose, Detail detail);
// The measured hierarchy in words: its levels, where the reported cache
// disagrees with them, a hypervisor, and what slowed the measurement; none
// when not measured.
std::vector<Note> HierarchyNotes(const Machine& machine, const Hierarchy& hierarchy,
                                 const CurveReport& curve);

// ---- the measured hierarchy alone (curve.cpp) ----

// A row per point of the curve, then the notes.
void WriteCurveTable(std::ostream& out, const Hierarchy& h, const std::vector<Note>& notes,
                     Detail detail);
// A row per point of the curve.
void WriteCurveCsv(std::ostream& out, const Hierarchy& h);
Grid CurveGrid(const Hierarchy& h);

// ---- the thread-count sweep (scaling.cpp) ----
// "one last-level cache is reported for all 15 CPUs: the hypervisor hides
// the host's cache domains ...".
std::string HiddenDomainsWords(const ScalingReport& report);

// Where bandwidth stops growing per placement, the placement's effect,
// threads that ran elsewhere than placed, pages that lay on another node
// than their thread's, the working set and its basis, and what the budget
// left out.
std::vector<Note> ScalingNotes(const Machine& machine, const Scaling& scaling,
                               const ScalingReport& report);
// A row per thread count and placement (its best round that counts), with
// its share of a stated peak where peak > 0, then the node matrix where
// measured, then the notes.
void WriteScalingTable(std::ostream& out, const Scaling& scaling, const ScalingReport& report,
                       const std::vector<Note>& notes, Detail detail, double peak = 0,
                       const MatrixReport& matrix = MatrixReport());
// Each plateau and memscale's highest trial as a share of a peak the user
// stated, named as such, and whether a measurement lies above it; "" for
// no peak.
// The sweep's notes, with latency's and a stated peak's where measured or
// given with it: --scaling's report.
std::vector<Note> SweepNotes(const Machine& machine, const Measured& measured,
                             const SweepReport& sweep);
std::string PeakNote(const PeakCheck& check);
// A row per point of every round.
void WriteScalingCsv(std::ostream& out, const Scaling& scaling);
Grid ScalingGrid(const Scaling& scaling);
// The sweep as the terminal's table shows it: each placement's best point
// at each thread count, its median, and where the saturation point and its
// interval lie.
Grid ScalingSummaryGrid(const Scaling& scaling, const ScalingReport& report);

// ---- the node matrix (matrix.cpp) ----

// Its bandwidth and latency tables, after the sweep's; nothing where not
// measured.
void WriteMatrixTable(std::ostream& out, const MatrixReport& matrix);
// What remote memory costs, the slow nodes, the CPU-less and memoryless
// ones, the cells whose pages lay elsewhere.
std::vector<Note> MatrixNotes(const MatrixReport& matrix);
// A row per CPU node, a column per memory node: "GB/s, ns", shaded by
// the cell's share of the best.
Grid MatrixGrid(const MatrixReport& matrix);

// ---- the charts (plot.cpp, curve_plot.cpp, scaling_plot.cpp) ----

// The gnuplot script that draws the chart, as PNG or else as SVG, on
// gnuplot's standard output: with each confirmed memory level of levels
// across it, and each trial marked by what it timed (its verdict).
// busy: the notes say the machine was busy, and the title says so.
// With the answer, where it stops at a worker count: marked there, with
// where another run would stop below it.
std::string GnuplotScript(const std::vector<Row>& rows, const std::vector<Verdict>& verdicts,
                          const std::vector<Levels>& levels, bool png, bool busy = false,
                          const Answer* answer = nullptr);
// The chart of the measured hierarchy, with the machine's reported
// last-level cache; "" when it has no point to draw.
std::string CurveGnuplotScript(const Machine& machine, const Hierarchy& hierarchy,
                               const std::vector<Levels>& levels, bool png);
// Each trial's best point marked by what it timed (its verdict), a key entry
// per kind: the plot clauses, each beginning ", ", their data added to data.
std::string TrialMarks(const std::vector<Row>& rows, const std::vector<Verdict>& verdicts,
                       std::string* data);
// The chart of bandwidth by threads, pinned, on a log2 axis of threads: a
// line per placement, its plateau and its saturation point with the
// interval; with rows, memscale's trials as points; both page sizes'
// medians with their verdict where measured; "" when nothing has a bandwidth.
// The interval is drawn as a bar below the curve, where it hides no point.
std::string ScalingGnuplotScript(const Scaling& scaling, const ScalingReport& report,
                                 const std::vector<Row>& rows,
                                 const std::vector<Verdict>& verdicts, bool png,
                                 bool busy = false);
// The colour of the k-th series of a chart (a thread count, a placement).
const char* SeriesColour(size_t k);
// What every chart shares: the terminal (PNG or SVG on standard output),
// title (ours, never outside text), axes, key, and a height for highest.
std::string GnuplotAxes(bool png, const std::string& title, double highest);
// Every chart's key: outside the plot, below it, where it covers no line.
constexpr char kKeyBelow[] = "set key outside below center horizontal maxcols 2 width -4 noenhanced\n";
// The top of a chart's bandwidth axis for the highest point drawn.
double ChartTop(double highest);
// A chart's title, saying when the notes call the machine busy.
std::string BusyTitle(const std::string& title, bool busy);

#endif  // MEMSCALE_REPORT_OUTPUT_H
