// memscale-report: turns memscale's lines into bandwidth, scaling and a chart.
#ifndef MEMSCALE_REPORT_REPORT_H
#define MEMSCALE_REPORT_REPORT_H

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "machine.h"

// ---- runs, as read from memscale's output (parse.cpp) ----

enum class RunEnd {
  kComplete,     // all eight trials
  kFailed,       // a failure line: a worker could not be started or get its array
  kInterrupted,  // the lines stop, or a new run starts, without either
};

struct Run {
  std::string source;     // file name, "<stdin>" or "memscale run k"
  int first_line;         // line of the source where the run starts
  std::vector<long> ms;   // ms[N - 1]: the time of the trial with N workers
  RunEnd end;
  int failed_trial;       // kFailed: the worker count of the trial that failed
  int failed_slot;        // kFailed: the worker that failed
  std::string failure;    // kFailed: "creation" or "allocation"
};

struct ParseError {
  std::string source;
  int line;
  std::string text;  // the offending line, without its line ending
  std::string why;
};

// Reads every run of one source and appends them to *runs. A run never
// continues from one source into the next. Returns false at the first line
// that is not memscale's, or that breaks the order of a run.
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
  long best_ms;        // the shortest time
  double median_ms;
  long max_ms;         // the longest time (the shortest is best_ms)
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

// ---- output (format.cpp, plot.cpp) ----

void WriteTable(std::ostream& out, const std::vector<Run>& runs, const std::vector<Row>& rows,
                const std::vector<std::string>& notes);
void WriteCsv(std::ostream& out, const std::vector<Row>& rows);

// Whether text ends in tail, letters compared without case; tail in lower case.
bool EndsWithIgnoringCase(const std::string& text, const std::string& tail);

// The gnuplot script that draws the chart, as PNG or else as SVG, on
// gnuplot's standard output. No file name ever goes into it: gnuplot would
// take an output name beginning with '|' as a command to run.
std::string GnuplotScript(const std::vector<Row>& rows, bool png);
// What every chart shares: the terminal (PNG or SVG on standard output),
// title (ours, never outside text), axes, key, and a height for highest.
std::string GnuplotAxes(bool png, const std::string& title, double highest);

// ---- outside text, shown safely (text.cpp) ----

// text for a message: control characters, backslashes and bytes that are
// not valid UTF-8 escaped (\x1b, \\), cut after limit characters with
// "..." (U+2026) where it was cut.
std::string Printable(const std::string& text, size_t limit = static_cast<size_t>(-1));
// text with every byte that is not part of valid UTF-8 replaced by U+FFFD.
std::string ValidUtf8(const std::string& text);

// ---- other programs (process_posix.cpp or process_win.cpp) ----

struct ProcessResult {
  bool started;       // false: the program could not be run at all
  int status;         // its exit status, or -1 when it did not exit normally
  std::string error;  // why it could not be run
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
// The folder this program's executable is in, or "" when unknown.
std::string ProgramDirectory();
bool IsExecutable(const std::string& path);

#endif  // MEMSCALE_REPORT_REPORT_H
