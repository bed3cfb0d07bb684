// memscale-report: turns memscale's lines into bandwidth, scaling and a chart.
#ifndef MEMSCALE_REPORT_REPORT_H
#define MEMSCALE_REPORT_REPORT_H

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "machine.h"

// ---- runs, as read from memscale's output (parse.cpp) ----

// A trial's time in milliseconds. memscale prints at most 10 digits (a
// 32-bit count); 64 bits hold that, and the sum of two, on every target.
using Millis = long long;

enum class RunEnd {
  kComplete,     // all eight trials
  kFailed,       // failure lines: a worker could not be started, or workers got no array
  kInterrupted,  // the lines stop, or a new run starts, without either
};

struct Run {
  std::string source;     // file name, "<stdin>" or "memscale run k"
  int first_line;         // line of the source where the run starts
  std::vector<Millis> ms;  // ms[N - 1]: the time of the trial with N workers
  RunEnd end;
  int failed_trial;       // kFailed: the worker count of the trial that failed
  std::vector<int> failed_slots;  // kFailed: the workers that failed, ascending
  std::string failure;    // kFailed: "creation" or "allocation"
  std::string date;       // when the run began, UTC, ISO 8601; "" when unknown
};

struct ParseError {
  std::string source;
  int line;
  std::string text;      // the offending line, without its line ending
  std::string why;
  std::string expected;  // what such a line should look like; "" when not a matter of form
};

// The most runs one set of inputs may hold: each run of memscale takes
// seconds, so this is years of runs, and it bounds the memory they take.
constexpr size_t kMaxRuns = 1000000;
// The longest line memscale prints is under 40 bytes; a longer line is not
// its output, and reading stops there rather than holding the whole line.
constexpr size_t kMaxLineBytes = 4096;

// Reads memscale's lines one at a time, as they come, into *runs. A run
// never continues from one source into the next.
struct LineReader {
  std::vector<Run>* runs;
  std::string source;
  int line = 0;            // lines taken so far
  bool open = false;       // the last run in *runs may still take lines
  bool after_allocation_failure = false;  // the last line was one, of the last run
  int blank_in_run = 0;    // a blank line since the open run's last line, or 0
};

// Takes the next line (without its line ending; a CR before it is dropped).
// Returns false, with *error, when the line is not memscale's or breaks the
// order of a run. Blanks between the fields and after the last one are
// taken as copy and paste leaves them, and so are blank lines between runs.
bool TakeLine(LineReader* reader, std::string text, ParseError* error);

// Every line of in, through TakeLine.
bool ParseRuns(std::istream& in, const std::string& source, std::vector<Run>* runs,
               ParseError* error);

// One sentence on how a run that did not complete ended.
std::string DescribeEnd(const Run& run);

// ---- figures per worker count (stats.cpp) ----

// Bytes one trial with n workers moves: every pass reads and writes every
// element of every worker's array.
double TrialBytes(int n);

struct Row {
  int n;
  int runs;            // runs that finished the trial with n workers
  Millis best_ms;      // the shortest time
  double median_ms;
  Millis max_ms;       // the longest time (the shortest is best_ms)
  // Aggregate bandwidth in decimal GB/s, and whether it is finite: a trial
  // of 0 ms was shorter than the clock can tell, so it has none.
  double gbps_best;
  bool best_resolved;
  double gbps_median;
  bool median_resolved;
  double gbps_worst;   // from max_ms
  bool worst_resolved;
  double gbps_per_worker;   // gbps_best / n
  double speedup;           // n * t(1) / t(n), from best times
  double efficiency;        // speedup / n
  bool speedup_known;       // both best times are at least 1 ms
  std::string timed;        // what the trial timed (JudgeTrials); "" where not judged
};

std::vector<Row> Summarize(const std::vector<Run>& runs);

// ---- the machine (machine.h; machine.cpp) ----

// One line: the model, CPUs, caches and their source, governor, huge pages,
// system, memory and date, as far as they are known.
std::string DescribeMachine(const Machine& machine);
// Notes on the runs from the machine that made them: first where aggregate
// bandwidth stops growing and the likely cause, then the machine with whose
// it is (how we know it made the runs), where workers share CPUs, which
// trials time the cache, and a governor that may spread the times.
std::vector<std::string> MachineNotes(const Machine& machine, const std::string& whose,
                                      const std::vector<Row>& rows);

// Notes that say the machine was busy while the runs went on: a load
// average above the CPUs the runs could use, CPU time stolen by the
// hypervisor, a trial whose runs spread far beyond the others'. Each
// begins with "busy: "; none for a quiet set.
std::vector<std::string> BusyNotes(const Machine& machine, const std::vector<Row>& rows);
// The measured hierarchy in words: its levels, where the reported cache
// disagrees with them, and a hypervisor; none when not measured.
std::vector<std::string> HierarchyNotes(const Machine& machine);
// What each row's trial timed: by the measured hierarchy where the machine
// has one, else by the reported last-level cache (the 4 x rule), and then
// each reason says so.
std::vector<Verdict> JudgeTrials(const Machine& machine, const std::vector<Row>& rows);
// The basis of those verdicts: "measured" or "reported size".
std::string VerdictBasis(const Machine& machine);
// Sets each row's timed from JudgeTrials.
void SetVerdicts(const Machine& machine, std::vector<Row>* rows);

// ---- the pass kernel of this machine (pass_kernel.cpp) ----

// Measures the pass versions as memscale does before its first trial and
// records the one it binds with what each measured. False when the
// counter failed (nothing is recorded).
bool MeasurePassKernel(Machine* machine);

// ---- output (format.cpp, plot.cpp) ----

void WriteTable(std::ostream& out, const std::vector<Run>& runs, const std::vector<Row>& rows,
                const std::vector<std::string>& notes);
void WriteCsv(std::ostream& out, const std::vector<Row>& rows);
// Outside text as one CSV field: quoted, quotes doubled, valid UTF-8, and a
// leading ' where a spreadsheet would take the text for a formula.
std::string CsvText(const std::string& text);

// Whether text ends in tail, letters compared without case; tail in lower case.
bool EndsWithIgnoringCase(const std::string& text, const std::string& tail);

// The gnuplot script that draws the chart, as PNG or else as SVG, on
// gnuplot's standard output. No file name ever goes into it: gnuplot would
// take an output name beginning with '|' as a command to run.
std::string GnuplotScript(const std::vector<Row>& rows, bool png);
// The chart of the machine's measured hierarchy (curve_plot.cpp); "" when
// it has no point to draw.
std::string CurveGnuplotScript(const Machine& machine, bool png);
// What every chart shares: the terminal (PNG or SVG on standard output),
// title (ours, never outside text), axes, key, and a height for highest.
std::string GnuplotAxes(bool png, const std::string& title, double highest);

// ---- outside text, shown safely (text.cpp) ----

// text for a message: control characters (C0 and C1), backslashes and bytes
// that are not valid UTF-8 escaped (\x1b, \\), cut after limit characters with
// "..." (U+2026) where it was cut.
std::string Printable(const std::string& text, size_t limit = static_cast<size_t>(-1));
// text cut after limit characters (a byte that is not valid UTF-8 counts as
// one) with "..." (U+2026) where it was cut; unchanged when it is shorter.
std::string Shortened(const std::string& text, size_t limit);
// text with every byte that is not part of valid UTF-8 replaced by U+FFFD.
std::string ValidUtf8(const std::string& text);

// ---- other programs (process_posix.cpp or process_win.cpp) ----

struct ProcessResult {
  bool started;       // false: the program could not be run at all
  int status;         // its exit status, or -1 when it did not exit normally
  std::string error;  // why it could not be run
  std::string killed; // how it ended when it did not exit: "signal 9 (Killed)"; "" when it exited
};

// Runs argv[0] (searched on PATH unless it holds a '/') with argv, without a
// shell, and collects its standard output.
ProcessResult RunAndCapture(const std::vector<std::string>& argv, std::string* output);
// Runs argv with input on its standard input and its standard output going
// into a new file beside path, which takes path's place only once the
// program has exited with status 0 and written something; otherwise the new
// file is removed and path is left as it was. *file_error tells why the file
// could not be made, written or put in place ("" when it could).
ProcessResult RunIntoFile(const std::vector<std::string>& argv, const std::string& input,
                          const std::string& path, std::string* file_error);
// Where a standard descriptor (0, 1, 2) is closed, puts a descriptor there
// that fails every read or write as a closed one does. Files opened later
// then cannot take its number, and so cannot be mistaken for it.
void PlugClosedStandardDescriptors();
// Whether standard input is a terminal, where a person would have to type.
bool StandardInputIsTerminal();
// The folder this program's executable is in, or "" when unknown.
std::string ProgramDirectory();
bool IsExecutable(const std::string& path);

#endif  // MEMSCALE_REPORT_REPORT_H
