// Where the threads of the thread-count sweep go: the CPUs in the order
// threads take them, for each named placement, and the thread counts
// worth measuring, from where each usable CPU sits: its socket, NUMA node,
// last-level cache's domain and core.
#include <algorithm>
#include <cmath>
#include <map>
#include <iterator>
#include <set>
#include <tuple>
#include <utility>

#include "machine/machine.h"
#include "machine/placement.h"

namespace {

// The first counts are measured one by one; beyond them each count is
// about sqrt(2) times the one before: two counts per doubling.
constexpr int kOneByOne = 4;
constexpr double kStep = 1.4142135623730951;

// A CPU's core: (package, core) where both are told; else the CPU alone.
std::pair<int, int> CoreOf(const CpuPlace& p) {
  return p.package >= 0 && p.core >= 0 ? std::make_pair(p.package, p.core)
                                       : std::make_pair(-1, -1 - p.cpu);
}

// The group threads are spread over: the socket, the NUMA node and the
// last-level cache's domain, each as far as told.
using Group = std::tuple<int, int, int>;
Group GroupOf(const CpuPlace& p) { return Group{p.package, p.node, p.llc}; }

// The groups in the order spread takes them: a domain of each node of each
// socket in turn, sockets first, then nodes, then domains: (the domain's
// rank within its node, the node's rank within its socket, the socket).
std::vector<Group> SpreadOrder(const std::vector<Group>& groups) {
  std::map<int, std::set<int>> nodes_of;                  // socket -> its nodes
  std::map<std::pair<int, int>, std::set<int>> llcs_of;   // (socket, node) -> its domains
  for (const Group& g : groups) {
    nodes_of[std::get<0>(g)].insert(std::get<1>(g));
    llcs_of[{std::get<0>(g), std::get<1>(g)}].insert(std::get<2>(g));
  }
  const auto rank = [](const std::set<int>& of, int x) {
    return static_cast<int>(std::distance(of.begin(), of.find(x)));
  };
  std::vector<std::pair<Group, Group>> keyed;
  for (const Group& g : groups) {
    const int socket = std::get<0>(g), node = std::get<1>(g), llc = std::get<2>(g);
    keyed.push_back({Group{rank(llcs_of[{socket, node}], llc), rank(nodes_of[socket], node), socket}, g});
  }
  std::sort(keyed.begin(), keyed.end());
  std::vector<Group> order;
  for (const auto& k : keyed) order.push_back(k.second);
  return order;
}

// Each CPU with its rank among its core's siblings (0: the lowest-numbered).
std::vector<std::pair<CpuPlace, int>> Ranked(std::vector<CpuPlace> places) {
  std::sort(places.begin(), places.end(),
            [](const CpuPlace& a, const CpuPlace& b) { return a.cpu < b.cpu; });
  std::map<std::pair<int, int>, int> seen;
  std::vector<std::pair<CpuPlace, int>> ranked;
  for (const CpuPlace& p : places) ranked.push_back({p, seen[CoreOf(p)]++});
  return ranked;
}

}  // namespace

std::string PlacementName(Placement placement) {
  return placement == Placement::kSpread ? "spread" : "compact";
}

std::vector<int> PlacementOrder(const std::vector<CpuPlace>& places, Placement placement) {
  const std::vector<std::pair<CpuPlace, int>> ranked = Ranked(places);
  int ranks = 0;
  for (const auto& r : ranked) ranks = std::max(ranks, r.second + 1);
  // By group, then by rank, each in CPU order.
  std::map<Group, std::vector<std::vector<int>>> groups;
  for (const auto& r : ranked) {
    std::vector<std::vector<int>>& by_rank = groups[GroupOf(r.first)];
    by_rank.resize(ranks);
    by_rank[r.second].push_back(r.first.cpu);
  }
  std::vector<int> order;
  if (placement == Placement::kCompact) {
    // One domain's cores, then their siblings, then the next domain: a
    // node's domains, then the next node's, socket by socket.
    for (const auto& g : groups) {
      for (const std::vector<int>& cpus : g.second) order.insert(order.end(), cpus.begin(), cpus.end());
    }
    return order;
  }
  std::vector<Group> keys;
  for (const auto& g : groups) keys.push_back(g.first);
  const std::vector<Group> spread = SpreadOrder(keys);
  // One CPU of each group in turn, first cores, then their siblings.
  for (int rank = 0; rank < ranks; ++rank) {
    for (size_t k = 0;; ++k) {
      bool any = false;
      for (const Group& g : spread) {
        const std::vector<int>& cpus = groups[g][rank];
        if (k < cpus.size()) {
          order.push_back(cpus[k]);
          any = true;
        }
      }
      if (!any) break;
    }
  }
  return order;
}

std::vector<int> ScalingCounts(const std::vector<CpuPlace>& places) {
  const int usable = static_cast<int>(places.size());
  if (usable == 0) return {};
  std::set<int> named = {usable};
  // All physical cores, those of the first CPU's socket and of its node.
  std::set<std::pair<int, int>> cores, socket_cores, node_cores;
  const CpuPlace& first = *std::min_element(
      places.begin(), places.end(), [](const CpuPlace& a, const CpuPlace& b) { return a.cpu < b.cpu; });
  for (const CpuPlace& p : places) {
    cores.insert(CoreOf(p));
    if (p.package == first.package) socket_cores.insert(CoreOf(p));
    if (p.node == first.node && p.package == first.package) node_cores.insert(CoreOf(p));
  }
  for (size_t n : {cores.size(), socket_cores.size(), node_cores.size()}) {
    named.insert(static_cast<int>(n));
  }
  std::set<int> counts = named;
  for (int n = 1; n <= std::min(kOneByOne, usable); ++n) counts.insert(n);
  for (double x = kOneByOne * kStep; x < usable; x *= kStep) {
    counts.insert(static_cast<int>(std::lround(x)));
  }
  // Thinned where they lie closest, keeping the named counts and the first.
  while (static_cast<int>(counts.size()) > kMostScalingCounts) {
    std::vector<int> list(counts.begin(), counts.end());
    size_t closest = 0;
    double ratio = 0;
    for (size_t i = 1; i < list.size(); ++i) {
      if (named.count(list[i]) > 0) continue;
      const double r = static_cast<double>(list[i]) / list[i - 1];
      if (closest == 0 || r < ratio) {
        closest = i;
        ratio = r;
      }
    }
    if (closest == 0) break;
    counts.erase(list[closest]);
  }
  return std::vector<int>(counts.begin(), counts.end());
}
