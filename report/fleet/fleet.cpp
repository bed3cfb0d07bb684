// The fleet judged: machines grouped by what should make them alike, each
// group's median and spread, the machines clearly below it, and for each
// what its context says differently from its group's majority.
#include <algorithm>
#include <cmath>
#include <map>

#include "fleet/fleet.h"

namespace {

// A normal law's standard deviation over its median absolute deviation.
constexpr double kSigmaPerMad = 1.4826;

// The value most members hold ("" where none holds one); ties go to the
// first met.
std::string Majority(const std::vector<std::string>& values) {
  std::map<std::string, int> count;
  std::string best;
  int most = 0;
  for (const std::string& v : values) {
    if (v.empty()) continue;
    if (++count[v] > most) {
      most = count[v];
      best = v;
    }
  }
  return best;
}

// Each field of the context that may explain a difference.
const std::string FleetMachine::*const kFields[] = {
    &FleetMachine::populated, &FleetMachine::modules, &FleetMachine::memory,
    &FleetMachine::thp,       &FleetMachine::kernel,  &FleetMachine::governor,
};

}  // namespace

Fleet JudgeFleet(const std::vector<FleetMachine>& machines) {
  Fleet fleet;
  std::map<std::string, size_t> group_of;
  for (size_t i = 0; i < machines.size(); ++i) {
    const FleetMachine& m = machines[i];
    if (m.source == FleetSource::kNone || m.figure_gbps <= 0) {
      fleet.no_figure.push_back(i);
      continue;
    }
    const auto at = group_of.emplace(m.signature, fleet.groups.size());
    if (at.second) {
      fleet.groups.emplace_back();
      fleet.groups.back().signature = m.signature;
    }
    FleetMember member;
    member.machine = i;
    fleet.groups[at.first->second].members.push_back(member);
  }
  for (FleetGroup& g : fleet.groups) {
    std::vector<double> figures;
    for (const FleetMember& member : g.members) figures.push_back(machines[member.machine].figure_gbps);
    g.median_gbps = Median(figures);
    std::vector<double> about;
    for (double f : figures) about.push_back(std::fabs(f - g.median_gbps));
    g.spread_gbps = Median(about);
    g.judged = static_cast<int>(g.members.size()) >= kLeastJudgedGroup;
    const double below = std::max(kOutlierSigmas * kSigmaPerMad * g.spread_gbps,
                                  kOutlierFloor * g.median_gbps);
    // The group's majority of each field, and whether it was busy.
    std::vector<std::string> majority;
    for (const auto field : kFields) {
      std::vector<std::string> values;
      for (const FleetMember& member : g.members) values.push_back(machines[member.machine].*field);
      majority.push_back(Majority(values));
    }
    int busy = 0;
    for (const FleetMember& member : g.members) busy += machines[member.machine].busy;
    for (FleetMember& member : g.members) {
      const FleetMachine& m = machines[member.machine];
      member.share = g.median_gbps > 0 ? m.figure_gbps / g.median_gbps : 0;
      member.outlier = g.judged && m.figure_gbps < g.median_gbps - below;
      if (!member.outlier) continue;
      for (size_t k = 0; k < majority.size(); ++k) {
        const std::string& own = m.*kFields[k];
        if (!own.empty() && !majority[k].empty() && own != majority[k]) {
          member.causes.push_back({own, majority[k]});
        }
      }
      if (m.busy && 2 * busy <= static_cast<int>(g.members.size())) {
        member.causes.push_back({"busy while measured", "quiet"});
      }
    }
  }
  return fleet;
}

std::string FleetCauseWords(const FleetMember& member) {
  if (member.causes.empty()) {
    return "no difference in what the system tells: measure again, or check the hardware";
  }
  std::string words;
  for (const FleetCause& c : member.causes) {
    words += (words.empty() ? "" : "; ") + c.what + " (group: " + c.group + ")";
  }
  return words;
}
