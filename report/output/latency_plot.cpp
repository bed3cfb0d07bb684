// The two charts of latency: latency over the load's bandwidth, the
// latency at rest across it; and latency by size on log axes, with where
// the memory level starts. Every text in them is ours.
#include <algorithm>
#include <string>

#include "output/latency.h"
#include "output/output.h"
#include "text/text.h"

namespace {

// Room above the highest latency drawn.
constexpr double kLatencyHeadroom = 1.15;
// A double on purpose: it makes the division of a byte count keep its fraction, so 1536 bytes plot
// at 1.500 KiB and not at 1.
constexpr double kBytesPerKiB = 1024;

// The terminal and title of a latency chart; its axes are its own.
std::string Terminal(bool png, const std::string& title) {
  // In gnuplot a later setting replaces an earlier one, so callers must add their ranges and log
  // scales after this text; [*:*] gives a range back to autoscaling until they do.
  std::string s = GnuplotAxes(png, title, 0);
  // GnuplotAxes sets the axes of bandwidth by workers: these charts set
  // their own over them.
  return s + "set xtics autofreq\nset xrange [*:*]\nset yrange [*:*]\n";
}

}  // namespace

std::string LoadedGnuplotScript(const Latency& latency, const LatencyReport& report, bool png) {
  double most_gbps = 0, most_ns = 0;
  std::string points;
  for (const LoadedLatency& l : latency.loaded) {
    // A level paused all the time puts no load on memory, and the line at rest already stands for
    // it. If only such levels exist, no points are left and the chart is not made.
    if (l.throttle >= 1) continue;
    most_gbps = std::max(most_gbps, l.gbps);
    // The slowest repetition sets the height, not the median, so that the top of each error bar
    // stays inside the chart.
    most_ns = std::max(most_ns, l.latency.ns_high);
    points += NumberText("%.3f", l.gbps) + " " + NumberText("%.3f", l.latency.ns) + " " +
              NumberText("%.3f", l.latency.ns_low) + " " + NumberText("%.3f", l.latency.ns_high) +
              "\n";
  }
  const double rest = report.limiter.rest_ns;
  // Without bandwidth the x range would run from 0 to 0, and without a latency at rest there is no
  // line to compare the points with.
  if (points.empty() || most_gbps <= 0 || rest <= 0) return "";
  most_ns = std::max(most_ns, rest);
  std::string s = Terminal(png, BusyTitle("memscale-report: latency under load, limiter: " +
                                              std::string(LimiterName(report.limiter.kind)),
                                          !report.busy.empty()));
  s += "set xlabel 'bandwidth of the load (GB/s, read and written)' noenhanced\n"
       "set ylabel 'latency of a dependent load (ns)' noenhanced\n"
       "set xrange [0:" + NumberText("%.3f", most_gbps * kLatencyHeadroom) + "]\n"
       "set yrange [0:" + NumberText("%.3f", most_ns * kLatencyHeadroom) + "]\n";
  s += "$loaded << EOD\n" + points + "EOD\n";
  // Two points make the level line, at x = 0 and at the right edge. The edge repeats the sum used
  // for xrange: a most of 100 GB/s gives 115.000 in both.
  s += "$rest << EOD\n0 " + NumberText("%.3f", rest) + "\n" +
       NumberText("%.3f", most_gbps * kLatencyHeadroom) + " " + NumberText("%.3f", rest) + "\nEOD\n";
  // The columns 1:2:3:4 are x, median, low and high, the order in which the points were written
  // above.
  s += "plot $loaded using 1:2:3:4 with yerrorbars pt 7 lw 1.5 lc rgb '" +
       std::string(SeriesColour(0)) +
       "' title 'the chase under load, each level its median (fastest-slowest)', \\\n"
       "     $rest using 1:2 with lines dt 3 lw 1.5 lc rgb '" + std::string(SeriesColour(1)) +
       "' title 'at rest: " + NumberText("%.1f ns", rest) + "'\n";
  return s;
}

std::string SizesGnuplotScript(const Latency& latency, const LatencyReport& report, bool png) {
  if (!latency.measured()) return "";
  double most_ns = 0;
  std::string points;
  for (const RestLatency& r : latency.at_rest) {
    most_ns = std::max(most_ns, r.latency.ns_high);
    points += NumberText("%.3f", r.bytes / kBytesPerKiB) + " " +
              NumberText("%.3f", r.latency.ns) + "\n";
  }
  std::string s = Terminal(png, BusyTitle("memscale-report: latency at rest by size, " +
                                              (latency.page_bytes > 0
                                                   ? WholeSizeText(latency.page_bytes) + " pages"
                                                   : std::string("pages not told")),
                                          !report.busy.empty()));
  // The lower end of y is left to gnuplot, because a log axis cannot start at 0.
  s += "set xlabel 'size chased (KiB, log scale)' noenhanced\n"
       "set ylabel 'latency of a dependent load (ns, log scale)' noenhanced\n"
       "set logscale x 2\nset logscale y 10\nset format x '%g'\n"
       "set yrange [*:" + NumberText("%.3f", most_ns * kLatencyHeadroom) + "]\n";
  s += "$sizes << EOD\n" + points + "EOD\n";
  // The plot command is kept apart from the script until the end: the block for the memory level
  // may still be added to the script, and gnuplot needs its data blocks defined before the plot
  // that names them.
  std::string plot = "plot $sizes using 1:2 with linespoints pt 7 lw 2 lc rgb '" +
                     std::string(SeriesColour(0)) + "' title 'one thread, at rest'";
  // Two points with the same x draw an upright line, from the top of the y range down to 0.1, as 0
  // has no place on a log axis.
  if (report.memory_from_bytes > 0) {
    const std::string x = NumberText("%.3f", report.memory_from_bytes / kBytesPerKiB);
    s += "$knee << EOD\n" + x + " " + NumberText("%.3f", most_ns * kLatencyHeadroom) + "\n" + x +
         " 0.1\nEOD\n";
    plot += ", \\\n     $knee using 1:2 with lines dt 2 lw 1.5 lc rgb '" +
            std::string(SeriesColour(1)) + "' title 'the memory level from " +
            SmallSizeText(report.memory_from_bytes) + "'";
  }
  return s + plot + "\n";
}
