// The fleet as a chart: a strip per group, each machine a point at its
// figure, its group's median as a bar across the strip, and the machines
// clearly below their group in red, each named. Group and machine names
// are outside text: they reach gnuplot only as quoted data fields.
#include <cstdio>
#include <string>

#include "fleet/fleet.h"
#include "output/output.h"
#include "text/text.h"

namespace {

// A group's strip: its machines spread evenly across this width, so that
// twins with one figure stay apart; its median bar a little wider.
constexpr double kStripWidth = 0.6;
constexpr double kMedianWidth = 0.8;
// A group's name under its strip: long processor names cut here, so that
// neighbouring names do not run into each other.
constexpr size_t kMostGroupLabel = 40;
// A judged machine alike its group; one of a group too small to judge; one
// clearly below: the colours of the three.
constexpr char kAlikeColour[] = "#08519c";
constexpr char kNotJudgedColour[] = "#969696";
constexpr char kBelowColour[] = "#d62728";

std::string Value(double value) {
  char buffer[32];
  snprintf(buffer, sizeof buffer, "%.3f", value);
  return buffer;
}

// One data block, as the chart's script holds it: "$name << EOD" ... "EOD".
std::string Block(const char* name, const std::string& lines) {
  return std::string("$") + name + " << EOD\n" + lines + "EOD\n";
}

}  // namespace

std::string FleetGnuplotScript(const std::vector<FleetMachine>& machines, const Fleet& fleet,
                               bool png) {
  double highest = 0;
  for (const FleetGroup& g : fleet.groups) {
    for (const FleetMember& member : g.members) {
      if (machines[member.machine].figure_gbps > highest) {
        highest = machines[member.machine].figure_gbps;
      }
    }
  }
  if (highest <= 0) return "";
  std::string groups, alike, not_judged, below, names, medians;
  for (size_t k = 0; k < fleet.groups.size(); ++k) {
    const FleetGroup& g = fleet.groups[k];
    const double centre = static_cast<double>(k + 1);
    groups += std::to_string(k + 1) + " 0 \"" +
              DataLabel(Shortened(g.signature, kMostGroupLabel)) + "\"\n";
    medians += Value(centre - kMedianWidth / 2) + " " + Value(g.median_gbps) + " " +
               Value(kMedianWidth) + " 0\n";
    const size_t n = g.members.size();
    for (size_t i = 0; i < n; ++i) {
      const FleetMember& member = g.members[i];
      const FleetMachine& m = machines[member.machine];
      const double x =
          n == 1 ? centre
                 : centre - kStripWidth / 2 + kStripWidth * static_cast<double>(i) /
                                                  static_cast<double>(n - 1);
      const std::string point = Value(x) + " " + Value(m.figure_gbps);
      if (member.outlier) {
        below += point + "\n";
        names += point + " \"" + DataLabel(m.host.empty() ? m.file : m.host) + "\"\n";
      } else if (g.judged) {
        alike += point + "\n";
      } else {
        not_judged += point + "\n";
      }
    }
  }
  std::string s = GnuplotAxes(
      png, "memscale: bandwidth of each machine beside its group, the ones below it named", highest);
  s += "set xlabel \"groups: processor, sockets x cores x threads, NUMA nodes, memory slots\\n"
       "a point per machine: the sweep's plateau, else memscale's highest trial\"\n";
  s += "set xrange [0.5:" + std::to_string(fleet.groups.size()) + ".5]\n";
  // The groups' names come from the data below, not from the script.
  s += "set xtics ()\nset xtics nomirror noenhanced\nunset grid\nset grid ytics\n";
  std::string data = Block("groups", groups) + Block("medians", medians);
  std::string plot = "plot $groups using 1:2:xticlabels(3) with points pt -1 notitle, \\\n"
                     "     $medians using 1:2:3:4 with vectors nohead lw 2 lc rgb 'black' "
                     "title \"the group's median\"";
  const auto series = [&](const char* name, const std::string& lines, const char* colour,
                          const char* title) {
    if (lines.empty()) return;
    data += Block(name, lines);
    plot += std::string(", \\\n     $") + name + " using 1:2 with points pt 7 ps 0.8 lc rgb '" +
            colour + "' title \"" + title + "\"";
  };
  series("alike", alike, kAlikeColour, "a machine alike its group");
  series("notjudged", not_judged, kNotJudgedColour, "a machine of a group too small to judge");
  series("below", below, kBelowColour, "a machine clearly below its group");
  if (!names.empty()) {
    data += Block("names", names);
    plot += ", \\\n     $names using 1:2:3 with labels left offset 1,0 noenhanced tc rgb '" +
            std::string(kBelowColour) + "' notitle";
  }
  return s + data + plot + "\n";
}
