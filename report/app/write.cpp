// Writing the results: standard output checked, or the --output file put
// in place whole, and charts drawn by gnuplot into a file that takes the
// chart's place only when it is whole.
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <utility>

#include "app/app.h"
#include "input/input.h"
#include "machine/machine.h"
#include "output/output.h"
#include "process/process.h"
#include "text/text.h"

namespace {

const char kNoGnuplot[] = "gnuplot not found (install it, e.g. the Debian package gnuplot-nox)";
// Why a page cut short by an interrupt has no chart.
const char kInterruptedChart[] = "interrupted before it was drawn";
// What --output replaces with the node's name.
const char kNodeMark[] = "{node}";
// A node's name is one file name: at most what file systems take.
constexpr size_t kMostNodeName = 255;

// Whether name may stand in a file name as it is: it names no folder, no
// device and no way out of the folder the user chose.
bool SafeNodeName(const std::string& name) {
  if (name.empty() || name.size() > kMostNodeName || name == "." || name == "..") return false;
  for (char c : name) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !digit && c != '.' && c != '-' && c != '_') return false;
  }
  return true;
}

}  // namespace

std::string OutputPath(const std::string& output, std::string* why) {
  why->clear();
  if (output.find(kNodeMark) == std::string::npos) return output;
  const char* slurm = std::getenv("SLURMD_NODENAME");
  const std::string node = slurm != nullptr ? slurm : HostName();
  const std::string from = slurm != nullptr ? "SLURMD_NODENAME" : "the host name";
  if (!SafeNodeName(node)) {
    *why = "the node's name from " + from + " (" + Printable(node, kEchoLimit) +
           ") cannot be part of a file name: only letters, digits, '.', '-' and '_'";
    return "";
  }
  std::string path = output;
  for (size_t at = path.find(kNodeMark); at != std::string::npos;
       at = path.find(kNodeMark, at + node.size())) {
    path.replace(at, sizeof kNodeMark - 1, node);
  }
  return path;
}

int CheckOutputs(const Options& options) {
  if (!options.output.empty()) {
    const std::string why = CannotWriteBeside(options.output);
    if (!why.empty()) {
      std::cerr << "memscale-report: cannot write the report to " << Printable(options.output)
                << ": " << why << "\n";
      return kToolFailed;
    }
  }
  // A page holds its charts, drawn by gnuplot.
  bool charts = options.format == Format::kHtml;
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
      const std::string& file = !options.plot.empty() ? options.plot : options.curve;
      std::cerr << "memscale-report: cannot draw "
                << (file.empty() ? std::string("the page's charts") : "the chart " + Printable(file))
                << ": " << kNoGnuplot << ": " << result.error << "\n";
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

namespace {

// The report as a page or as Markdown, from the rendering's parts; a page
// with each chart drawn into it as SVG. kOk, or kToolFailed where gnuplot
// could not draw one, after saying why: a page without its charts is not
// written.
int WritePage(const Options& options, const Rendering& rendering,
              const std::vector<Chart>& charts, std::ostream& out) {
  const bool html = options.format == Format::kHtml;
  Page page;
  page.title = rendering.title;
  page.answer = rendering.answer;
  page.notes = rendering.notes;
  if (rendering.findings) {
    std::ostringstream text;
    rendering.findings(text);
    page.text = text.str();
  }
  if (rendering.grid) page.grid = rendering.grid();
  if (rendering.raw) page.raw = rendering.raw();
  if (rendering.matrix) page.matrix = rendering.matrix();
  page.machines = rendering.machines;
  for (const Chart& chart : charts) {
    if (!chart.script || !chart.refused.empty()) continue;
    Figure figure{chart.title, "", chart.none, chart.file};
    // After an interrupt the page holds what was done by then, and no
    // chart: gnuplot would be interrupted too.
    if (html && Interrupted()) figure.none = kInterruptedChart;
    const std::string script = html && !Interrupted() ? chart.script(false) : "";
    if (!script.empty()) {
      const ProcessResult result = RunAndRead({"gnuplot"}, script, &figure.svg);
      if (!result.started) {
        std::cerr << "memscale-report: cannot draw the page's chart (" << chart.title
                  << "): " << kNoGnuplot << ": " << result.error << "\n";
        return kToolFailed;
      }
      if (result.status != 0 || !result.error.empty() || figure.svg.empty()) {
        std::cerr << "memscale-report: gnuplot failed to draw the page's chart (" << chart.title
                  << "; status " << result.status
                  << (result.error.empty() ? "" : ", " + result.error) << ")\n";
        return kToolFailed;
      }
    }
    page.charts.push_back(figure);
  }
  if (html) {
    std::ostringstream json;
    rendering.json(json);
    page.json = json.str();
    WriteHtmlPage(out, page);
  } else {
    WriteMarkdown(out, page);
  }
  return kOk;
}

}  // namespace

int Deliver(const Options& options, const Rendering& rendering,
            const std::vector<Chart>& charts) {
  // Other tools' formats are given where the report has their figures: a
  // saved curve alone has none of a benchmark's.
  if ((options.format == Format::kGbench && !rendering.gbench) ||
      (options.format == Format::kOpenMetrics && !rendering.openmetrics)) {
    std::cerr << "memscale-report: this report has no "
              << (options.format == Format::kGbench ? "gbench" : "openmetrics")
              << " form: gbench is for runs, openmetrics for runs, a sweep or latency\n";
    return kBadInput;
  }
  std::ostringstream whole;
  std::ostream& out = options.output.empty() ? std::cout : whole;
  switch (options.format) {
    case Format::kTable: {
      // The answer right after the table's title line.
      std::ostringstream table;
      rendering.table(table);
      const std::string text = table.str();
      const size_t title = text.find('\n');
      out << text.substr(0, title == std::string::npos ? text.size() : title + 1);
      for (const std::string& line : rendering.answer) out << AnswerLine(line) << "\n";
      if (title != std::string::npos) out << text.substr(title + 1);
      break;
    }
    case Format::kCsv:
      rendering.csv(out);
      break;
    case Format::kJson:
      rendering.json(out);
      break;
    case Format::kGbench:
      rendering.gbench(out);
      break;
    case Format::kOpenMetrics:
      rendering.openmetrics(out);
      break;
    case Format::kHtml:
    case Format::kMarkdown:
      if (const int written = WritePage(options, rendering, charts, out); written != kOk) {
        return written;
      }
      break;
  }
  if (options.output.empty()) {
    if (!Written()) return kToolFailed;
  } else if (Interrupted()) {
    std::cerr << "memscale-report: interrupted: " << Printable(options.output)
              << " not written (the runs were cut short)\n";
  } else {
    const std::string why = WriteWhole(options.output, whole.str());
    if (!why.empty()) {
      std::cerr << "memscale-report: cannot write the report to " << Printable(options.output)
                << ": " << why << "\n";
      return kToolFailed;
    }
  }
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

SavedWords WordsToSave(std::vector<std::string> notes, std::vector<std::string> timed_reasons,
                       std::string limiter) {
  return {std::move(notes),    std::move(timed_reasons), std::move(limiter),
          CurveMethodWords(),  SweepMethodWords(),       LatencyMethodWords()};
}
