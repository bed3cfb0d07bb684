// The chart: aggregate bandwidth against the worker count, best and median,
// the band from the slowest to the fastest run, and ideal linear scaling
// from N = 1, as a gnuplot script that writes SVG or PNG on its standard
// output. The caller puts that into the file; the file's name never reaches
// gnuplot, whose "set output" runs a command for a name that begins with '|'.
#include <cstdio>
#include <string>

#include "core/memscale.h"
#include "output/output.h"
#include "text/text.h"

namespace {

// Chart size in pixels: wide enough for eight points, and tall enough for
// the plot above a key of up to four rows below it.
constexpr int kWidth = 900;
constexpr int kHeight = 700;
// Room above the fastest measured point: the key lies outside the plot,
// below it, where it covers no line.
constexpr double kHeadroom = 1.15;

// How a trial's verdict is marked: gnuplot's point type, colour and key.
// A trial not judged is not marked.
struct Mark {
  Timed timed;
  int point;
  const char* colour;
  const char* title;
};
const Mark kMarks[] = {
    {Timed::kCache, 9, "#756bb1", "timed the cache"},
    {Timed::kBetween, 13, "#969696", "between cache and memory"},
    {Timed::kMemory, 11, "#31a354", "timed main memory"},
    {Timed::kUnknown, 3, "#d62728", "what it timed is unknown"},
};

std::string Value(bool known, double value) {
  if (!known) return "NaN";  // gnuplot leaves the point out
  char buffer[32];
  snprintf(buffer, sizeof buffer, "%.3f", value);
  return buffer;
}

// The series' colours, taken in turn.
const char* const kSeriesColours[] = {"#08519c", "#e6550d", "#31a354", "#756bb1"};
constexpr size_t kSeriesColourCount = sizeof kSeriesColours / sizeof kSeriesColours[0];

}  // namespace

const char* SeriesColour(size_t k) { return kSeriesColours[k % kSeriesColourCount]; }

std::string GnuplotAxes(bool png, const std::string& title, double highest) {
  std::string s;
  if (png) {
    s += "set terminal pngcairo size " + std::to_string(kWidth) + "," + std::to_string(kHeight) +
         " font 'sans,11'\n";
  } else {
    s += "set terminal svg size " + std::to_string(kWidth) + "," + std::to_string(kHeight) +
         " font 'sans,13' background rgb 'white'\n";
  }
  s += "set title '" + title + "'\n";
  s += "set xlabel 'workers N (threads)'\n";
  s += "set ylabel 'aggregate bandwidth (GB/s, 10^9 bytes per second)' noenhanced\n";
  s += "set xrange [0.5:" + std::to_string(MAX_THREADS) + ".5]\n";
  s += "set xtics 1\nset grid\n" + std::string(kKeyBelow);
  if (highest > 0) {
    s += "set yrange [0:" + Value(true, ChartTop(highest)) + "]\n";
  } else {
    s += "set yrange [0:*]\n";
  }
  return s;
}

double ChartTop(double highest) { return highest * kHeadroom; }

std::string BusyTitle(const std::string& title, bool busy) {
  return busy ? title + " (busy while measured: the notes say how)" : title;
}

std::string TrialMarks(const std::vector<Row>& rows, const std::vector<Verdict>& verdicts,
                       std::string* data) {
  std::string s;
  for (const Mark& kind : kMarks) {
    std::string points;
    for (size_t i = 0; i < rows.size(); ++i) {
      const Row& r = rows[i];
      if (r.best_resolved && TimedOf(verdicts, i) == kind.timed) {
        points += std::to_string(r.n) + " " + Value(true, r.gbps_best) + "\n";
      }
    }
    if (points.empty()) continue;
    const std::string block = TimedName(kind.timed);
    *data += "$" + block + " << EOD\n" + points + "EOD\n";
    s += ", \\\n     $" + block + " using 1:2 with points pt " +
         std::to_string(kind.point) + " ps 2 lc rgb '" + kind.colour + "' title '" + kind.title +
         "'";
  }
  return s;
}

std::string GnuplotScript(const std::vector<Row>& rows, const std::vector<Verdict>& verdicts,
                          const std::vector<Levels>& levels, bool png, bool busy,
                          const Answer* answer) {
  double ideal_one = 0;
  bool ideal = !rows.empty() && rows.front().n == 1 && rows.front().best_resolved;
  if (ideal) ideal_one = rows.front().gbps_best;

  // The measured series set the height; the ideal line is cut where it
  // leaves the top, its slope still shows, and the measurements stay
  // readable.
  double highest = 0;
  for (const Row& r : rows) {
    if (r.best_resolved && r.gbps_best > highest) highest = r.gbps_best;
  }
  const std::string axes = GnuplotAxes(
      png, BusyTitle("memscale: aggregate memory bandwidth by number of workers", busy), highest);
  std::string s;

  // Columns: N, best, median, slowest run, fastest run.
  std::string data = "$bandwidth << EOD\n";
  for (const Row& r : rows) {
    data += std::to_string(r.n) + " " + Value(r.best_resolved, r.gbps_best) + " " +
         Value(r.median_resolved, r.gbps_median) + " " +
         Value(r.worst_resolved, r.gbps_worst) + " " + Value(r.best_resolved, r.gbps_best) + "\n";
  }
  data += "EOD\n";
  // Ideal linear scaling from N = 1, up to where it meets the chart's top.
  if (ideal) {
    const double top = ChartTop(highest);
    data += "$ideal << EOD\n";
    for (int n = 1; n <= rows.back().n; ++n) {
      if (ideal_one * n > top) {
        data += Value(true, top / ideal_one) + " " + Value(true, top) + "\n";
        break;
      }
      data += std::to_string(n) + " " + Value(true, ideal_one * n) + "\n";
    }
    data += "EOD\n";
  }
  // The answer on the chart: where it stops, and where another run would.
  if (answer != nullptr && !answer->threads && answer->where == AnswerWhere::kStops) {
    const std::string at = std::to_string(answer->at);
    s += "set arrow from " + at + ", graph 0 to " + at +
         ", graph 1 nohead dt 2 lw 1.5 lc rgb '#444444'\n"
         "set label 'stops growing at N = " + at + "' at " + at +
         ", graph 0.96 left offset character 0.5, 0 textcolor rgb '#444444'\n";
    if (answer->low > 0 && answer->high > answer->low) {
      s += "set arrow from " + std::to_string(answer->low) + ", graph 0.03 to " +
           std::to_string(answer->high) +
           ", graph 0.03 heads size screen 0.008, 90 lw 2 lc rgb '#444444'\n"
           "set label 'another run: N = " + std::to_string(answer->low) + "-" +
           std::to_string(answer->high) + "' at " + std::to_string(answer->low) +
           ", graph 0.06 left textcolor rgb '#444444'\n";
    }
  }
  s += "plot $bandwidth using 1:4:5 with filledcurves lc rgb '#c6dbef' "
       "title 'slowest to fastest run', \\\n"
       "     $bandwidth using 1:2 with linespoints lw 2 pt 7 lc rgb '#08519c' title 'best', \\\n"
       "     $bandwidth using 1:3 with linespoints lw 2 pt 5 dt 2 lc rgb '#e6550d' "
       "title 'median'";
  if (ideal) {
    s += ", \\\n     $ideal using 1:2 with lines lw 1.5 dt 2 lc rgb '#636363' "
         "title 'ideal linear scaling from N = 1'";
  }
  // The measured memory levels, across the chart, named in the key.
  int style = 0;
  for (const Levels& l : levels) {
    if (!l.confirmed || l.memory_gbps <= 0) continue;
    const std::string name = "$level" + std::to_string(l.threads);
    data += name + " << EOD\n0.5 " + Value(true, l.memory_gbps) + "\n" +
            std::to_string(MAX_THREADS) + ".5 " + Value(true, l.memory_gbps) + "\nEOD\n";
    char level[32];
    snprintf(level, sizeof level, "%.1f GB/s", l.memory_gbps);
    s += ", \\\n     " + name + " using 1:2 with lines lw 1.5 dt " +
         std::to_string(3 + style++) + " lc rgb '#31a354' title 'memory level at " +
         std::to_string(l.threads) + (l.threads == 1 ? " thread" : " threads") +
         ", measured: " + level + "'";
  }
  s += TrialMarks(rows, verdicts, &data);
  return axes + data + s + "\n";
}
