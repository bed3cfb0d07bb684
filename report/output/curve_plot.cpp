// The chart of the measured hierarchy: aggregate bandwidth against the total
// working set on a log2 axis, one line per thread count, each level as a
// horizontal mark, each trial's working set marked above the plot, and the
// reported last-level cache as a vertical line. Every text
// in it is ours: numbers and fixed words, never outside text.
#include <algorithm>
#include <cstdio>
#include <string>

#include "core/memscale.h"
#include "output/output.h"
#include "text/text.h"

namespace {

// Bytes in a MiB, and in one worker's array.
constexpr double kMiB = 1024.0 * 1024.0;
constexpr double kArrayMiB = ELEMENT_COUNT * sizeof(int32_t) / kMiB;
// The least bandwidth a point is drawn with: saved figures keep three
// decimals, and a curve of zeros has no height to draw.
constexpr double kLeastGbps = 0.001;
// Room either side of the sizes.
constexpr double kSizeSideRoom = 1.3;

}  // namespace

std::string CurveGnuplotScript(const Machine& machine, const Hierarchy& h,
                               const std::vector<Levels>& levels, bool png) {
  double highest = 0, smallest = 0, largest = MAX_THREADS * kArrayMiB;
  for (const CurvePoint& p : h.points) {
    if (p.discarded || p.gbps < kLeastGbps) continue;
    highest = std::max(highest, p.gbps);
    const double mib = p.bytes / kMiB;
    smallest = smallest == 0 ? mib : std::min(smallest, mib);
    largest = std::max(largest, mib);
  }
  if (highest <= 0) return "";
  bool one_instance = false;
  const long long reported = LastLevelCacheTotal(machine, &one_instance);
  if (reported > 0) largest = std::max(largest, reported / kMiB);

  std::string s = GnuplotAxes(png, "memscale-report: bandwidth of the pass by working set, "
                                   "measured on this machine", 0);
  s += "set xlabel 'total working set over all threads (MiB, log scale)'\n"
       "set logscale x 2\nset format x '%g'\nset xtics auto\n"
       "set xrange [" + NumberText("%.4f", smallest / kSizeSideRoom) + ":" +
       NumberText("%.4f", largest * kSizeSideRoom) + "]\n"
       "set yrange [0:" + NumberText("%.3f", ChartTop(highest)) + "]\n";

  // Each level is a horizontal line in its curve's colour, the cache level
  // dashed and the memory level dotted, named in the key (labels beside
  // the lines would cover each other).
  std::string level_lines;
  for (size_t k = 0; k < levels.size(); ++k) {
    const Levels& l = levels[k];
    const std::string colour = SeriesColour(k);
    const std::string who = std::to_string(l.threads) + (l.threads == 1 ? " thread" : " threads");
    auto line = [&](double gbps, const char* dashes, const std::string& text) {
      level_lines += ", \\\n     " + NumberText("%.3f", gbps) + " with lines dt " + dashes +
                     " lw 1.5 lc rgb '" + colour + "' title '" + text + "'";
    };
    if (l.cache_gbps > 0) {
      line(l.cache_gbps, "2", "cache level, " + who + NumberText(": %.1f GB/s", l.cache_gbps));
    }
    // As the notes say it: a level that may still be a cache's is not
    // given another name.
    line(l.memory_gbps, "3",
         (l.confirmed ? "memory level, " : "memory level not confirmed, ") + who +
             NumberText(": %.1f GB/s", l.memory_gbps));
  }
  // Each trial's working set, as a tick above the plot, where its label
  // lies on no point of the curves: labels at 1, 2, 4 and 8 only, as on the
  // log axis the others crowd them.
  std::string ticks;
  for (int n = 1; n <= MAX_THREADS; ++n) {
    ticks += std::string(ticks.empty() ? "" : ", ") + "'" +
             ((n & (n - 1)) == 0 ? "N=" + std::to_string(n) : "") + "' " +
             NumberText("%.1f", n * kArrayMiB);
  }
  s += "set logscale x2 2\nset x2range [" + NumberText("%.4f", smallest / kSizeSideRoom) + ":" +
       NumberText("%.4f", largest * kSizeSideRoom) + "]\n"
       "set x2tics (" + ticks + ") out scale 2 font ',9' textcolor rgb '#252525'\n";
  // The reported last-level cache, a vertical line named in the key: a
  // label beside it would cross the curves.
  std::string reported_line;
  if (reported > 0) {
    const std::string x = NumberText("%.3f", reported / kMiB);
    s += "$reported << EOD\n" + x + " 0\n" + x + " " + NumberText("%.3f", ChartTop(highest)) +
         "\nEOD\n";
    reported_line = ", \\\n     $reported using 1:2 with lines dt 4 lw 2 lc rgb '#d62728' "
                    "title 'reported last-level cache " +
                    NumberText("%.0f MiB", reported / kMiB) + (one_instance ? " (one instance)" : "") +
                    "'";
  }
  std::string plot;
  for (size_t k = 0; k < levels.size(); ++k) {
    const int t = levels[k].threads;
    s += "$curve" + std::to_string(t) + " << EOD\n";
    for (const CurvePoint& p : h.points) {
      if (p.threads == t && !p.discarded && p.gbps >= kLeastGbps) {
        s += NumberText("%.4f", p.bytes / kMiB) + " " + NumberText("%.3f", p.gbps) + "\n";
      }
    }
    s += "EOD\n";
    plot += std::string(plot.empty() ? "plot " : ", \\\n     ") + "$curve" + std::to_string(t) +
            " using 1:2 with linespoints lw 2 pt 7 lc rgb '" + SeriesColour(k) +
            "' title '" + std::to_string(t) + (t == 1 ? " thread" : " threads") + "'";
  }
  s += plot + level_lines + reported_line +
       ", \\\n     NaN with lines lw 2 lc rgb '#252525' title 'ticks above: trial N, its "
       "arrays, N x " + NumberText("%.0f", kArrayMiB) + " MiB'\n";
  return s;
}
