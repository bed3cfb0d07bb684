// memscale-report [FORMAT] [--plot FILE.svg|FILE.png] [FILE ...]
// memscale-report --repeat K|auto [--precision P] [--budget S] [FORMAT] [--plot FILE]
// memscale-report --compare [FORMAT] [--plot FILE] [LABEL=]FILE [LABEL=]FILE ...
// memscale-report --configs [FORMAT] [--plot FILE] LABEL=COMMAND ...
// memscale-report --hierarchy [FORMAT] [--plot FILE]
// memscale-report --scaling [--latency] [FORMAT] [--plot FILE] [--peak GBPS]
// memscale-report --latency [FORMAT] [--plot FILE]
// memscale-report --fleet [FORMAT] [--plot FILE] FILE|FOLDER ...
// memscale-report --help | --version
// FORMAT: --csv | --json | --format table|csv|json|gbench|openmetrics|html|markdown, with
// --output FILE for the report in a file rather than on standard output.
//
// Reads memscale's output from the files named, or from standard input, or
// runs memscale K times itself, and reports per worker count the best, the
// median and the spread of the times, the bandwidth they give, and how the
// bandwidth scales. Where the runs are made here, it measures where this
// machine's caches end, with memscale's own pass, and judges by that what
// each trial timed.
//
// Exit status: 0 when the report is written; 1 when memscale or gnuplot
// cannot be run or fail; 2 for bad input or a bad command line; 130 when
// interrupted (Ctrl-C), after the report of what was done by then.
#include <iostream>

#include "app/app.h"
#include "output/output.h"
#include "process/process.h"
#include "text/text.h"

int main(int argc, char** argv) {
  PlugClosedStandardDescriptors();
  Options options;
  const int parsed = ParseOptions(argc, argv, &options);
  if (parsed < 0) return Written() ? kOk : kToolFailed;
  if (parsed != kOk) return parsed;
  std::string why;
  options.output = OutputPath(options.output, &why);
  if (!why.empty()) {
    std::cerr << "memscale-report: --output: " << why << "\n";
    return kBadInput;
  }
  SetNoteColumns(ScreenColumns());
  SetAsciiMarks(!OutputTakesUtf8());
  const int writable = CheckOutputs(options);
  if (writable != kOk) return writable;
  if (!CatchInterrupts()) {
    std::cerr << "memscale-report: an interrupt will end this program at once, without the "
                 "report of the runs so far (the system refused its handler)\n";
  }
  int status = kOk;
  switch (options.mode) {
    case Mode::kRuns:
      status = ReportRuns(options);
      break;
    case Mode::kCompare:
      status = CompareSets(options);
      break;
    case Mode::kHierarchy:
      status = ShowHierarchy(options);
      break;
    case Mode::kScaling:
      status = ShowScaling(options);
      break;
    case Mode::kLatency:
      status = ShowLatency(options);
      break;
    case Mode::kConfigs:
      status = RunConfigs(options);
      break;
    case Mode::kFleet:
      status = ShowFleet(options);
      break;
  }
  return Interrupted() ? kInterrupted : status;
}
