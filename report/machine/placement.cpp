// Where the threads of the thread-count sweep go: the CPUs in the order
// threads take them, for each named placement, and the thread counts
// worth measuring, from where each usable CPU sits.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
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

// The group threads are spread over: the NUMA node and the socket, each as
// far as told.
std::pair<int, int> GroupOf(const CpuPlace& p) { return {p.node, p.package}; }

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
  std::map<std::pair<int, int>, std::vector<std::vector<int>>> groups;
  for (const auto& r : ranked) {
    std::vector<std::vector<int>>& by_rank = groups[GroupOf(r.first)];
    by_rank.resize(ranks);
    by_rank[r.second].push_back(r.first.cpu);
  }
  std::vector<int> order;
  if (placement == Placement::kCompact) {
    // One group's cores, then their siblings, then the next group.
    for (const auto& g : groups) {
      for (const std::vector<int>& cpus : g.second) order.insert(order.end(), cpus.begin(), cpus.end());
    }
    return order;
  }
  // One CPU of each group in turn, first cores, then their siblings.
  for (int rank = 0; rank < ranks; ++rank) {
    for (size_t k = 0;; ++k) {
      bool any = false;
      for (const auto& g : groups) {
        if (k < g.second[rank].size()) {
          order.push_back(g.second[rank][k]);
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
