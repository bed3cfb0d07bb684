// The thread-count sweep: where threads go (over sysfs fixtures of
// machines small and large), which counts are measured, where bandwidth
// stops growing (on synthetic rounds), and one real short sweep.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/memscale.h"
#include "judge/judge.h"
#include "judge/report.h"
#include "judge/rules.h"
#include "machine/machine.h"
#include "machine/placement.h"
#include "machine/read.h"
#include "measure/measure.h"
#include "measure/scaling.h"
#include "output/output.h"
#include "report_notes.h"

namespace {

constexpr long long kMiB = 1 << 20;
// A sweep no interrupt ends.
const std::function<bool()> kNever = [] { return false; };

// ---- where threads go ----

// A machine as sysfs tells it: each CPU's package and core (-1: no
// topology files), and each NUMA node's CPU list (none: no node folder).
struct Topology {
  std::vector<std::pair<int, int>> package_core;  // by CPU number
  std::vector<std::string> nodes;
};

// Linux's numbering of a server: the first thread of every core, socket by
// socket, then their siblings in the same order; nodes split each socket.
Topology Server(int sockets, int cores, int threads, int nodes_per_socket) {
  Topology t;
  for (int thread = 0; thread < threads; ++thread) {
    for (int s = 0; s < sockets; ++s) {
      for (int c = 0; c < cores; ++c) t.package_core.push_back({s, c});
    }
  }
  const int per_node = cores / nodes_per_socket;
  for (int s = 0; s < sockets; ++s) {
    for (int n = 0; n < nodes_per_socket; ++n) {
      std::string list;
      for (int thread = 0; thread < threads; ++thread) {
        const int first = thread * sockets * cores + s * cores + n * per_node;
        list += (list.empty() ? "" : ",") + std::to_string(first) + "-" +
                std::to_string(first + per_node - 1);
      }
      t.nodes.push_back(list);
    }
  }
  return t;
}

void WriteText(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << text << "\n";
}

// The places of cpus as read from t written out as a sysfs tree.
std::vector<CpuPlace> PlacesOf(const Topology& t, const std::vector<int>& cpus) {
  // A folder of this process's own: ctest runs cases side by side.
  std::string root;
  for (std::random_device random;;) {
    root = (std::filesystem::temp_directory_path() / ("memscale-sysfs-" + std::to_string(random())))
               .string();
    if (std::filesystem::create_directory(root)) break;
  }
  for (size_t cpu = 0; cpu < t.package_core.size(); ++cpu) {
    if (t.package_core[cpu].first < 0) continue;
    const std::string dir = root + "/devices/system/cpu/cpu" + std::to_string(cpu) + "/topology";
    WriteText(dir + "/physical_package_id", std::to_string(t.package_core[cpu].first));
    WriteText(dir + "/core_id", std::to_string(t.package_core[cpu].second));
  }
  if (!t.nodes.empty()) {
    WriteText(root + "/devices/system/node/online", "0-" + std::to_string(t.nodes.size() - 1));
  }
  for (size_t n = 0; n < t.nodes.size(); ++n) {
    WriteText(root + "/devices/system/node/node" + std::to_string(n) + "/cpulist", t.nodes[n]);
  }
  const std::vector<CpuPlace> places = ReadCpuPlaces(root, cpus);
  std::filesystem::remove_all(root);
  return places;
}

// The same places made in memory, for the rules on counts over machines of
// thousands of CPUs: a file tree of them is slow to write, under Wine most
// of all, and its reading is tested above.
std::vector<CpuPlace> PlacesInMemory(const Topology& t, const std::vector<int>& cpus) {
  std::vector<int> node_of(t.package_core.size(), -1);
  for (size_t n = 0; n < t.nodes.size(); ++n) {
    for (int cpu : CpuListCpus(t.nodes[n])) node_of[cpu] = static_cast<int>(n);
  }
  std::vector<CpuPlace> places;
  for (int cpu : cpus) {
    places.push_back({cpu, t.package_core[cpu].first, t.package_core[cpu].second, node_of[cpu]});
  }
  return places;
}

std::vector<int> Range(int first, int last) {
  std::vector<int> cpus;
  for (int cpu = first; cpu <= last; ++cpu) cpus.push_back(cpu);
  return cpus;
}

std::vector<int> Concat(std::vector<std::vector<int>> parts) {
  std::vector<int> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

struct PlacementCase {
  const char* name;
  Topology topology;
  std::vector<int> usable;
  std::vector<int> spread;   // the whole order, or its beginning
  std::vector<int> compact;
  std::vector<int> counts;
};

// A desktop: 4 cores with 2 threads each, siblings numbered side by side.
Topology Desktop() {
  Topology t;
  for (int cpu = 0; cpu < 8; ++cpu) t.package_core.push_back({0, cpu / 2});
  return t;
}

// A guest that tells no topology at all.
Topology Guest() { return {std::vector<std::pair<int, int>>(4, {-1, -1}), {}}; }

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
    {"MoreThan64Cpus", Server(2, 48, 2, 2), Range(0, 191),
     {0, 24, 48, 72, 1, 25, 49, 73},
     Concat({Range(0, 23), Range(96, 119), Range(24, 47)}),
     {1, 2, 3, 4, 6, 8, 11, 16, 23, 24, 32, 45, 48, 64, 91, 96, 128, 181, 192}},
};

void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

class Placed : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(Placed, InEachOrderWithTheCountsWorthMeasuring) {
  const PlacementCase& c = GetParam();
  const std::vector<CpuPlace> places = PlacesOf(c.topology, c.usable);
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
  return relations;
}

// Windows and Linux telling one machine give the same orders.
TEST_P(Placed, AsWindowsTellsItTheSame) {
  const PlacementCase& c = GetParam();
  const std::vector<CpuPlace> linux = PlacesOf(c.topology, c.usable);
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

// ---- where bandwidth stops growing ----

// Rounds of one placement: gbps[round][k] at counts[k].
Scaling Rounds(const std::vector<int>& counts, const std::vector<std::vector<double>>& gbps,
               const std::string& placement = "spread") {
  Scaling s;
  s.counts = counts;
  s.placements = {placement};
  s.rounds = static_cast<int>(gbps.size());
  for (size_t r = 0; r < gbps.size(); ++r) {
    for (size_t k = 0; k < counts.size(); ++k) {
      ScalingPoint p;
      p.threads = counts[k];
      p.placement = placement;
      p.round = static_cast<int>(r);
      p.gbps = gbps[r][k];
      s.points.push_back(p);
    }
  }
  return s;
}

std::vector<std::vector<double>> Repeated(const std::vector<double>& curve, int rounds) {
  return std::vector<std::vector<double>>(rounds, curve);
}

struct SaturationCase {
  const char* name;
  Scaling scaling;
  int threads, low, high;
  SaturationOutcome outcome;
  double one_thread_share;
  const char* words;  // how the report says it
};

const std::vector<int> kCounts = {1, 2, 4, 8, 16};
constexpr SaturationOutcome kReached = SaturationOutcome::kReached;
constexpr SaturationOutcome kNotReached = SaturationOutcome::kNotReached;

const SaturationCase kSaturations[] = {
    // 39 of 40.5 is within 5 %: the plateau begins at 4.
    {"Plateau", Rounds(kCounts, Repeated({10, 20, 39, 40, 40.5}, 5)), 4, 4, 4, kReached, 10 / 40.5,
     "saturates at 4 threads (4-4) at 40.5 GB/s, spread"},
    // Only the most threads reach the highest: not reached.
    {"RisingToTheEnd", Rounds(kCounts, Repeated({10, 20, 30, 40, 50}, 5)), 16, 16, 16,
     kNotReached, 0.2, "still grew at 16 threads (50.0 GB/s, spread): not reached within the "
     "usable CPUs"},
    // Rounds that differ by 2 % move nothing.
    {"NoiseWithinTheBand",
     Rounds(kCounts, {{10, 20, 40, 40.8, 40}, {10.2, 19.6, 39.2, 40, 40.8},
                      {9.8, 20.4, 40.8, 39.2, 40.4}, {10, 20, 40, 40, 40}}),
     4, 4, 4, kReached, 10.2 / 40.8, "saturates at 4 threads (4-4) at 40.8 GB/s, spread"},
    // One round where something slowed 4 threads: the best over rounds holds.
    {"OneOutlierRound",
     Rounds(kCounts, {{10, 20, 40, 40, 40}, {10, 20, 40, 40, 40}, {10, 20, 22, 40, 40},
                      {10, 20, 40, 40, 40}, {10, 20, 40, 40, 40}}),
     4, 4, 4, kReached, 0.25, "saturates at 4 threads (4-4) at 40.0 GB/s, spread"},
    // Rounds that disagree on where the plateau begins give an interval,
    // low before high.
    {"RoundsDisagree",
     Rounds(kCounts, {{10, 20, 40, 40, 40}, {10, 20, 30, 40, 40}, {10, 20, 40, 40, 40},
                      {10, 20, 30, 40, 40}, {10, 20, 30, 40, 40}}),
     4, 4, 8, kReached, 0.25, "saturates at 4 threads (4-8) at 40.0 GB/s, spread"},
    // One round: no interval beyond the point itself.
    {"OneRound", Rounds(kCounts, Repeated({10, 20, 30, 40, 40}, 1)), 8, 8, 8, kReached, 0.25,
     "saturates at 8 threads (8-8) at 40.0 GB/s, spread"},
    {"OneRoundStillRising", Rounds(kCounts, Repeated({10, 20, 30, 40, 50}, 1)), 16, 16, 16,
     kNotReached, 0.2, "still grew at 16 threads (50.0 GB/s, spread): not reached within the "
     "usable CPUs"},
    // One usable CPU: one thread count, and nothing to saturate.
    {"OneUsableCpu", Rounds({1}, Repeated({20}, 3)), 1, 1, 1, SaturationOutcome::kOneCount, 1,
     "one thread measured (20.0 GB/s, spread): with one usable CPU there is no saturation to "
     "find"},
    // Two CPUs whose rounds disagree on whether two threads add anything:
    // the best over all rounds is still rising, but resamples of the rounds
    // without a fast second thread are flat from one.
    {"ReachedOrNotTheRoundsDisagree",
     Rounds({1, 2}, {{20, 21}, {20, 30}, {20, 21}, {20, 30}, {20, 21}}), 2, 1, 1,
     SaturationOutcome::kDisagree, 20.0 / 30,
     "saturation at 1 thread, or not reached within 2 threads: the rounds disagree (highest "
     "30.0 GB/s, spread)"},
    // The same the other way round: reached over all rounds, not in some resamples.
    {"NotReachedInSomeResamples",
     Rounds({1, 2, 4}, {{10, 20, 30}, {10, 20, 40}, {10, 40, 40}, {10, 20, 30}, {10, 20, 30}}), 2,
     2, 2, SaturationOutcome::kDisagree, 0.25,
     "saturation at 2 threads, or not reached within 4 threads: the rounds disagree (highest "
     "40.0 GB/s, spread)"},
};

void PrintTo(const SaturationCase& c, std::ostream* os) { *os << c.name; }

class Saturates : public ::testing::TestWithParam<SaturationCase> {};

TEST_P(Saturates, AtTheFewestThreadsWithinTheShareOfTheHighest) {
  const SaturationCase& c = GetParam();
  const std::vector<Saturation> found = FindSaturation(c.scaling);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].threads, c.threads);
  EXPECT_EQ(found[0].low, c.low);
  EXPECT_EQ(found[0].high, c.high);
  EXPECT_LE(found[0].low, found[0].high);
  EXPECT_EQ(static_cast<int>(found[0].outcome), static_cast<int>(c.outcome));
  EXPECT_EQ(found[0].reached, c.outcome == kReached);
  EXPECT_NEAR(found[0].one_thread_share, c.one_thread_share, 1e-9);
  EXPECT_EQ(SaturationWords(found[0]), c.words);
}

INSTANTIATE_TEST_SUITE_P(Curves, Saturates, ::testing::ValuesIn(kSaturations),
                         [](const ::testing::TestParamInfo<SaturationCase>& info) {
                           return std::string(info.param.name);
                         });

// Each placement is judged on its own points.
TEST(Saturates, PerPlacement) {
  Scaling s = Rounds({1, 2, 4}, Repeated({10, 20, 20}, 3), "spread");
  const Scaling compact = Rounds({1, 2, 4}, Repeated({10, 15, 20}, 3), "compact");
  s.placements.push_back("compact");
  s.points.insert(s.points.end(), compact.points.begin(), compact.points.end());
  const std::vector<Saturation> found = FindSaturation(s);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].placement, "spread");
  EXPECT_EQ(found[0].threads, 2);
  EXPECT_EQ(found[1].placement, "compact");
  EXPECT_EQ(found[1].threads, 4);
}

// ---- the notes ----

// What the sweep's notes say of the machine while it measured, of threads
// the system moved, and of what the budget left out.
TEST(Notes, SayWhatDisturbedTheSweepAndWhatWasLeftOut) {
  Scaling s = Rounds({1, 2, 4}, Repeated({10, 20, 20}, 2));
  s.counts = {1, 2, 4, 8};
  s.rounds_asked = 5;
  s.budget_seconds = 10;
  s.other_share = 0.3;
  s.points[1].moved = true;
  s.basis = "4 x the largest knee measured here";
  s.total_bytes = 256 * kMiB;
  Machine m;
  m.cpus = 8;
  std::string notes;
  for (const Note& note : ScalingNotes(m, s, JudgeScaling(s))) notes += note.text + "\n";
  for (const char* said :
       {"saturates at 2 threads (2-2) at 20.0 GB/s, spread",
        "busy while measuring: other processes took 30.0 % of the CPU time while bandwidth by "
        "threads was measured",
        "1 point had a thread that ran elsewhere than placed",
        "at least 256 MiB in all (4 x the largest knee measured here)",
        "left out: 2 of 5 rounds fitted the budget of 10 s; spread: not measured at 8 threads"}) {
    EXPECT_NE(notes.find(said), std::string::npos) << said << "\n" << notes;
  }
}

// ---- the chart ----

// A trial of memscale as the runs chart sees it: best and slowest.
Row Trial(int n, double best, double worst, Timed timed) {
  Row r{};
  r.n = n;
  r.gbps_best = best;
  r.best_resolved = true;
  r.gbps_worst = worst;
  r.worst_resolved = true;
  r.timed = timed;
  return r;
}

// Two placements: spread saturates at 4, compact still rises at 16.
Scaling TwoPlacements() {
  Scaling s = Rounds(kCounts, {{10, 20, 40, 40, 40}, {10, 20, 30, 40, 40}, {10, 20, 40, 40, 40}});
  const Scaling compact = Rounds(kCounts, Repeated({10, 15, 20, 30, 45}, 3), "compact");
  s.placements.push_back("compact");
  s.points.insert(s.points.end(), compact.points.begin(), compact.points.end());
  return s;
}

struct ChartCase {
  const char* name;
  Scaling scaling;
  std::vector<Row> rows;
  std::vector<std::string> holds;   // parts of the script
  std::vector<std::string> lacks;
};

const ChartCase kCharts[] = {
    {"EachPlacementItsLinePlateauAndPoint",
     TwoPlacements(),
     {},
     {"$pinned0 << EOD\n1 10.000\n2 20.000\n4 40.000\n8 40.000\n16 40.000\nEOD\n",
      "title 'spread, pinned: best of the rounds'", "title 'spread plateau: 40.0 GB/s'",
      // The point at its bandwidth; its interval over the rounds as a bar
      // below the curve, where it hides no point.
      "$saturation0 << EOD\n4 40.000\nEOD\n", "title 'spread saturates at 4'",
      "$interval0 << EOD\n4 35.200 4 8\nEOD\n", "title 'spread: its 95 % interval, 4-8 threads'",
      "title 'compact, pinned: best of the rounds'",
      // Still rising: its highest is no plateau, and no point is marked.
      "title 'compact highest, still rising: 45.0 GB/s'",
      "title 'compact: saturation not reached within 16 threads'", "set logscale x 2",
      "set xrange [0.800:20.000]"},
     {"$saturation1", "$trials", "set output"}},
    {"TrialsOnThePinnedCurve",
     Rounds(kCounts, Repeated({10, 20, 40, 40, 40}, 2)),
     {Trial(1, 9, 8.5, Timed::kMemory), Trial(2, 18, 17, Timed::kMemory), Trial(3, 50, 49, Timed::kCache)},
     {"$trials << EOD\n1 9.000 8.500 9.000\n2 18.000 17.000 18.000\n3 50.000 49.000 50.000\n",
      "title 'memscale trial N, unpinned: slowest to fastest run'",
      "$memory << EOD\n1 9.000\n2 18.000\nEOD\n", "title 'timed main memory'",
      "title 'timed the cache'"},
     {"'between cache and memory'"}},
    // Trials that outnumber the sweep's threads widen the axis.
    {"TrialsWithoutASweep",
     Scaling(),
     {Trial(1, 9, 8, Timed::kUnknown), Trial(8, 60, 50, Timed::kUnknown)},
     {"plot $trials using", "set xrange [0.800:10.000]", "title 'what it timed is unknown'"},
     {"$pinned"}},
};

void PrintTo(const ChartCase& c, std::ostream* os) { *os << c.name; }

class Chart : public ::testing::TestWithParam<ChartCase> {};

TEST_P(Chart, DrawsEachPlacementAndTheTrials) {
  const ChartCase& c = GetParam();
  for (const bool png : {false, true}) {
    const std::string script =
        ScalingGnuplotScript(c.scaling, FindSaturation(c.scaling), c.rows, png);
    EXPECT_NE(script.find(png ? "set terminal pngcairo" : "set terminal svg"), std::string::npos);
    // The key lies outside the plot, where it covers no line.
    EXPECT_NE(script.find("set key outside below"), std::string::npos) << script;
    for (const std::string& part : c.holds) {
      EXPECT_NE(script.find(part), std::string::npos) << part << "\n" << script;
    }
    for (const std::string& part : c.lacks) {
      EXPECT_EQ(script.find(part), std::string::npos) << part << "\n" << script;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sweeps, Chart, ::testing::ValuesIn(kCharts),
                         [](const ::testing::TestParamInfo<ChartCase>& info) {
                           return std::string(info.param.name);
                         });

// A sweep the notes call busy is titled so.
TEST(Chart, SaysWhenTheSweepWasBusy) {
  const Scaling s = Rounds(kCounts, Repeated({10, 20, 40, 40, 40}, 2));
  const std::string quiet = ScalingGnuplotScript(s, FindSaturation(s), {}, false, false);
  const std::string busy = ScalingGnuplotScript(s, FindSaturation(s), {}, false, true);
  EXPECT_EQ(quiet.find("busy"), std::string::npos) << quiet;
  EXPECT_NE(busy.find("set title 'memscale-report: aggregate bandwidth by threads, pinned (busy "
                      "while measured: the notes say how)'"),
            std::string::npos)
      << busy;
}

// Nothing with a bandwidth: no chart.
TEST(Chart, NothingToDraw) {
  EXPECT_EQ(ScalingGnuplotScript(Scaling(), {}, {}, false), "");
  EXPECT_EQ(ScalingGnuplotScript(Rounds({1}, {{0}}), {}, {}, false), "");
}

// Where the arrays' pages lay: said on a machine of several nodes, or
// wherever a page lay away from its thread; not on one node with none.
TEST(Notes, PagesOffTheirNode) {
  Scaling s = Rounds({1, 2}, Repeated({10, 20}, 1));
  s.pages = {{"spread", {512, 0}}};
  Machine one_node;
  one_node.numa_nodes = {{0, "0-1", 0}};
  Machine two_nodes = one_node;
  two_nodes.numa_nodes.push_back({1, "2-3", 0});
  const auto said = [&s](const Machine& m) {
    std::string all;
    for (const Note& note : ScalingNotes(m, s, JudgeScaling(s))) all += note.text + "\n";
    return all;
  };
  const std::string kNote =
      "pages on another NUMA node than their thread's CPU (a sample of each array, as the system "
      "tells): spread ";
  EXPECT_EQ(said(one_node).find(kNote), std::string::npos) << said(one_node);
  EXPECT_NE(said(two_nodes).find(kNote + "0 of 512\n"), std::string::npos) << said(two_nodes);
  s.pages[0].pages.elsewhere = 40;
  EXPECT_NE(said(one_node).find(kNote + "40 of 512: those threads read memory across the "
                                        "nodes' link"),
            std::string::npos)
      << said(one_node);
  // Not told: nothing said.
  s.pages.clear();
  EXPECT_EQ(said(two_nodes).find("pages on another"), std::string::npos);
}

struct PeakCase {
  const char* name;
  double peak;
  Scaling scaling;
  std::vector<Row> rows;
  const char* note;
};

const PeakCase kPeaks[] = {
    {"None", 0, Rounds(kCounts, Repeated({10, 20, 40, 40, 40}, 1)), {}, ""},
    {"PlateauBelow", 50, Rounds(kCounts, Repeated({10, 20, 40, 40, 40}, 1)), {},
     "stated peak 50.0 GB/s (--peak: the user's figure, not measured): plateau 40.0 GB/s "
     "spread: 80 %"},
    {"StillRisingWithTrials", 100, Rounds(kCounts, Repeated({10, 20, 30, 40, 50}, 1)),
     {Trial(1, 9, 8, Timed::kMemory), Trial(2, 17, 16, Timed::kMemory)},
     "stated peak 100.0 GB/s (--peak: the user's figure, not measured): highest, still rising, "
     "50.0 GB/s spread: 50 %; memscale's highest trial 17.00 GB/s at N = 2: 17 %"},
    // A measurement above the statement contradicts it, and says so first.
    {"MeasuredAbove", 30, Rounds(kCounts, Repeated({10, 20, 40, 40, 40}, 1)), {},
     "stated peak 30.0 GB/s (--peak: the user's figure, not measured), but bandwidth was "
     "measured above it: it is not this machine's limit; plateau 40.0 GB/s spread: 133 %"},
};

void PrintTo(const PeakCase& c, std::ostream* os) { *os << c.name; }

class Peak : public ::testing::TestWithParam<PeakCase> {};

TEST_P(Peak, EachPlateauAsAShareOfAStatedPeak) {
  const PeakCase& c = GetParam();
  EXPECT_EQ(PeakNote(c.peak, FindSaturation(c.scaling), c.rows), c.note);
}

INSTANTIATE_TEST_SUITE_P(Stated, Peak, ::testing::ValuesIn(kPeaks),
                         [](const ::testing::TestParamInfo<PeakCase>& info) {
                           return std::string(info.param.name);
                         });

// ---- one real sweep, short and small ----

// The CPUs this process may use, as the sweep would place threads on them.
std::vector<int> Usable() {
  std::vector<int> cpus = UsableCpus();
  EXPECT_FALSE(cpus.empty());
  return cpus;
}

TEST(Sweep, EveryThreadRunsWherePlaced) {
  const std::vector<int> usable = Usable();
  const int most = std::min<int>(2, static_cast<int>(usable.size()));
  Scaling s;
  std::string error;
  ASSERT_TRUE(MeasureScaling({{"spread", usable}}, Range(1, most), 4 * kMiB, 0, 5.0, kNever, &s, &error))
      << error;
  EXPECT_TRUE(s.pinned);
  EXPECT_GE(s.rounds, 1);
  EXPECT_EQ(s.placements, std::vector<std::string>{"spread"});
  ASSERT_FALSE(s.points.empty());
  for (const ScalingPoint& p : s.points) {
    EXPECT_GT(p.gbps, 0);
    ASSERT_EQ(static_cast<int>(p.cpus.size()), p.threads);
    ASSERT_EQ(p.ran_on.size(), 2 * p.cpus.size());
    for (size_t k = 0; k < p.cpus.size(); ++k) {
      EXPECT_EQ(p.cpus[k], usable[k]);
      EXPECT_EQ(p.ran_on[2 * k], p.cpus[k]) << "thread " << k << " at the start";
      EXPECT_EQ(p.ran_on[2 * k + 1], p.cpus[k]) << "thread " << k << " at the end";
    }
    EXPECT_FALSE(p.moved);
  }
  // Every count in every complete round, and the rounds shuffled alike.
  EXPECT_EQ(static_cast<int>(s.points.size()) % most, 0);
  // Where the system tells where pages lie, each was asked about; on a
  // machine of one node none lies elsewhere.
  for (const PlacementPages& p : s.pages) {
    EXPECT_EQ(p.placement, "spread");
    EXPECT_GT(p.pages.sampled, 0);
    std::string nodes;
    if (std::getline(std::ifstream("/sys/devices/system/node/online"), nodes) && nodes == "0") {
      EXPECT_EQ(p.pages.elsewhere, 0);
    }
  }
}

// Two threads on two CPUs run on both, two pinned to one share it; each
// placement keeps its own points. (Which moves more is a figure, shown by
// scaling_bench: a test of speed fails whenever a neighbour takes a CPU.)
TEST(Sweep, EachPlacementRunsOnItsOwnCpus) {
  const std::vector<int> usable = Usable();
  if (usable.size() < 2) GTEST_SKIP() << "one usable CPU";
  Scaling s;
  std::string error;
  ASSERT_TRUE(MeasureScaling({{"two", {usable[0], usable[1]}}, {"one", {usable[0], usable[0]}}},
                             {2}, 4 * kMiB, 0, 2.0, kNever, &s, &error))
      << error;
  EXPECT_EQ(s.placements, (std::vector<std::string>{"two", "one"}));
  for (const ScalingPoint& p : s.points) {
    const std::vector<int> placed = p.placement == "two" ? std::vector<int>{usable[0], usable[1]}
                                                         : std::vector<int>{usable[0], usable[0]};
    EXPECT_EQ(p.cpus, placed) << p.placement;
    EXPECT_EQ(p.ran_on, (std::vector<int>{placed[0], placed[0], placed[1], placed[1]}))
        << p.placement;
  }
  EXPECT_EQ(BestByThreads(s, "two").count(2), 1u);
  EXPECT_EQ(BestByThreads(s, "one").count(2), 1u);
}

// With one usable CPU only one thread is measured.
TEST(Sweep, OneUsableCpuGivesOneThread) {
  const std::vector<CpuPlace> places = PlacesOf(Desktop(), {3});
  EXPECT_EQ(ScalingCounts(places), std::vector<int>{1});
  EXPECT_EQ(PlacementOrder(places, Placement::kSpread), std::vector<int>{3});
}


// ---- rules that hold whatever the machine ----

// The table shows each count's best round, not the last or the first.
TEST(Rules, TheTableShowsTheBestRound) {
  const Scaling s = Rounds({1, 2}, {{10, 20}, {12, 18}});
  std::ostringstream table;
  WriteScalingTable(table, s, {}, Detail::kFull, 0);
  EXPECT_NE(table.str().find("\n      1 spread        12.00        12.00  "), std::string::npos)
      << table.str();
  EXPECT_NE(table.str().find("\n      2 spread        20.00        10.00  "), std::string::npos)
      << table.str();
}

// memscale's trials are held against the first placement's curve (spread),
// at its best round: a trial at 6 GB/s against spread's best 12 is 0.50 x,
// not 0.60 x of its last round's 10, nor 0.25 x of compact's 24.
TEST(Rules, TrialsAreHeldAgainstTheFirstPlacementsBestRound) {
  Scaling s = Rounds({1, 2}, {{12, 20}, {10, 20}}, "spread");
  const Scaling compact = Rounds({1, 2}, {{24, 30}, {24, 30}}, "compact");
  s.placements.push_back("compact");
  s.points.insert(s.points.end(), compact.points.begin(), compact.points.end());
  Machine m;
  m.cpus = 16;
  Measured measured;
  measured.scaling = s;
  const std::vector<Row> rows = {Trial(1, 6, 5, Timed::kMemory)};
  std::string all;
  for (const std::string& note : NotesOf(m, measured, "test", rows, Detail::kFull)) {
    all += note + "\n";
  }
  EXPECT_NE(all.find("memscale's unpinned trials against it at the same threads (spread): "
                     "N = 1 0.50 x"),
            std::string::npos)
      << all;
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

// Asked to stop before its first round, a sweep measures nothing, in no
// placement.
TEST(Rules, StoppedBeforeTheFirstRoundMeasuresNothing) {
  const std::vector<int> usable = Usable();
  Scaling s;
  std::string error;
  ASSERT_TRUE(MeasureScaling({{"spread", {usable[0]}}, {"compact", {usable[0]}}}, {1}, 1 * kMiB, 0,
                             5.0, [] { return true; }, &s, &error))
      << error;
  EXPECT_TRUE(s.points.empty());
  EXPECT_EQ(s.rounds, 0);
}

// Where one placement makes fewer rounds than the other, the fewer are the
// sweep's, and the notes say what was left out.
TEST(Rules, ThePlacementWithFewerRoundsSetsTheCount) {
  const std::vector<int> usable = Usable();
  // Two counts a round: the first placement makes its 5 rounds (10 points),
  // the second one round and one point of its second.
  int asked = 0;
  const auto stop = [&asked] { return ++asked > 13; };
  Scaling s;
  std::string error;
  ASSERT_TRUE(MeasureScaling({{"spread", {usable[0], usable[0]}}, {"compact", {usable[0], usable[0]}}},
                             {1, 2}, 1 * kMiB, 0, 30.0, stop, &s, &error))
      << error;
  ASSERT_EQ(s.rounds_asked, 5);
  EXPECT_EQ(s.rounds, 1);
  Machine m;
  m.cpus = 2;
  std::string notes;
  for (const Note& note : ScalingNotes(m, s, JudgeScaling(s))) notes += note.text + "\n";
  EXPECT_NE(notes.find("left out: 1 of 5 rounds fitted the budget"), std::string::npos) << notes;
}

}  // namespace
