// The fleet for people and for scripts: a table per group and a CSV row
// per machine (its JSON: fleet_json.cpp).
#include <cmath>
#include <cstdio>

#include "fleet/fleet.h"
#include "output/output.h"
#include "text/text.h"

namespace {

// Tests the group before the member: in a group with fewer than kLeastJudgedGroup machines
// JudgeFleet marks no outlier, so without the first test each of them would read "alike" though
// nothing was compared.
std::string MemberVerdict(const FleetGroup& g, const FleetMember& member) {
  if (!g.judged) return "not judged";
  return member.outlier ? "below its group" : "alike";
}

}  // namespace

// Gives one kind of difference as a phrase, or "" where the system did not tell it. Most kinds
// read the context; kBusy and kSlowNode read what was measured on the machine itself. The same
// phrases serve for a machine and for its group's majority, so each has to read well on either
// side of "(group: ...)".
std::string FleetContextWords(const FleetMachine& machine, FleetDifference kind) {
  const FleetContext& c = machine.context;
  switch (kind) {
    case FleetDifference::kPopulated:
      // Negative means not told, while 0 is a real count: 4 populated of 8 gives "4 of 8 slots
      // populated".
      return c.slots_populated < 0 ? ""
                                   : std::to_string(c.slots_populated) + " of " +
                                         std::to_string(c.slots) + " slots populated";
    case FleetDifference::kModules:
      return c.modules;
    case FleetDifference::kChannels:
      // Three states in one int: below 0 not told, 0 even, above 0 uneven.
      return c.channels_uneven < 0   ? ""
             : c.channels_uneven > 0 ? "channels unevenly filled"
                                     : "channels evenly filled";
    case FleetDifference::kBelowRated:
      return c.below_rated < 0 ? ""
                               : std::to_string(c.below_rated) +
                                     (c.below_rated == 1 ? " device below its rated speed"
                                                         : " devices below their rated speed");
    case FleetDifference::kMemory:
      return c.memory_bytes > 0 ? MemoryText(c.memory_bytes) + " memory" : "";
    case FleetDifference::kThp:
      return c.thp.empty() ? "" : "transparent huge pages " + c.thp;
    case FleetDifference::kKernel:
      return c.kernel;
    case FleetDifference::kGovernor:
      return c.governor.empty() ? "" : "governor " + c.governor;
    case FleetDifference::kBusy:
      return machine.busy ? "busy while measured" : "quiet";
    // One slow node 2 gives "node 2's own memory measured clearly below the other nodes'"; nodes 1
    // and 3 give "nodes 1, 3' own memory ...".
    case FleetDifference::kSlowNode: {
      if (machine.slow_nodes.empty()) return "";
      std::string nodes;
      for (int n : machine.slow_nodes) nodes += (nodes.empty() ? "" : ", ") + std::to_string(n);
      return (machine.slow_nodes.size() == 1 ? "node " + nodes + "'s own memory"
                                             : "nodes " + nodes + "' own memory") +
             " measured clearly below the other nodes'";
    }
  }
  return "";
}

// Tells what the group has where the outlier differs. JudgeFleet sets cause.like only for the
// kinds it compares by majority; busy and slow-node causes come without it, so they have to be
// answered here before the lookup below uses it. "quiet" holds for the group because a busy cause
// is given only when at most half of its members were busy.
std::string FleetGroupWords(const std::vector<FleetMachine>& machines, const FleetCause& cause) {
  switch (cause.kind) {
    case FleetDifference::kBusy:
      return "quiet";
    case FleetDifference::kSlowNode:
      return "its own nodes alike";
    default:
      break;
  }
  // cause.like indexes the whole machines vector, not the group's members; it is a member that
  // holds the majority's value.
  return FleetContextWords(machines[cause.like], cause.kind);
}

// Joins the causes in the order JudgeFleet found them, as in "busy while measured (group: quiet)",
// with "; " between two. A member that is no outlier has no causes either and would get the advice
// to measure again, so callers ask only for outliers.
std::string FleetCauseWords(const std::vector<FleetMachine>& machines, const FleetMember& member) {
  if (member.causes.empty()) {
    return "no difference in what the system tells: measure again, or check the hardware";
  }
  std::string words;
  for (const FleetCause& c : member.causes) {
    const std::string group = FleetGroupWords(machines, c);
    words += (words.empty() ? "" : "; ") + FleetContextWords(machines[member.machine], c.kind) +
             " (group: " + group + ")";
  }
  return words;
}

// The machines below their group the answer names, the rest counted: the
// answer stays a line on a fleet of thousands, and the table lists each.
constexpr size_t kMostNamedBelow = 3;

// Returns two lines, the answer and how sure it is. The machines have to be the same vector, in
// the same order, that JudgeFleet was given, since members hold indices into it.
std::vector<std::string> FleetAnswer(const std::vector<FleetMachine>& machines, const Fleet& fleet) {
  std::string below;
  size_t outliers = 0, judged = 0, members = 0;
  for (const FleetGroup& g : fleet.groups) {
    // Adds a bool, so this counts judged groups, not machines.
    judged += g.judged;
    members += g.members.size();
    for (const FleetMember& member : g.members) {
      if (!member.outlier) continue;
      // Counts before it tests, so outliers past the limit still enter the total: with 5, three
      // are named and "2 more" follow. The named ones are the first met in group order, not the
      // lowest.
      if (++outliers > kMostNamedBelow) continue;
      const FleetMachine& m = machines[member.machine];
      below += (below.empty() ? "" : "; ") + (m.host.empty() ? m.file : m.host) + " at " +
               NumberText("%.0f %%", 100 * member.share) + " of its group's median (" +
               (member.causes.empty() ? std::string("nothing its system tells differs")
                                      : "likely: " + FleetCauseWords(machines, member)) +
               ")";
    }
  }
  const std::string answer =
      outliers == 0 ? "no machine lies clearly below its group"
                    : std::to_string(outliers) + (outliers == 1 ? " machine lies" : " machines lie") +
                          " below its group: " + below +
                          (outliers > kMostNamedBelow
                               ? "; and " + std::to_string(outliers - kMostNamedBelow) +
                                     " more, each listed with its cause"
                               : "");
  // Counts group members only; a machine without a figure belongs to no group and is not in this
  // number.
  std::string sure = std::to_string(members) + (members == 1 ? " machine" : " machines") +
                     " with a figure in " + std::to_string(fleet.groups.size()) +
                     (fleet.groups.size() == 1 ? " group" : " groups") + ", " +
                     std::to_string(judged) + " judged (a group of " +
                     std::to_string(kLeastJudgedGroup) +
                     " machines or more); the causes are what the systems tell, not measured";
  return {"answer: " + answer, "how sure: " + sure};
}

void WriteFleetTable(std::ostream& out, const std::vector<FleetMachine>& machines,
                     const Fleet& fleet, const std::vector<FleetSkipped>& skipped) {
  size_t outliers = 0;
  for (const FleetGroup& g : fleet.groups) {
    for (const FleetMember& member : g.members) outliers += member.outlier;
  }
  // Counts every machine, those without a figure too, so this can exceed the rows in the tables
  // below.
  out << "memscale-report: " << machines.size() << (machines.size() == 1 ? " machine" : " machines")
      << " in " << fleet.groups.size() << (fleet.groups.size() == 1 ? " group" : " groups") << ", "
      << outliers << " below its group" << (skipped.empty() ? ""
                          : ", " + std::to_string(skipped.size()) +
                                (skipped.size() == 1 ? " file left out" : " files left out")) << "\n"
      << "GB/s: the sweep's plateau (else memscale's highest trial), decimal, read and written; "
         "share: of the group's median\n";
  // Holds the header and then each row in turn; snprintf cuts at its size. Causes can run long and
  // go straight to the stream instead.
  char line[512];
  for (const FleetGroup& g : fleet.groups) {
    out << "\ngroup: " << Printable(g.signature) << ": " << g.members.size()
        << (g.members.size() == 1 ? " machine" : " machines") << ", median "
        << NumberText("%.1f", g.median_gbps) << " GB/s, spread " << NumberText("%.1f", g.spread_gbps)
        << (g.judged ? "" : " (too few machines to tell which lies low)") << "\n";
    // The widths repeat those of the row format below, where the share's five digits and its
    // percent sign fill the six columns of "share". Change both together.
    snprintf(line, sizeof line, "%-24s %9s %9s %6s %6s  %s\n", "machine", "GB/s", "1 thread",
             "sat.", "share", "verdict");
    out << line;
    for (const FleetMember& member : g.members) {
      const FleetMachine& m = machines[member.machine];
      const std::string name = Printable(m.host.empty() ? m.file : m.host);
      // The c_str() pointers into temporaries stay valid because temporaries live until the whole
      // call ends; moved into a variable beforehand, they would dangle. A figure of 0 for one
      // thread or saturation shows as "-".
      snprintf(line, sizeof line, "%-24s %9.1f %9s %6s %5.0f%%  %s", name.c_str(), m.figure_gbps,
               m.memory_gbps > 0 ? NumberText("%.1f", m.memory_gbps).c_str() : "-",
               m.saturation_threads > 0 ? std::to_string(m.saturation_threads).c_str() : "-",
               100 * member.share, MemberVerdict(g, member).c_str());
      out << line;
      // What differs is what the system tells, not a measurement of it.
      if (member.outlier) {
        // Without causes the words are advice, not a cause, so the "likely cause" label is
        // dropped.
        out << (member.causes.empty() ? ": " : ": likely cause: ")
            << Printable(FleetCauseWords(machines, member));
      }
      out << "\n";
    }
  }
  // These are indices into machines, while a skipped file below carries its own name and reason.
  for (size_t i : fleet.no_figure) {
    out << "\nno figure: " << Printable(machines[i].file) << ": it holds no sweep and no trial bandwidth\n";
  }
  for (const FleetSkipped& s : skipped) {
    out << "left out: " << Printable(s.file) << ": " << Printable(s.why) << "\n";
  }
}

// One row per group member, so machines without a figure do not appear. Cells match the columns by
// position alone: a new column needs its cell at the same place in each row.
Grid FleetGrid(const std::vector<FleetMachine>& machines, const Fleet& fleet) {
  Grid grid;
  grid.columns = {{"group", "group"},
                  {"file", "file"},
                  {"host", "host"},
                  {"gbps", "GB/s"},
                  {"source", "source"},
                  {"one_thread_gbps", "one thread GB/s"},
                  {"saturation_threads", "saturation threads"},
                  {"share_of_group", "share of group"},
                  {"outlier", "outlier"},
                  {"cause", "cause"}};
  // Groups are numbered from 1, as the chart places them on its x axis.
  for (size_t k = 0; k < fleet.groups.size(); ++k) {
    const FleetGroup& g = fleet.groups[k];
    for (const FleetMember& member : g.members) {
      const FleetMachine& m = machines[member.machine];
      const std::string mark = member.outlier ? "outlier" : "";
      // Unlike the table, a one-thread figure or saturation of 0 is written as a number here, not
      // as "-".
      grid.rows.push_back({{std::to_string(k + 1)},
                           {m.file, true},
                           {m.host, true},
                           {NumberText("%.3f", m.figure_gbps)},
                           {FleetSourceName(m.source)},
                           {NumberText("%.3f", m.memory_gbps)},
                           {std::to_string(m.saturation_threads)},
                           {NumberText("%.4f", member.share), false, mark},
                           {member.outlier ? "true" : "false", false, mark},
                           {member.outlier ? FleetCauseWords(machines, member) : "", true}});
    }
  }
  return grid;
}

void WriteFleetCsv(std::ostream& out, const std::vector<FleetMachine>& machines,
                   const Fleet& fleet) {
  WriteGridCsv(out, FleetGrid(machines, fleet));
}

