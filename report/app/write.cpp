// Writing the results: standard output checked, and charts drawn by
// gnuplot into a file that takes the chart's place only when it is whole.
#include <cstdlib>
#include <iostream>

#include "app/app.h"
#include "process/process.h"
#include "text/text.h"

namespace {

const char kNoGnuplot[] = "gnuplot not found (install it, e.g. the Debian package gnuplot-nox)";

}  // namespace

int CheckOutputs(const Options& options) {
  bool charts = false;
  for (const std::string& file : {options.plot, options.curve}) {
    if (file.empty()) continue;
    charts = true;
    const std::string why = CannotWriteBeside(file);
    if (!why.empty()) {
      std::cerr << "memscale-report: cannot write the chart " << Printable(file) << ": " << why
                << "\n";
      return kToolFailed;
    }
  }
  // gnuplot draws the charts after all the runs and measurements: that it
  // can be started at all is known now, before any of them.
  if (charts) {
    std::string version;
    const ProcessResult result = RunAndCapture({"gnuplot", "--version"}, &version);
    if (!result.started) {
      std::cerr << "memscale-report: cannot draw the chart " << Printable(options.plot.empty() ? options.curve : options.plot) << ": " << kNoGnuplot << ": " << result.error << "\n";
      return kToolFailed;
    }
  }
  return kOk;
}

// Has gnuplot draw script's chart into file.
int Plot(const std::string& script, const std::string& file) {
  const std::string shown = Printable(file);
  std::string file_error;
  const ProcessResult result = RunIntoFile({"gnuplot"}, script, file, &file_error);
  if (!file_error.empty()) {
    std::cerr << "memscale-report: cannot write the chart " << shown << ": " << file_error
              << "\n";
    return kToolFailed;
  }
  if (!result.started) {
    std::cerr << "memscale-report: cannot draw " << shown << ": " << kNoGnuplot << ": "
              << result.error << "\n";
    return kToolFailed;
  }
  if (result.status != 0 || !result.error.empty()) {
    std::cerr << "memscale-report: gnuplot failed to draw " << shown << " (status "
              << result.status << (result.error.empty() ? "" : ", " + result.error) << ")\n";
    return kToolFailed;
  }
  return kOk;
}

const char kNoPoint[] =
    "no trial finished with a time of 1 ms or more, and a 0 ms trial has no bandwidth to draw";

const char kNoCurvePoint[] =
    "every point of the measured curve was discarded or below 0.001 GB/s";

const char kNoScalingPoint[] = "no point of the sweep by threads has a bandwidth";
const char kNoLoadedPoint[] = "latency was not measured under load";

int NothingToDraw(const std::string& file, const char* why) {
  std::cerr << "memscale-report: nothing to draw in " << Printable(file) << ": " << why << "\n";
  return kToolFailed;
}

int Deliver(const Options& options, const Rendering& rendering,
            const std::vector<Chart>& charts) {
  switch (options.format) {
    case Format::kTable:
      rendering.table(std::cout);
      break;
    case Format::kCsv:
      rendering.csv(std::cout);
      break;
    case Format::kJson:
      rendering.json(std::cout);
      break;
  }
  if (!Written()) return kToolFailed;
  // After an interrupt the report of what was done by then is written, and
  // no chart: gnuplot would be interrupted too.
  bool asked = false;
  for (const Chart& chart : charts) asked |= !chart.file.empty();
  if (Interrupted()) {
    if (asked) std::cerr << "memscale-report: interrupted: no chart drawn\n";
    return kInterrupted;
  }
  for (const Chart& chart : charts) {
    if (chart.file.empty()) continue;
    if (!chart.refused.empty()) {
      std::cerr << "memscale-report: " << chart.refused << "\n";
      return kBadInput;
    }
    const std::string script = chart.script(EndsWithIgnoringCase(chart.file, ".png"));
    const int drawn = script.empty() ? NothingToDraw(chart.file, chart.none)
                                     : Plot(script, chart.file);
    if (drawn != kOk) return drawn;
  }
  return kOk;
}

size_t ScreenColumns() {
  // Wider than any screen: not a width someone meant.
  constexpr long kMostColumns = 10000;
  const char* columns = std::getenv("COLUMNS");
  if (columns != nullptr && *columns != '\0') {
    char* end = nullptr;
    const long value = std::strtol(columns, &end, 10);
    if (*end == '\0' && value > 0 && value <= kMostColumns) return static_cast<size_t>(value);
  }
  return TerminalColumns();
}

// Standard output flushed and still good; otherwise says so.
bool Written() {
  std::cout.flush();
  if (std::cout) return true;
  std::cerr << "memscale-report: cannot write to standard output\n";
  return false;
}
