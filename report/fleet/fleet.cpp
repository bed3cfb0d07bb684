// The fleet judged: machines grouped by what should make them alike, each
// group's median and spread, the machines clearly below it, and for each
// what its context says differently from its group's majority.
#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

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

// Each field of the context that may explain a difference, with its kind.
const struct {
  const std::string FleetMachine::*field;
  FleetDifference kind;
} kFields[] = {
    {&FleetMachine::populated, FleetDifference::kPopulated},
    {&FleetMachine::modules, FleetDifference::kModules},
    {&FleetMachine::memory, FleetDifference::kMemory},
    {&FleetMachine::thp, FleetDifference::kThp},
    {&FleetMachine::kernel, FleetDifference::kKernel},
    {&FleetMachine::governor, FleetDifference::kGovernor},
};

// The identity's fields, in one order, for the groups' index.
using IdentityKey = std::tuple<std::string, int, int, int, int, int, int, int, size_t, bool, size_t>;
IdentityKey KeyOf(const FleetIdentity& id) {
  return {id.cpu_model, id.cpu_family, id.cpu_model_number, id.cpu_stepping, id.sockets,
          id.cores_per_socket, id.threads_per_core, id.cpus, id.numa_nodes, id.slots_read,
          id.slots};
}

}  // namespace

bool SameIdentity(const FleetMachine& a, const FleetMachine& b) {
  if (a.identity.told && b.identity.told) return KeyOf(a.identity) == KeyOf(b.identity);
  return a.signature == b.signature;
}

Fleet JudgeFleet(const std::vector<FleetMachine>& machines) {
  Fleet fleet;
  // Machines summed up here are grouped by their identities' fields; one
  // read back from a saved fleet by the signature it was saved with, which
  // names the fields of a machine summed up.
  std::map<IdentityKey, size_t> group_of;
  std::map<std::string, size_t> group_named;
  for (size_t i = 0; i < machines.size(); ++i) {
    const FleetMachine& m = machines[i];
    if (m.source == FleetSource::kNone || m.figure_gbps <= 0) {
      fleet.no_figure.push_back(i);
      continue;
    }
    size_t group = fleet.groups.size();
    const auto by_fields = m.identity.told ? group_of.find(KeyOf(m.identity)) : group_of.end();
    const auto by_name = group_named.find(m.signature);
    if (by_fields != group_of.end()) {
      group = by_fields->second;
    } else if (by_name != group_named.end() &&
               (!m.identity.told || !fleet.groups[by_name->second].told)) {
      group = by_name->second;
    }
    if (group == fleet.groups.size()) {
      fleet.groups.emplace_back();
      fleet.groups.back().signature = m.signature;
      group_named.emplace(m.signature, group);
    }
    if (m.identity.told) {
      group_of.emplace(KeyOf(m.identity), group);
      fleet.groups[group].told = true;
    }
    FleetMember member;
    member.machine = i;
    fleet.groups[group].members.push_back(member);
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
    for (const auto& field : kFields) {
      std::vector<std::string> values;
      for (const FleetMember& member : g.members) {
        values.push_back(machines[member.machine].*field.field);
      }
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
        const std::string& own = m.*kFields[k].field;
        if (!own.empty() && !majority[k].empty() && own != majority[k]) {
          member.causes.push_back({kFields[k].kind, own, majority[k]});
        }
      }
      if (m.busy && 2 * busy <= static_cast<int>(g.members.size())) {
        member.causes.push_back({FleetDifference::kBusy, "busy while measured", "quiet"});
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
