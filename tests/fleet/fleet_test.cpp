// The fleet: machines grouped by what should make them alike, the one
// clearly below its twins named, and the likely cause from what its system
// tells differently from its group's majority.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "fleet/fleet.h"

namespace {

// A twin of a 192-CPU server: 24 slots of DDR5-4800, 32 GiB each.
FleetMachine Twin(int k, double gbps) {
  FleetMachine m;
  m.file = "cn-" + std::to_string(k) + ".json";
  m.host = "cn-" + std::to_string(k);
  m.signature = "AMD EPYC 9654, 2 x 48 x 2, 2 NUMA nodes, 24 memory slots";
  m.figure_gbps = gbps;
  m.source = FleetSource::kPlateau;
  m.context.slots_populated = 24;
  m.context.slots = 24;
  m.context.modules = "DDR5-4800, 32 GiB";
  m.context.channels_uneven = 0;
  m.context.below_rated = 0;
  m.context.memory_bytes = 768LL << 30;
  m.context.thp = "madvise";
  m.context.kernel = "Linux 6.1.0-13-amd64";
  m.context.governor = "performance";
  return m;
}

// n twins about 360 GB/s, within +-0.5 %.
std::vector<FleetMachine> Twins(int n) {
  std::vector<FleetMachine> fleet;
  for (int k = 0; k < n; ++k) fleet.push_back(Twin(k, 360 * (1 + 0.005 * ((k % 5) - 2) / 2)));
  return fleet;
}

struct FleetCase {
  const char* name;
  std::vector<FleetMachine> machines;
  size_t groups;
  std::vector<std::string> outliers;  // hosts named below their group
  std::string cause;                  // in the first outlier's cause words
};

std::vector<FleetMachine> With(std::vector<FleetMachine> fleet, size_t at,
                               void (*change)(FleetMachine*)) {
  change(&fleet[at]);
  return fleet;
}

const FleetCase kFleets[] = {
    {"sixty_four_twins_one_missing_two_dimms",
     With(Twins(64), 17,
          [](FleetMachine* m) {
            m->figure_gbps = 300;
            m->context.slots_populated = 22;
            m->context.memory_bytes = 704LL << 30;
          }),
     1,
     {"cn-17"},
     "22 of 24 slots populated (group: 24 of 24 slots populated); 704 GiB memory (group: 768 GiB "
     "memory)"},
    {"one_node_with_slower_dimms",
     With(Twins(8), 3,
          [](FleetMachine* m) {
            m->figure_gbps = 330;
            m->context.modules = "DDR5-4400, 32 GiB";
          }),
     1,
     {"cn-3"},
     "DDR5-4400, 32 GiB (group: DDR5-4800, 32 GiB)"},
    // A device the firmware lists below its rated speed.
    {"a_node_with_a_slow_device",
     With(Twins(8), 4,
          [](FleetMachine* m) {
            m->figure_gbps = 320;
            m->context.below_rated = 1;
          }),
     1,
     {"cn-4"},
     "1 device below its rated speed (group: 0 devices below their rated speed)"},
    {"a_node_that_was_busy",
     With(Twins(8), 5,
          [](FleetMachine* m) {
            m->figure_gbps = 250;
            m->busy = true;
          }),
     1,
     {"cn-5"},
     "busy while measured (group: quiet)"},
    {"nothing_differs",
     With(Twins(8), 2, [](FleetMachine* m) { m->figure_gbps = 300; }),
     1,
     {"cn-2"},
     "no difference in what the system tells: measure again, or check the hardware"},
    {"another_kernel_and_thp",
     With(Twins(8), 6,
          [](FleetMachine* m) {
            m->figure_gbps = 320;
            m->context.kernel = "Linux 6.8.0-1-amd64";
            m->context.thp = "never";
          }),
     1,
     {"cn-6"},
     "transparent huge pages never (group: transparent huge pages madvise); Linux 6.8.0-1-amd64 "
     "(group: Linux 6.1.0-13-amd64)"},
    // Within the floor of 5 %: twins' sweeps differ that much.
    {"a_small_difference_is_alike",
     With(Twins(8), 1, [](FleetMachine* m) { m->figure_gbps = 345; }), 1, {}, ""},
    // Two models: each compared with its own kind, never across.
    {"a_mixed_fleet_of_two_models",
     [] {
       std::vector<FleetMachine> fleet = Twins(5);
       for (int k = 0; k < 5; ++k) {
         FleetMachine m = Twin(10 + k, 180 + k * 0.2);
         m.signature = "Intel Xeon 8480, 2 x 56 x 2, 2 NUMA nodes, 16 memory slots";
         fleet.push_back(m);
       }
       return fleet;
     }(),
     2,
     {},
     ""},
    // One machine, or two: nothing to tell which lies low.
    {"a_group_of_one", {Twin(0, 100)}, 1, {}, ""},
    {"a_group_of_two", {Twin(0, 100), Twin(1, 50)}, 1, {}, ""},
};

TEST(Fleet, NamesTheMachineBelowItsTwinsWithItsLikelyCause) {
  for (const FleetCase& c : kFleets) {
    const Fleet fleet = JudgeFleet(c.machines);
    ASSERT_EQ(fleet.groups.size(), c.groups) << c.name;
    std::vector<std::string> outliers;
    std::string cause;
    for (const FleetGroup& g : fleet.groups) {
      for (const FleetMember& m : g.members) {
        if (!m.outlier) continue;
        outliers.push_back(c.machines[m.machine].host);
        if (cause.empty()) cause = FleetCauseWords(c.machines, m);
      }
    }
    EXPECT_EQ(outliers, c.outliers) << c.name;
    EXPECT_EQ(cause, c.cause) << c.name;
  }
}

// The group's figures: the median and the median absolute deviation, each
// member's share of it; a group too small to judge says so.
TEST(Fleet, GroupFiguresAreRobust) {
  std::vector<FleetMachine> fleet = {Twin(0, 100), Twin(1, 102), Twin(2, 98), Twin(3, 10)};
  const Fleet judged = JudgeFleet(fleet);
  ASSERT_EQ(judged.groups.size(), 1u);
  const FleetGroup& g = judged.groups[0];
  EXPECT_DOUBLE_EQ(g.median_gbps, 99);
  EXPECT_DOUBLE_EQ(g.spread_gbps, 2);
  EXPECT_TRUE(g.judged);
  EXPECT_NEAR(g.members[3].share, 10.0 / 99, 1e-12);
  EXPECT_TRUE(g.members[3].outlier);
  EXPECT_FALSE(JudgeFleet({Twin(0, 1), Twin(1, 100)}).groups[0].judged);
}

// A file without a bandwidth is in no group, and said apart.
TEST(Fleet, AMachineWithoutAFigureIsInNoGroup) {
  std::vector<FleetMachine> fleet = Twins(3);
  FleetMachine none = Twin(9, 0);
  none.source = FleetSource::kNone;
  fleet.insert(fleet.begin() + 1, none);
  const Fleet judged = JudgeFleet(fleet);
  EXPECT_EQ(judged.no_figure, std::vector<size_t>{1});
  EXPECT_EQ(judged.groups[0].members.size(), 3u);
}

// What a saved result gives the fleet: the group's key leaves out what a
// fault can change, which is compared as a cause instead.
TEST(Fleet, SummaryGroupsByTheBoardAndComparesTheModules) {
  Machine m;
  m.cpu_model = "AMD EPYC 9654";
  m.cpus = 384;
  m.sockets = 2;
  m.cores_per_socket = 96;
  m.threads_per_core = 2;
  m.memory_devices_read = true;
  for (int k = 0; k < 4; ++k) m.memory_devices.push_back({"A" + std::to_string(k), "DDR5", 4800, 4800, k == 3 ? 0 : 32LL << 30});
  m.memory_bytes = 96LL << 30;
  m.thp = "madvise";
  const FleetMachine f = SummarizeForFleet("a.json", m, Measured(), {});
  EXPECT_EQ(f.signature, "AMD EPYC 9654, 2 x 96 x 2, 4 memory slots");
  EXPECT_EQ(FleetContextWords(f, FleetDifference::kPopulated), "3 of 4 slots populated");
  EXPECT_EQ(f.context.modules, "DDR5-4800, 32 GiB");
  EXPECT_EQ(FleetContextWords(f, FleetDifference::kMemory), "96 GiB memory");
  EXPECT_EQ(FleetContextWords(f, FleetDifference::kThp), "transparent huge pages madvise");
  EXPECT_EQ(f.source, FleetSource::kNone);
}

// A trial beyond reach (eight workers 80 x faster than one) is no figure
// for the fleet, as it is none for the headline.
TEST(Fleet, TheFigureLeavesOutATrialBeyondReach) {
  const std::vector<::Run> runs(
      3, ::Run{"t", 1, {100, 110, 120, 130, 140, 150, 160, 10}, RunEnd::kComplete, 0, {},
               Failure::kNone, ""});
  const FleetMachine f = SummarizeForFleet("a.json", Machine(), Measured(), runs);
  EXPECT_EQ(f.source, FleetSource::kTrials);
  EXPECT_NEAR(f.figure_gbps, TrialGBps(7, 160), 0.01);
}

// Machines that differ only in how their files spell the same fields are
// one group: the identity's fields decide, not the text they make.
TEST(Fleet, GroupsByTheIdentitysFieldsNotTheirText) {
  const std::string model = "AMD EPYC 9654 96-Core Processor";
  Machine base;
  base.cpu_model = model;
  base.cpus = 384;
  base.sockets = 2;
  base.cores_per_socket = 96;
  base.threads_per_core = 2;
  base.cpu_family = 25;
  base.cpu_model_number = 17;
  base.cpu_stepping = 1;
  Measured measured;
  measured.scaling.placements = {"spread"};
  measured.scaling.counts = {1, 2};
  // A model name past the field limit, and the same cut at it, as a saved
  // file may hold it.
  const std::string long_model = model + std::string(60, 'x');
  struct Variant {
    const char* name;
    std::string cpu_model;
    bool alike;
  };
  const Variant kVariants[] = {
      {"the same", model, true},
      {"two blanks", "AMD EPYC 9654  96-Core Processor", true},
      {"blanks at the ends", "  AMD EPYC 9654 96-Core Processor\t", true},
      {"another model", "AMD EPYC 9554 64-Core Processor", false},
  };
  for (const Variant& v : kVariants) {
    std::vector<FleetMachine> fleet;
    for (int k = 0; k < 3; ++k) {
      Machine m = base;
      if (k == 2) m.cpu_model = v.cpu_model;
      Measured each = measured;
      each.scaling.points = {{1, "spread", 0, 40, {}, {}, false}, {2, "spread", 0, 80.0 + k, {}, {}, false}};
      fleet.push_back(SummarizeForFleet("m" + std::to_string(k), m, each, {}));
    }
    EXPECT_EQ(JudgeFleet(fleet).groups.size(), v.alike ? 1u : 2u) << v.name;
  }
  std::vector<FleetMachine> cut;
  for (const std::string& told : {long_model, long_model.substr(0, kFleetModelLimit)}) {
    Machine m = base;
    m.cpu_model = told;
    Measured each = measured;
    each.scaling.points = {{1, "spread", 0, 40, {}, {}, false}, {2, "spread", 0, 80, {}, {}, false}};
    cut.push_back(SummarizeForFleet("cut", m, each, {}));
  }
  EXPECT_EQ(JudgeFleet(cut).groups.size(), 1u);
  // Fields the signature leaves unsaid still part machines: the CPUs online.
  std::vector<FleetMachine> online = cut;
  online[1].identity.cpus = 192;
  EXPECT_EQ(JudgeFleet(online).groups.size(), 2u);
  // And so does the signature a saved fleet keeps: read back, they stay
  // apart (found by fleet_fuzz, where read back they had joined).
  std::vector<FleetMachine> summed = cut;
  Machine fewer = base;
  fewer.cpus = 192;
  Measured each = measured;
  each.scaling.points = {{1, "spread", 0, 40, {}, {}, false}, {2, "spread", 0, 80, {}, {}, false}};
  summed[1] = SummarizeForFleet("fewer", fewer, each, {});
  std::ostringstream saved;
  WriteFleetJson(saved, summed, JudgeFleet(summed), {});
  std::vector<FleetMachine> back;
  std::vector<FleetSkipped> skipped;
  std::string error;
  ASSERT_TRUE(ReadFleetJson(saved.str(), &back, &skipped, &error)) << error;
  EXPECT_EQ(JudgeFleet(back).groups.size(), 2u);
  // A machine read back from a saved fleet is known by its signature: it
  // joins the twin it was saved beside.
  std::vector<FleetMachine> read_back = cut;
  read_back[1].identity = FleetIdentity();
  EXPECT_EQ(JudgeFleet(read_back).groups.size(), 1u);
}

// The chart: names from the files reach gnuplot only as quoted data, so a
// name cannot end its field, its line or its block, and the script's own
// lines hold none of it. The machine below its group is named; a fleet
// without a figure has no chart.
TEST(FleetChart, NamesReachTheScriptOnlyAsQuotedData) {
  struct Name {
    const char* host;
    const char* in_data;  // how the name stands in its data line
  };
  const Name kNames[] = {
      {"cn\"; system \"touch PWNED\"; \"", "\"cn\\042; system \\042touch PWNED\\042; \\042\""},
      {"cn\nEOD\nplot '<touch PWNED'", "\"cn\\\\x0aEOD\\\\x0aplot '<touch PWNED'\""},
      {"cn\\", "\"cn\\\\\""},
      // A direction mark would show "cn-7" as "7-nc" on the chart.
      {"\xe2\x80\xae" "cn-7", "\"\\\\u202ecn-7\""},
  };
  for (const Name& name : kNames) {
    std::vector<FleetMachine> fleet = Twins(8);
    fleet[3].host = name.host;
    fleet[3].figure_gbps = 200;
    fleet[5].signature = std::string("odd board \"; ") + name.host;
    const Fleet judged = JudgeFleet(fleet);
    const std::string script = FleetGnuplotScript(fleet, judged, false);
    EXPECT_NE(script.find(name.in_data), std::string::npos) << name.host << "\n" << script;
    // Outside the data blocks, no line holds a name.
    bool in_block = false;
    size_t begin = 0;
    while (begin < script.size()) {
      const size_t end = script.find('\n', begin);
      const std::string line = script.substr(begin, end - begin);
      begin = end == std::string::npos ? script.size() : end + 1;
      if (line.find("<< EOD") != std::string::npos) in_block = true;
      if (in_block) {
        if (line == "EOD") in_block = false;
        continue;
      }
      EXPECT_EQ(line.find("PWNED"), std::string::npos) << line;
      EXPECT_EQ(line.find("odd board"), std::string::npos) << line;
    }
    EXPECT_FALSE(in_block) << "a name ended a block early:\n" << script;
  }
  std::vector<FleetMachine> none = {Twin(0, 0)};
  none[0].source = FleetSource::kNone;
  EXPECT_EQ(FleetGnuplotScript(none, JudgeFleet(none), true), "");
}

}  // namespace

// A saved fleet read back holds each machine's context as data, and is
// judged again to the same outliers and causes.
TEST(SavedFleet, ReadsBackTheContextAsData) {
  std::vector<FleetMachine> fleet = Twins(8);
  fleet[4].figure_gbps = 300;
  fleet[4].context.slots_populated = 20;
  fleet[4].context.governor = "powersave";
  fleet[5].context.channels_uneven = 1;
  fleet[6].context = FleetContext();  // told nothing
  const Fleet judged = JudgeFleet(fleet);
  std::ostringstream saved;
  WriteFleetJson(saved, fleet, judged, {});
  std::vector<FleetMachine> back;
  std::vector<FleetSkipped> skipped;
  std::string error;
  ASSERT_TRUE(ReadFleetJson(saved.str(), &back, &skipped, &error)) << error;
  ASSERT_EQ(back.size(), fleet.size());
  for (size_t i = 0; i < fleet.size(); ++i) {
    const FleetContext& a = fleet[i].context;
    const FleetContext& b = back[i].context;
    EXPECT_EQ(std::tie(a.slots_populated, a.slots, a.modules, a.channels_uneven, a.below_rated,
                       a.memory_bytes, a.thp, a.kernel, a.governor),
              std::tie(b.slots_populated, b.slots, b.modules, b.channels_uneven, b.below_rated,
                       b.memory_bytes, b.thp, b.kernel, b.governor))
        << i;
  }
  const Fleet again = JudgeFleet(back);
  ASSERT_EQ(again.groups.size(), 1u);
  EXPECT_EQ(FleetCauseWords(back, again.groups[0].members[4]),
            "20 of 24 slots populated (group: 24 of 24 slots populated); governor powersave "
            "(group: governor performance)");
}

// A fleet with many machines below their group names the first few in
// its answer and counts the rest: the answer stays one line.
TEST(FleetAnswer, NamesAFewBelowTheirGroupAndCountsTheRest) {
  struct Case {
    int slow;
    const char* more;  // how the answer ends
  };
  const Case kCases[] = {{1, ""}, {3, ""}, {20, "; and 17 more, each listed with its cause"}};
  for (const Case& c : kCases) {
    std::vector<FleetMachine> fleet = Twins(200);
    for (int k = 0; k < c.slow; ++k) fleet[static_cast<size_t>(k) * 7].figure_gbps = 250;
    const std::vector<std::string> answer = FleetAnswer(fleet, JudgeFleet(fleet));
    ASSERT_FALSE(answer.empty());
    const std::string& line = answer.front();
    EXPECT_EQ(line.rfind("answer: " + std::to_string(c.slow) + (c.slow == 1 ? " machine" : " machines"), 0), 0u)
        << line;
    size_t named = 0;
    for (size_t at = line.find("of its group's median"); at != std::string::npos;
         at = line.find("of its group's median", at + 1)) {
      ++named;
    }
    EXPECT_EQ(named, std::min<size_t>(static_cast<size_t>(c.slow), 3)) << line;
    const std::string more = c.more;
    if (more.empty()) {
      EXPECT_EQ(line.find("more, each listed"), std::string::npos) << line;
    } else {
      EXPECT_EQ(line.substr(line.size() - more.size()), more) << line;
    }
  }
}

// A saved fleet that is not whole, or holds a context out of its bounds,
// is refused with the field named.
TEST(SavedFleet, RefusesAFaultyContext) {
  std::ostringstream saved;
  const std::vector<FleetMachine> fleet = Twins(3);
  WriteFleetJson(saved, fleet, JudgeFleet(fleet), {});
  const std::string good = saved.str();
  struct Fault {
    const char* name;
    const char* from;
    std::string to;
    const char* said;
  };
  const Fault kFaults[] = {
      {"version_one_held_words", "\"format_version\": 2", "\"format_version\": 1",
       "read its folder again with --fleet"},
      {"more_populated_than_slots", "\"slots_populated\": 24", "\"slots_populated\": 25",
       "machines[0].slots_populated: 25 is out of range 0..24"},
      {"slow_node_past_the_nodes", "\"slow_nodes\": []", "\"slow_nodes\": [1024]",
       "machines[0].slow_nodes[0]: 1024 is out of range 0..1023"},
      {"kernel_too_long", "\"kernel\": \"", "\"kernel\": \"" + std::string(5000, 'k'),
       "machines[0].kernel: not text of at most 4096 bytes"},
      {"busy_in_words", "\"busy\": false", "\"busy\": \"no\"", "machines[0].busy: not true or false"},
      {"slots_in_words", "\"slots\": 24", "\"slots\": \"24 slots\"", "machines[0].slots"},
      {"negative_memory", "\"memory_bytes\": 824633720832", "\"memory_bytes\": -1",
       "machines[0].memory_bytes"},
      {"thp_missing", "\"thp\": \"madvise\",", "", "machines[0].thp: missing"},
      {"uneven_in_words", "\"channels_uneven\": false", "\"channels_uneven\": \"no\"",
       "machines[0].channels_uneven: not true, false or null"},
  };
  for (const Fault& f : kFaults) {
    std::string bad = good;
    const size_t at = bad.find(f.from);
    ASSERT_NE(at, std::string::npos) << f.name;
    bad.replace(at, strlen(f.from), f.to);
    std::vector<FleetMachine> back;
    std::vector<FleetSkipped> skipped;
    std::string error;
    EXPECT_FALSE(ReadFleetJson(bad, &back, &skipped, &error)) << f.name;
    EXPECT_NE(error.find(f.said), std::string::npos) << f.name << ": " << error;
    EXPECT_TRUE(back.empty()) << f.name;
  }
}
