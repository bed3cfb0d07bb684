// memscale's runs: its lines read into runs (parse.cpp), and the figures per
// worker count over the runs (stats.cpp). Includes only the benchmark's
// core, for its fixed sizes.
#ifndef MEMSCALE_REPORT_RUNS_H
#define MEMSCALE_REPORT_RUNS_H

#include <istream>
#include <string>
#include <vector>

#include "core/units.h"

// ---- runs, as read from memscale's output (parse.cpp) ----

// A trial's time in milliseconds. memscale prints at most 10 digits (a
// 32-bit count); 64 bits hold that, and the sum of two, on every target.
using Millis = long long;

enum class RunEnd {
  kComplete,     // all eight trials
  kFailed,       // failure lines: a worker could not be started, or workers got no array
  kInterrupted,  // the lines stop, or a new run starts, without either
};

// How a failed run's trial failed, as memscale's line says it.
enum class Failure {
  kNone,
  kCreation,    // "Thread #k creation failed": a worker could not be started
  kAllocation,  // "Thread #k allocation failed": a worker got no array
};
// The word memscale's line and saved results give it: "creation",
// "allocation"; "" for kNone.
const char* FailureName(Failure failure);

struct Run {
  std::string source;     // file name, "<stdin>" or "memscale run k"
  int first_line;         // line of the source where the run starts
  std::vector<Millis> ms;  // ms[N - 1]: the time of the trial with N workers
  RunEnd end;
  int failed_trial;       // kFailed: the worker count of the trial that failed
  std::vector<int> failed_slots;  // kFailed: the workers that failed, ascending
  Failure failure;        // kFailed: how
  std::string date;       // when the run began, UTC, ISO 8601; "" when unknown
  bool stopped = false;   // kInterrupted: the user interrupted it (Ctrl-C)
  // One thread's memory bandwidth probed just before the run, GB/s, as the
  // memory stood when it began; 0 where not probed.
  double probe_gbps = 0;
};

struct ParseError {
  std::string source;
  int line = 0;
  std::string text;      // the offending line, without its line ending
  std::string why;
  std::string expected;  // what such a line should look like; "" when not a matter of form
};

// The most runs one set of inputs may hold: a run of memscale takes half a
// second on the fastest machines and seconds on most, so this is days of
// nothing else, far more than any set compared; and it bounds the memory
// and the time that reading a file of made-up runs takes.
constexpr size_t kMaxRuns = 100000;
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
  ParseError cut{};        // a last line cut off, left out; line 0 when none
};

// Takes the next line (without its line ending; a CR before it is dropped).
// Returns false, with *error, when the line is not memscale's or breaks the
// order of a run. Blanks between the fields and after the last one are
// taken as copy and paste leaves them, and so are blank lines between runs.
bool TakeLine(LineReader* reader, std::string text, ParseError* error);

// Takes the last line of an input when it has no line end. A line that may
// have been cut off as it was written (the beginning of one of memscale's
// lines, or a report line without the blank after its time) is left out
// and kept in reader->cut; any other line goes to TakeLine. A whole line
// that lost only its line end, or only its last tab, is taken.
bool TakeUnendedLine(LineReader* reader, std::string text, ParseError* error);

// Every line of in, through TakeLine and TakeUnendedLine; a last line cut
// off is given in *cut (line 0 when none), where cut is not null.
bool ParseRuns(std::istream& in, const std::string& source, std::vector<Run>* runs,
               ParseError* error, ParseError* cut = nullptr);

// One sentence on how a run that did not complete ended.
std::string DescribeEnd(const Run& run);

// ---- figures per worker count (stats.cpp) ----

// Bytes one trial with n workers moves: every pass reads and writes every
// element of every worker's array.
double TrialBytes(int n);
// The aggregate bandwidth in decimal GB/s of a trial with n workers that
// took ms milliseconds (more than 0).
double TrialGBps(int n, double ms);

// What a trial timed, as judge/ concludes it.
enum class Timed {
  kNotJudged,  // no verdict was made
  kCache,      // the cache: bandwidth at the cache level, or arrays that fit it
  kBetween,    // between the cache and main memory
  kMemory,     // main memory
  kUnknown,    // cannot be told: the reason says why
};

// Whether a trial's best figure is one that memory can give (judge/).
enum class Reach {
  kPlausible,
  kAboveSpeedup,   // n workers beat one worker's time beyond the clock's error
  kAboveMeasured,  // far faster than anything measured on the machine
};

// An interval of a figure, with the confidence it holds.
struct Interval {
  bool known = false;  // enough values, each with a figure
  double low = 0, high = 0;
  double level = 0;    // the exact confidence, at least the one asked for
};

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
  Reach reach;              // kPlausible unless judged beyond reach (judge/'s JudgeRows)
  double reach_limit_gbps;  // kAboveMeasured: the most the measurement allows
  Interval interval;        // of the median bandwidth (MedianBandwidthInterval)
  double spread_share;      // the median absolute deviation of the runs' bandwidths / median
  int runs_needed = 0;      // where a precision was asked for: RunsNeeded; else 0
};

std::vector<Row> Summarize(const std::vector<Run>& runs);

// How precise a median is: runs/interval.h.
#include "runs/interval.h"

#endif  // MEMSCALE_REPORT_RUNS_H
