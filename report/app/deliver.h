// Delivering a mode's report (write.cpp): in the format asked for, to
// standard output or whole into the --output file, then the charts. Part of
// app/'s own header, app.h, which includes it.
#ifndef MEMSCALE_REPORT_APP_DELIVER_H
#define MEMSCALE_REPORT_APP_DELIVER_H

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "page/page.h"

struct Options;

// The formats: memscale-report's own three, other tools' (Google
// Benchmark's JSON, the OpenMetrics text that Prometheus reads), and the
// report to share: one HTML page with its saved results, or Markdown.
enum class Format { kTable, kCsv, kJson, kGbench, kOpenMetrics, kHtml, kMarkdown };

// Why a set of runs, a measured curve, a sweep by threads has no point.
extern const char kNoPoint[], kNoCurvePoint[], kNoScalingPoint[], kNoLoadedPoint[];

// One mode's report in each format, written to the stream given; a mode
// leaves empty the other tools' formats it does not give (the options
// refuse them first).
// Every format but the other tools' opens with the answer: the table right
// after its title line, the page and Markdown after theirs.
// The page and Markdown render the same report from its parts: what it is
// of (title), its notes in full, its figures (grid) and, where those sum
// up more, every point (raw), and its machines; a comparison and a fleet,
// whose findings are no notes, give their text in full (findings).
struct Rendering {
  std::function<void(std::ostream&)> table, csv, json, gbench, openmetrics;
  std::string title;
  std::vector<std::string> answer;  // where, why, how sure
  std::vector<Note> notes;
  std::function<Grid()> grid;
  std::function<Grid()> raw;
  std::function<Grid()> matrix;  // node by node, where measured
  std::function<void(std::ostream&)> findings;
  std::vector<Described> machines;
};
// A chart the options may ask for.
struct Chart {
  std::string title;                             // ours: what it shows, on a page
  std::string file;                              // where to draw it; "" where not asked for
  std::function<std::string(bool png)> script;   // its gnuplot script; "" for no point
  const char* none = kNoPoint;                   // why there is no point, then
  std::string refused;                           // where set: why it cannot be drawn at all
};
// Writes the report in the format the options ask for to standard output,
// or whole into the --output file (after an interrupt, no file: a run cut
// short is no node's result), then draws each chart asked for, in order;
// after an interrupt, none. The status to end with.
int Deliver(const Options& options, const Rendering& rendering, const std::vector<Chart>& charts);

// The --output file with {node} replaced by this node's name: Slurm's
// SLURMD_NODENAME where set, else the host name. "" with *why when the
// name could take the file elsewhere: anything but letters, digits, '.',
// '-' and '_', or "." or "..", or no name at all.
std::string OutputPath(const std::string& output, std::string* why);

// Whether the --output file and every chart the options ask for can be
// written, checked before any run or measurement: kOk, or kToolFailed
// after saying why.
int CheckOutputs(const Options& options);
// Has gnuplot draw script's chart into file.
int Plot(const std::string& script, const std::string& file);
// There is no point to draw into file: says so, and why.
int NothingToDraw(const std::string& file, const char* why = kNoPoint);
// Standard output flushed and still good; otherwise says so.
bool Written();
// The width notes fit: COLUMNS where it holds one, else the terminal's; 0
// when neither tells.
size_t ScreenColumns();

#endif  // MEMSCALE_REPORT_APP_DELIVER_H
