// Where the thread sweep's threads go, over sysfs fixtures of machines small
// and large and the same machines as Windows tells them, and which thread
// counts are measured.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/memscale.h"
#include "judge/judge.h"
#include "judge/rules.h"
#include "machine/machine.h"
#include "machine/placement.h"
#include "machine/read.h"
#include "measure/measure.h"
#include "measure/scaling.h"
#include "output/output.h"
#include "report_notes.h"
#include "scaling_parts.h"

namespace {

using namespace scaling_parts;

struct PlacementCase {
  const char* name;
  Topology topology;
  std::vector<int> usable;
  std::vector<int> spread;   // the whole order, or its beginning
  std::vector<int> compact;
  std::vector<int> counts;
};

// A guest that tells no topology at all.
Topology Guest() { return {std::vector<std::pair<int, int>>(4, {-1, -1}), {}, {}}; }

const PlacementCase kPlacements[] = {
    // 2 sockets x 4 cores x 2 threads, one node per socket: spread takes the
    // sockets in turn, siblings last; compact fills socket 0 and its siblings.
    {"TwoSocketSmtNuma", Server(2, 4, 2, 1), Range(0, 15),
     {0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15},
     {0, 1, 2, 3, 8, 9, 10, 11, 4, 5, 6, 7, 12, 13, 14, 15},
     {1, 2, 3, 4, 6, 8, 11, 16}},
    // One node, SMT: both orders are the cores, then the siblings.
    {"OneSocketSmtDesktop", Desktop(), Range(0, 7), {0, 2, 4, 6, 1, 3, 5, 7},
     {0, 2, 4, 6, 1, 3, 5, 7}, {1, 2, 3, 4, 6, 8}},
    // No topology files: every CPU its own core, in number order.
    {"GuestWithoutTopology", Guest(), Range(0, 3), {0, 1, 2, 3}, {0, 1, 2, 3}, {1, 2, 3, 4}},
    // taskset -c 0,2,5-7 on the desktop: 5 usable CPUs on 4 cores; 7 is
    // 6's sibling.
    {"AffinityWithHoles", Desktop(), {0, 2, 5, 6, 7}, {0, 2, 5, 6, 7}, {0, 2, 5, 6, 7},
     {1, 2, 3, 4, 5}},
    // 2 sockets x 48 cores x 2 threads, 2 nodes per socket: 192 CPUs, past
    // the 64 of one processor group. Spread takes the four nodes in turn;
    // compact fills node 0's 24 cores, then their siblings (96-119).
    // Sockets first, then the nodes within them.
    {"MoreThan64Cpus", Server(2, 48, 2, 2), Range(0, 191),
     {0, 48, 24, 72, 1, 49, 25, 73},
     Concat({Range(0, 23), Range(96, 119), Range(24, 47)}),
     {1, 2, 3, 4, 6, 8, 11, 16, 23, 24, 32, 45, 48, 64, 91, 96, 128, 181, 192}},
    // An AMD EPYC in NPS1 with 8 CCDs of 8 cores, each CCD its own L3 and
    // link to the I/O die: spread takes a core of each CCD in turn.
    {"EpycNps1EightCcds", Chiplets(1, 1, 8, 8, 2), Range(0, 127),
     {0, 8, 16, 24, 32, 40, 48, 56, 1, 9},
     Concat({Range(0, 7), Range(64, 71), Range(8, 15)}),
     {1, 2, 3, 4, 6, 8, 11, 16, 23, 32, 45, 64, 91, 128}},
    // NPS4 with 12 CCDs: the four nodes first, then each node's CCDs.
    {"EpycNps4TwelveCcds", Chiplets(1, 4, 3, 8, 2), Range(0, 191),
     {0, 24, 48, 72, 8, 32, 56, 80, 16, 40, 64, 88, 1, 25},
     Concat({Range(0, 7), Range(96, 103), Range(8, 15)}),
     {1, 2, 3, 4, 6, 8, 11, 16, 23, 24, 32, 45, 64, 91, 96, 128, 181, 192}},
    // Two Xeons with SNC2: sockets first, then their sub-NUMA clusters.
    {"XeonSnc2TwoSockets", Chiplets(2, 2, 1, 16, 2), Range(0, 127),
     {0, 32, 16, 48, 1, 33, 17, 49},
     Concat({Range(0, 15), Range(64, 79), Range(16, 31)}),
     {1, 2, 3, 4, 6, 8, 11, 16, 23, 32, 45, 64, 91, 128}},
};

void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

class Placed : public ::testing::TestWithParam<PlacementCase> {};

// Each machine's sysfs tree, written out and read back, tells the places
// the tests below make in memory: a tree is written once a machine (slow
// under Wine), and the orders are then the same as read from it.
TEST_P(Placed, ReadFromItsTreeAsMadeInMemory) {
  const PlacementCase& c = GetParam();
  EXPECT_EQ(PlacesOf(c.topology, c.usable), PlacesInMemory(c.topology, c.usable));
}

TEST_P(Placed, InEachOrderWithTheCountsWorthMeasuring) {
  const PlacementCase& c = GetParam();
  const std::vector<CpuPlace> places = PlacesInMemory(c.topology, c.usable);
  const std::vector<int> spread = PlacementOrder(places, Placement::kSpread);
  const std::vector<int> compact = PlacementOrder(places, Placement::kCompact);
  ASSERT_EQ(spread.size(), c.usable.size());
  ASSERT_EQ(compact.size(), c.usable.size());
  EXPECT_EQ(std::vector<int>(spread.begin(), spread.begin() + c.spread.size()), c.spread);
  EXPECT_EQ(std::vector<int>(compact.begin(), compact.begin() + c.compact.size()), c.compact);
  // Each order takes every usable CPU once.
  for (std::vector<int> order : {spread, compact}) {
    std::sort(order.begin(), order.end());
    EXPECT_EQ(order, c.usable);
  }
  const std::vector<int> counts = ScalingCounts(places);
  EXPECT_EQ(counts, c.counts);
  EXPECT_LE(static_cast<int>(counts.size()), kMostScalingCounts);
}

// On every machine that tells its last-level caches, spread's first k
// threads cover min(k, domains) of them: no two share a domain's path to
// memory while another domain has none.
void SpreadCovers(const PlacementCase& c) {
  const std::vector<CpuPlace> places = PlacesInMemory(c.topology, c.usable);
  std::map<int, int> llc_of;
  for (const CpuPlace& p : places) llc_of[p.cpu] = p.llc;
  const std::vector<int> spread = PlacementOrder(places, Placement::kSpread);
  const size_t domains = c.topology.llcs.size();
  std::set<int> covered;
  for (size_t k = 0; k < spread.size(); ++k) {
    ASSERT_NE(llc_of[spread[k]], -1) << spread[k];
    covered.insert(llc_of[spread[k]]);
    EXPECT_EQ(covered.size(), std::min(k + 1, domains)) << c.name << " at " << k + 1 << " threads";
  }
}

TEST(Spread, CoversAsManyCacheDomainsAsThreads) {
  for (const PlacementCase& c : kPlacements) {
    if (c.topology.llcs.empty()) continue;
    SpreadCovers(c);
  }
}

// The same machine as Windows tells it: a relation per core, per package
// and per node (cores first: the order is Windows' to choose), each
// processor as its group of 64 and its bit.
std::vector<ProcessorRelation> RelationsOf(const Topology& t) {
  const auto add = [](ProcessorRelation* r, int cpu) {
    for (auto& group : r->groups) {
      if (group.first == cpu / 64) {
        group.second |= uint64_t{1} << (cpu % 64);
        return;
      }
    }
    r->groups.push_back({cpu / 64, uint64_t{1} << (cpu % 64)});
  };
  std::map<std::pair<int, int>, ProcessorRelation> cores;
  std::map<int, ProcessorRelation> packages;
  for (size_t cpu = 0; cpu < t.package_core.size(); ++cpu) {
    const auto place = t.package_core[cpu];
    if (place.first < 0) continue;
    cores.emplace(place, ProcessorRelation{ProcessorRelation::kCore, -1, {}});
    packages.emplace(place.first, ProcessorRelation{ProcessorRelation::kPackage, -1, {}});
    add(&cores[place], static_cast<int>(cpu));
    add(&packages[place.first], static_cast<int>(cpu));
  }
  std::vector<ProcessorRelation> relations;
  for (const auto& c : cores) relations.push_back(c.second);
  for (const auto& p : packages) relations.push_back(p.second);
  for (size_t n = 0; n < t.nodes.size(); ++n) {
    ProcessorRelation node{ProcessorRelation::kNode, static_cast<int>(n), {}};
    for (int cpu : CpuListCpus(t.nodes[n])) add(&node, cpu);
    relations.push_back(node);
  }
  // Each domain's L3, and a private L2 per CPU below it.
  for (const std::string& llc : t.llcs) {
    ProcessorRelation l3{ProcessorRelation::kCache, 3, {}};
    for (int cpu : CpuListCpus(llc)) {
      add(&l3, cpu);
      ProcessorRelation l2{ProcessorRelation::kCache, 2, {}};
      add(&l2, cpu);
      relations.push_back(l2);
    }
    relations.push_back(l3);
  }
  return relations;
}

// Windows and Linux telling one machine give the same orders.
TEST_P(Placed, AsWindowsTellsItTheSame) {
  const PlacementCase& c = GetParam();
  const std::vector<CpuPlace> linux = PlacesInMemory(c.topology, c.usable);
  const std::vector<CpuPlace> windows = CpuPlacesFromRelations(RelationsOf(c.topology), c.usable);
  for (const Placement placement : {Placement::kSpread, Placement::kCompact}) {
    EXPECT_EQ(PlacementOrder(windows, placement), PlacementOrder(linux, placement))
        << PlacementName(placement);
  }
  EXPECT_EQ(ScalingCounts(windows), c.counts);
}

INSTANTIATE_TEST_SUITE_P(Machines, Placed, ::testing::ValuesIn(kPlacements),
                         [](const ::testing::TestParamInfo<PlacementCase>& info) {
                           return std::string(info.param.name);
                         });

// Past kMostScalingCounts the steps are thinned, never the counts named.
// The places made in memory are the ones the sysfs tree gives.
TEST(Counts, PlacesInMemoryAreTheTreesPlaces) {
  const Topology t = Server(2, 4, 2, 2);
  EXPECT_EQ(PlacesInMemory(t, Range(0, 15)), PlacesOf(t, Range(0, 15)));
}

TEST(Counts, AHugeMachineKeepsItsNamedCountsWithinTheMost) {
  const std::vector<CpuPlace> places = PlacesInMemory(Server(8, 128, 4, 4), Range(0, 4095));
  const std::vector<int> counts = ScalingCounts(places);
  EXPECT_LE(static_cast<int>(counts.size()), kMostScalingCounts);
  for (int named : {1, 32, 128, 1024, 4096}) {
    EXPECT_NE(std::find(counts.begin(), counts.end(), named), counts.end()) << named;
  }
}

// Thread counts are thinned so that neighbours differ by about 2 x at most,
// on the largest machines as on a server.
TEST(Rules, NeighbouringCountsDifferByAboutTwiceAtMost) {
  // lround of the steps of sqrt(2) may push a pair a little past 2.
  constexpr double kAboutTwice = 2.1;
  for (const Topology& t : {Server(2, 48, 2, 2), Server(8, 96, 2, 2), Server(8, 128, 4, 4)}) {
    const std::vector<int> counts =
        ScalingCounts(PlacesInMemory(t, Range(0, static_cast<int>(t.package_core.size()) - 1)));
    ASSERT_FALSE(counts.empty());
    EXPECT_EQ(counts.front(), 1);
    EXPECT_EQ(counts.back(), static_cast<int>(t.package_core.size()));
    EXPECT_LE(static_cast<int>(counts.size()), kMostScalingCounts);
    for (size_t i = 1; i < counts.size(); ++i) {
      EXPECT_LE(static_cast<double>(counts[i]) / counts[i - 1], kAboutTwice)
          << counts[i - 1] << " to " << counts[i] << " of " << t.package_core.size() << " CPUs";
    }
  }
}

}  // namespace
