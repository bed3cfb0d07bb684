// memscale-report's program: main (main.cpp) parses the options
// (options.cpp) and calls one mode: runs read or made here (report_runs.cpp,
// with repeat.cpp and inputs.cpp), --compare (compare_sets.cpp), --configs
// (configs.cpp), --hierarchy (show_hierarchy.cpp), --scaling
// (show_scaling.cpp) or --latency (show_latency.cpp) or --fleet (fleet.cpp,
// reading through fleet_read.cpp, app/fleet_read.h). Each reads or
// measures, has judge/ judge it once, and delivers its report in the
// --format asked, to --output or standard output, through write.cpp
// (app/deliver.h). It may include any folder; none includes it.
#ifndef MEMSCALE_REPORT_APP_H
#define MEMSCALE_REPORT_APP_H

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "judge/judge.h"
#include "machine/machine.h"
#include "measure/measure.h"
#include "runs/runs.h"
#include "saved/saved.h"
#include "app/deliver.h"
#include "app/fleet_read.h"

// Exit statuses.
constexpr int kOk = 0;
constexpr int kToolFailed = 1;
constexpr int kBadInput = 2;
// Interrupted (Ctrl-C): 128 + SIGINT, as shells tell a process SIGINT ended.
constexpr int kInterrupted = 130;

// ---- the command line (options.cpp) ----

// --repeat auto: every median's interval within 2 %, which tells apart the
// differences tuning looks for (5 % and more); and at most a minute of runs.
constexpr double kDefaultPrecision = 0.02;
constexpr double kDefaultBudget = 60;

// Runs read or made here; saved results side by side; the caches, bandwidth
// by threads or latency alone; memscale under configurations, compared.
enum class Mode { kRuns, kCompare, kHierarchy, kScaling, kLatency, kConfigs, kFleet };

struct Options {
  Format format = Format::kTable;
  std::string output;        // --output: where the report goes, whole; "" for standard output
  std::string plot;
  long repeat = 0;           // --repeat K: the runs to make here
  bool repeat_auto = false;  // --repeat auto: runs until every median is precise
  double precision = kDefaultPrecision;   // --precision, as a share
  double budget_seconds = kDefaultBudget;  // --budget
  Mode mode = Mode::kRuns;  // --compare, --hierarchy, --scaling, or none of them
  bool measure = false;     // --measure: the named files were made here
  bool no_measure = false;  // --no-measure: judge by the reported cache size, at once
  std::string curve;        // --curve: where to draw the measured curve
  bool verbose = false;     // --verbose: every note in full, not a screen's worth
  bool latency = false;     // --latency: alone, or with --scaling
  bool matrix = false;      // --matrix: the node matrix with --scaling, on one node too
  double peak_gbps = 0;     // --peak: a peak bandwidth the user states; 0 for none
  std::vector<std::string> files;  // or, with --configs, each LABEL=COMMAND
};

// kOk; -1 when --help or --version was answered; else a usage error's status.
int ParseOptions(int argc, char** argv, Options* options);

// ---- the modes ----

// Each mode, in the file the header's first lines name.
int ReportRuns(const Options& options);
int CompareSets(const Options& options);
int ShowHierarchy(const Options& options);
int ShowScaling(const Options& options);
int ShowLatency(const Options& options);
int ShowFleet(const Options& options);
// A saved fleet's text shown again, judged as when it was saved (fleet.cpp).
int ShowSavedFleet(const Options& options, const std::string& source, const std::string& fleet);
// Latency in the format and charts the options ask for (show_latency.cpp).
int ShowLatencyReport(const Options& options, const Machine& machine, const Measured& measured,
                      const Provenance& whose);
// A measured curve in the format and chart the options ask for, with its
// levels' notes; whose says where a saved one came from ("" for one
// measured now) (show_hierarchy.cpp).
int ShowCurveReport(const Options& options, const Machine& machine, const Measured& measured,
                    const Provenance& whose);
// The latency charts' files beside the --plot file: FILE-latency (where the
// sweep takes FILE) and FILE-sizes, before its extension; "" when none.
std::string BesidePlot(const std::string& plot, const std::string& suffix);
// A thread-count sweep in the format and charts the options ask for
// (--plot, latency's beside it, --curve), with the notes on it; whose says
// where a saved one came from ("" for one measured now) (show_scaling.cpp).
int ShowSweep(const Options& options, const Machine& machine, const Measured& measured,
              const Provenance& whose);
// Whose a set's machine is: told, where the inputs tell it (a saved file
// that tells nothing is taken as measured here, as it was saved).
// A page's machine section: the machine in full, with whose it is, and
// what else is known of it (the context), where anything is.
std::vector<Described> MachineSection(const Machine& machine, const Measured& measured,
                                      const Provenance& whose);
// What a saved document holds for people: the notes, each row's verdict
// on what it timed and the limiter as given, with how each measurement's
// figures were made (write.cpp).
SavedWords WordsToSave(std::vector<std::string> notes, std::vector<std::string> timed_reasons,
                       std::string limiter);

// ---- what the modes share ----

// Runs, the machine that made them, how we know it, and what was measured.
// A set of runs as the inputs or the runs made here give it (its runs,
// machine, whose and what was measured: the Set a comparison compares),
// with how the program came by it.
struct RunSet : Set {
  bool here = false;               // taken to be made on this machine, now
  // Of several saved inputs pooled: what made each one's machine busy, as
  // found, with the input it belongs to; worded with the report's notes.
  std::vector<std::pair<std::string, Busy>> pooled_busy;
  std::vector<Set> compared;  // a saved comparison read instead: its sets, and no runs
  std::string fleet;               // a saved fleet read instead: its text, and no runs
};

// Runs memscale repeat times into *set, with their context (repeat.cpp).
int RunMemscale(long repeat, RunSet* set);
// Runs memscale until the interval of every worker count's median bandwidth
// lies within precision (a share) of it, or the budget ends (repeat.cpp).
int RunMemscaleUntilPrecise(double precision, double budget_seconds, RunSet* set);

// The runs of the inputs and the machine they describe (inputs.cpp).
int ReadInputs(std::vector<std::string> files, bool measure, RunSet* set);
// "no memscale output in a.txt, b.txt": the inputs named.
int NoOutput(std::vector<std::string> files);
// A line that is not memscale's, said on standard error; returns status.
int ReportParseError(const ParseError& e, int status);
// Whether name is a file that can be opened for reading.
bool IsReadableFile(const std::string& name);

// What the modes measure here: app/here.h.
#include "app/here.h"

#endif  // MEMSCALE_REPORT_APP_H
