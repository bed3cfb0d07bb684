// The fleet judged: each machine's figures, the machines grouped by what
// should make them alike, each group's median and spread, the machines
// clearly below it, and for each what its context tells differently from
// its group's majority.
#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "fleet/fleet.h"
#include "judge/judge.h"
#include "saved/saved.h"

namespace {


// Each thing told that may explain a difference, as a value compared:
// "" where not told.
std::string Told(const FleetContext& c, FleetDifference kind) {
  switch (kind) {
    case FleetDifference::kPopulated:
      return c.slots_populated < 0 ? ""
                                   : std::to_string(c.slots_populated) + "/" + std::to_string(c.slots);
    case FleetDifference::kModules:
      return c.modules;
    case FleetDifference::kChannels:
      return c.channels_uneven < 0 ? "" : std::to_string(c.channels_uneven);
    case FleetDifference::kBelowRated:
      return c.below_rated < 0 ? "" : std::to_string(c.below_rated);
    case FleetDifference::kMemory:
      return c.memory_bytes > 0 ? std::to_string(c.memory_bytes) : "";
    case FleetDifference::kThp:
      return c.thp;
    case FleetDifference::kKernel:
      return c.kernel;
    case FleetDifference::kGovernor:
      return c.governor;
    case FleetDifference::kBusy:
    case FleetDifference::kSlowNode:
      break;
  }
  return "";
}

// The things told, in the order a cause lists them.
const FleetDifference kTold[] = {FleetDifference::kPopulated,  FleetDifference::kModules,
                                 FleetDifference::kChannels,   FleetDifference::kBelowRated,
                                 FleetDifference::kMemory,     FleetDifference::kThp,
                                 FleetDifference::kKernel,     FleetDifference::kGovernor};

// The member that holds the value most members hold, or none where no
// member told one; ties go to the first met.
const FleetMember* Majority(const std::vector<FleetMachine>& machines,
                            const std::vector<FleetMember>& members, FleetDifference kind) {
  std::map<std::string, int> count;
  const FleetMember* best = nullptr;
  int most = 0;
  for (const FleetMember& member : members) {
    const std::string v = Told(machines[member.machine].context, kind);
    if (v.empty()) continue;
    if (++count[v] > most) {
      most = count[v];
      best = &member;
    }
  }
  return best;
}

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
    // The group's majority of each thing told, and whether it was busy.
    std::vector<const FleetMember*> majority;
    for (FleetDifference kind : kTold) majority.push_back(Majority(machines, g.members, kind));
    int busy = 0;
    for (const FleetMember& member : g.members) busy += machines[member.machine].busy;
    for (FleetMember& member : g.members) {
      const FleetMachine& m = machines[member.machine];
      member.share = g.median_gbps > 0 ? m.figure_gbps / g.median_gbps : 0;
      member.outlier = g.judged && m.figure_gbps < g.median_gbps - below;
      if (!member.outlier) continue;
      for (size_t k = 0; k < majority.size(); ++k) {
        if (majority[k] == nullptr) continue;
        const std::string own = Told(m.context, kTold[k]);
        if (!own.empty() && own != Told(machines[majority[k]->machine].context, kTold[k])) {
          member.causes.push_back({kTold[k], majority[k]->machine});
        }
      }
      if (m.busy && 2 * busy <= static_cast<int>(g.members.size())) {
        member.causes.push_back({FleetDifference::kBusy});
      }
      // Measured on the machine itself: a node short of its siblings.
      if (!m.slow_nodes.empty()) member.causes.push_back({FleetDifference::kSlowNode});
    }
  }
  return fleet;
}

FleetMachine SummarizeForFleet(const std::string& file, const Machine& machine,
                               const Measured& measured, const std::vector<Run>& runs) {
  FleetMachine summed = DescribeForFleet(file, machine);
  FleetMachine* f = &summed;
  // The sweep's plateau, of its first placement (spread: every memory
  // channel at work soonest).
  const Plateau plateau = measured.scaling.placements.empty()
                              ? Plateau()
                              : FindPlateau(measured.scaling, measured.scaling.placements.front());
  if (plateau.gbps > 0) {
    f->figure_gbps = plateau.gbps;
    f->source = FleetSource::kPlateau;
    f->saturation_threads = plateau.threads;
  } else if (!runs.empty()) {
    const RunsReport report = JudgeRuns(machine, measured, runs);
    // A figure beyond reach of any memory takes no part, as in the headline.
    for (const Row& r : report.rows) {
      if (r.best_resolved && r.reach == Reach::kPlausible) {
        f->figure_gbps = std::max(f->figure_gbps, r.gbps_best);
      }
    }
    if (f->figure_gbps > 0) f->source = FleetSource::kTrials;
  }
  for (const Levels& l : AllLevels(measured.hierarchy)) {
    if (l.threads == 1 && l.confirmed) f->memory_gbps = l.memory_gbps;
  }
  if (f->memory_gbps <= 0 && !measured.scaling.placements.empty()) {
    const std::map<int, double> best =
        BestByThreads(measured.scaling, measured.scaling.placements.front());
    const auto one = best.find(1);
    if (one != best.end()) f->memory_gbps = one->second;
  }
  f->busy = FindBusyFirst(machine, measured).busy;
  for (const SlowNode& s : JudgeMatrix(measured.matrix).slow) f->slow_nodes.push_back(s.node);
  // As a saved fleet keeps them, so that one read back is judged the same.
  f->figure_gbps = SavedFigure(f->figure_gbps);
  f->memory_gbps = SavedFigure(f->memory_gbps);
  return summed;
}
