// The chart of bandwidth by threads, pinned: one line per placement through
// each thread count's best round, each placement's plateau across the
// chart, its saturation point marked with its interval, and, when runs are
// given, memscale's trials (unpinned) as points with the spread of their
// runs. Threads lie on a log2 axis, so 1 to 8 keep their room beside 192.
// Every text in it is ours: placement names are our own fixed words.
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "output/output.h"
#include "text/text.h"

namespace {

// Room either side of the counts on the log axis.
constexpr double kThreadSideRoom = 1.25;
// How far below its point's bandwidth a saturation interval is drawn, as a
// share: on the curve's own height the bar would lie on the curve and hide.
constexpr double kIntervalBelow = 0.12;

}  // namespace

std::string ScalingGnuplotScript(const Scaling& scaling, const ScalingReport& report,
                                 const std::vector<Row>& rows,
                                 const std::vector<Verdict>& verdicts, bool png, bool busy) {
  const std::vector<Saturation>& saturations = report.saturations;
  const PageSizeEffect& pages = report.page_sizes;
  double highest = 0;
  int most = 0;
  for (const ScalingPoint& p : scaling.points) {
    highest = std::max(highest, p.gbps);
    most = std::max(most, p.threads);
  }
  for (const Row& r : rows) {
    if (!r.best_resolved) continue;
    highest = std::max(highest, r.gbps_best);
    most = std::max(most, r.n);
  }
  for (const PageSizeRatio& r : pages.ratios) highest = std::max(highest, r.huge_gbps);
  if (highest <= 0 || most <= 0) return "";

  std::string s = GnuplotAxes(
      png, BusyTitle("memscale-report: aggregate bandwidth by threads, pinned", busy), highest);
  s += "set xlabel 'threads (log scale)'\n"
       "set logscale x 2\nset format x '%g'\nset xtics 2 logscale\n"
       "set xrange [" + NumberText("%.3f", 1 / kThreadSideRoom) + ":" + NumberText("%.3f", most * kThreadSideRoom) +
       "]\n"
       "set yrange [0:" + NumberText("%.3f", ChartTop(highest)) + "]\n";

  std::string data, plot;
  auto clause = [&plot](const std::string& text) {
    plot += (plot.empty() ? "plot " : ", \\\n     ") + text;
  };
  for (size_t k = 0; k < scaling.placements.size(); ++k) {
    const std::string& placement = scaling.placements[k];
    const std::string colour = SeriesColour(k);
    const std::string name = "$pinned" + std::to_string(k);
    const auto found = report.best.find(placement);
    if (found == report.best.end() || found->second.empty()) continue;
    const std::map<int, double>& best = found->second;
    data += name + " << EOD\n";
    for (const auto& b : best) data += std::to_string(b.first) + " " + NumberText("%.3f", b.second) + "\n";
    data += "EOD\n";
    clause(name + " using 1:2 with linespoints lw 2 pt 7 lc rgb '" + colour + "' title '" +
           placement + ", pinned: best of the rounds'");
    for (const Saturation& sat : saturations) {
      if (sat.placement != placement) continue;
      // The plateau across the chart, dotted: the curve's over every round,
      // each round's own level taken out, which the point is judged
      // against; it lies below the best of the rounds.
      const std::string plateau = "$plateau" + std::to_string(k);
      data += plateau + " << EOD\n" + NumberText("%.3f", 1 / kThreadSideRoom) + " " +
              NumberText("%.3f", sat.gbps) + "\n" + NumberText("%.3f", most * kThreadSideRoom) + " " +
              NumberText("%.3f", sat.gbps) + "\nEOD\n";
      clause(plateau + " using 1:2 with lines dt 3 lw 1.5 lc rgb '" + colour + "' title '" +
             placement +
             (sat.outcome == SaturationOutcome::kNotReached ? " highest of every round, still rising: "
                                                             : " plateau of every round: ") +
             NumberText("%.1f GB/s", sat.gbps) + "'");
      if (!(sat.outcome == SaturationOutcome::kReached)) {
        // No saturation point to mark: the key says why.
        const std::string most = std::to_string(sat.most_threads) +
                                 (sat.most_threads == 1 ? " thread" : " threads");
        const std::string why =
            sat.outcome == SaturationOutcome::kNotReached
                ? "saturation not reached within " + most
            : sat.outcome == SaturationOutcome::kOneCount
                ? "one thread count: no saturation to find"
                : "saturation at " + std::to_string(sat.low) + "-" + std::to_string(sat.high) +
                      " or not reached within " + most + ": another run may find either";
        clause("NaN with points pt 6 lc rgb '" + colour + "' title '" + placement + ": " + why +
               "'");
        continue;
      }
      // The saturation point at its bandwidth, and its interval in threads
      // as a bar below it.
      const auto at = best.find(sat.threads);
      const double gbps = at == best.end() ? sat.gbps : at->second;
      const std::string point = "$saturation" + std::to_string(k);
      data += point + " << EOD\n" + std::to_string(sat.threads) + " " + NumberText("%.3f", gbps) +
              "\nEOD\n";
      const std::string interval = "$interval" + std::to_string(k);
      data += interval + " << EOD\n" + std::to_string(sat.threads) + " " +
              NumberText("%.3f", gbps * (1 - kIntervalBelow)) + " " + std::to_string(sat.low) +
              " " + std::to_string(sat.high) + "\nEOD\n";
      clause(point + " using 1:2 with points pt 4 ps 2.5 lw 2 lc rgb '" + colour + "' title '" +
             placement + " saturates at " + std::to_string(sat.threads) + "'");
      clause(interval + " using 1:2:3:4 with xerrorbars pt 0 lw 2 lc rgb '" + colour +
             "' title '" + placement + ": its 95 % interval, " + std::to_string(sat.low) + "-" +
             std::to_string(sat.high) + " threads'");
    }
  }
  if (pages.verdict == PageSizeVerdict::kNotGranted) {
    clause("NaN with points pt 8 lc rgb 'black' title 'arrays advised for 2 MiB pages: none "
           "granted, the notes say why'");
  } else if (pages.verdict != PageSizeVerdict::kNotMeasured) {
    // The medians of the interleaved rounds on both page sizes; the key
    // names the verdict, as the note does.
    std::string system, huge;
    for (const PageSizeRatio& r : pages.ratios) {
      system += std::to_string(r.threads) + " " + NumberText("%.3f", r.system_gbps) + "\n";
      huge += std::to_string(r.threads) + " " + NumberText("%.3f", r.huge_gbps) + "\n";
    }
    data += "$pages4k << EOD\n" + system + "EOD\n$pages2m << EOD\n" + huge + "EOD\n";
    const PageSizeRatio& one = pages.ratios.front();
    clause("$pages4k using 1:2 with points pt 8 ps 1.5 lc rgb 'black' title 'interleaved "
           "rounds, the system pages: median'");
    clause("$pages2m using 1:2 with points pt 9 ps 1.5 lc rgb 'black' title '2 MiB pages: " +
           std::string(PageSizeVerdictName(pages.verdict)) + " at one thread (ratio " +
           NumberText("%.2f", one.ratio) + ")'");
  }
  if (!rows.empty()) {
    // memscale's trials, unpinned: the slowest to fastest run as a bar, the
    // best marked by what it timed.
    std::string spread;
    for (const Row& r : rows) {
      if (!r.best_resolved || !r.worst_resolved) continue;
      spread += std::to_string(r.n) + " " + NumberText("%.3f", r.gbps_best) + " " +
                NumberText("%.3f", r.gbps_worst) + " " + NumberText("%.3f", r.gbps_best) + "\n";
    }
    if (!spread.empty()) {
      data += "$trials << EOD\n" + spread + "EOD\n";
      clause("$trials using 1:2:3:4 with yerrorbars pt 0 lw 1 lc rgb '#636363' "
             "title 'memscale trial N, unpinned: slowest to fastest run'");
    }
    std::string marks = TrialMarks(rows, verdicts, &data);
    if (plot.empty() && !marks.empty()) marks = "plot " + marks.substr(9);
    plot += marks;
  }
  return s + data + plot + "\n";
}
