// The thread sweep in words and as a chart: its notes, its table, its
// gnuplot script and a stated peak.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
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
  s.basis = WorkingSetBasis::kKnee;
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

// What ended the rounds made to decide the first placement's saturation
// point, said after it; an answer still open names what would decide it.
struct DecidedCase {
  const char* name;
  RoundsEnded ended;
  int more;
  const char* said;  // "" for nothing said
};
const DecidedCase kDecided[] = {
    {"NoneNeeded", RoundsEnded::kAsked, 0, ""},
    {"ClearAfterMore", RoundsEnded::kClear, 3, "; clear after 3 rounds more than the 5 asked"},
    {"OpenAtTheBudget", RoundsEnded::kBudget, 2,
     "; still open after 7 rounds: the budget of 10 s ended them; more rounds, 1.0 s each, would "
     "decide it"},
    {"OpenAtTheMost", RoundsEnded::kMostRounds, 10,
     "; still open after 15 rounds, the most a sweep makes: the saturation point lies within"},
};

TEST(Notes, SayWhatEndedTheRoundsMadeToDecide) {
  for (const DecidedCase& c : kDecided) {
    Scaling s = Rounds({1, 2, 4}, Repeated({10, 20, 20}, 2));
    s.rounds_asked = 5;
    s.rounds_to_decide = c.more;
    s.ended = c.ended;
    s.budget_seconds = 10;
    s.seconds = 5 + c.more;
    Machine m;
    m.cpus = 4;
    const std::vector<Note> notes = ScalingNotes(m, s, JudgeScaling(s));
    ASSERT_FALSE(notes.empty()) << c.name;
    const std::string& first = notes.front().text;
    if (*c.said == '\0') {
      EXPECT_EQ(first.find("; clear after"), std::string::npos) << c.name << ": " << first;
      EXPECT_EQ(first.find("; still open"), std::string::npos) << c.name << ": " << first;
    } else {
      EXPECT_NE(first.find(c.said), std::string::npos) << c.name << ": " << first;
    }
  }
}

// ---- the chart ----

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
  std::vector<MarkedTrial> rows;
  std::vector<std::string> holds;   // parts of the script
  std::vector<std::string> lacks;
};

const ChartCase kCharts[] = {
    {"EachPlacementItsLinePlateauAndPoint",
     TwoPlacements(),
     {},
     {"$pinned0 << EOD\n1 10.000\n2 20.000\n4 40.000\n8 40.000\n16 40.000\nEOD\n",
      "title 'spread, pinned: best of the rounds'", "title 'spread plateau of every round: 40.0 GB/s'",
      // The point at its bandwidth; its interval over the rounds as a bar
      // below the curve, where it hides no point.
      "$saturation0 << EOD\n4 40.000\nEOD\n", "title 'spread saturates at 4'",
      "$interval0 << EOD\n4 35.200 4 8\nEOD\n", "title 'spread: its 95 % interval, 4-8 threads'",
      "title 'compact, pinned: best of the rounds'",
      // Still rising: its highest is no plateau, and no point is marked.
      "title 'compact highest of every round, still rising: 45.0 GB/s'",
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
        ScalingGnuplotScript(c.scaling, JudgeScaling(c.scaling), RowsOf(c.rows), VerdictsOf(c.rows), png);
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
  const std::string quiet = ScalingGnuplotScript(s, JudgeScaling(s), {}, {}, false, false);
  const std::string busy = ScalingGnuplotScript(s, JudgeScaling(s), {}, {}, false, true);
  EXPECT_EQ(quiet.find("busy"), std::string::npos) << quiet;
  EXPECT_NE(busy.find("set title 'memscale-report: aggregate bandwidth by threads, pinned (busy "
                      "while measured: the notes say how)'"),
            std::string::npos)
      << busy;
}

// Nothing with a bandwidth: no chart.
TEST(Chart, NothingToDraw) {
  EXPECT_EQ(ScalingGnuplotScript(Scaling(), JudgeScaling(Scaling()), {}, {}, false), "");
  EXPECT_EQ(ScalingGnuplotScript(Rounds({1}, {{0}}), JudgeScaling(Rounds({1}, {{0}})), {}, {}, false), "");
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
  std::vector<MarkedTrial> rows;
  const char* note;
};

const PeakCase kPeaks[] = {
    // No peak stated, and no devices read: the plateau says how to give one.
    {"None", 0, Rounds(kCounts, Repeated({10, 20, 40, 40, 40}, 1)), {},
     "the memory's peak is not known: the firmware's table of memory devices (SMBIOS) could not "
     "be read (on Linux only root reads /sys/firmware/dmi/tables/DMI); --peak GBPS gives it"},
    // Still rising: no plateau to hold against a peak, and nothing said.
    {"NoneAndNoPlateau", 0, Rounds(kCounts, Repeated({10, 20, 30, 40, 50}, 1)), {}, ""},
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
  EXPECT_EQ(PeakNote(CheckPeak(c.peak, DevicesPeak(), FindSaturation(c.scaling), RowsOf(c.rows))), c.note);
}

INSTANTIATE_TEST_SUITE_P(Stated, Peak, ::testing::ValuesIn(kPeaks),
                         [](const ::testing::TestParamInfo<PeakCase>& info) {
                           return std::string(info.param.name);
                         });

// The table shows each count's best round, not the last or the first.
TEST(Rules, TheTableShowsTheBestRoundAndTheMedian) {
  const Scaling s = Rounds({1, 2}, {{10, 20}, {12, 18}, {11, 16}});
  std::ostringstream table;
  WriteScalingTable(table, s, JudgeScaling(s), {}, Detail::kFull, 0);
  // threads, placement, the best round, the median of the rounds, per thread.
  EXPECT_NE(table.str().find("\n      1 spread        12.00     11.00        12.00  "),
            std::string::npos)
      << table.str();
  EXPECT_NE(table.str().find("\n      2 spread        20.00     18.00        10.00  "),
            std::string::npos)
      << table.str();
}

}  // namespace
