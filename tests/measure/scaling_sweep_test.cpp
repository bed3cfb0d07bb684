// One real short thread sweep, pinned, and how it stops when asked.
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
#include "measure/pool.h"
#include "measure/scaling.h"
#include "output/output.h"
#include "report_notes.h"
#include "scaling_parts.h"

namespace {

using namespace scaling_parts;

// ---- one real sweep, short and small ----

TEST(Sweep, EveryThreadRunsWherePlaced) {
  const std::vector<int> usable = Usable();
  const int most = std::min<int>(2, static_cast<int>(usable.size()));
  Scaling s;
  std::string error;
  // Short repetitions: what is checked is where each thread ran.
  SweepAsks asks;
  asks.repetition_bytes = 8 * kMiB;
  ASSERT_TRUE(MeasureScaling({{"spread", usable}}, Range(1, most), 4 * kMiB, 0, 5.0, kNever,
                             nullptr, &s, &error, asks))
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
    EXPECT_EQ(p.probe_gbps, 0) << "no probe asked for";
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
                             {2}, 4 * kMiB, 0, 2.0, kNever, nullptr, &s, &error))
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

// Given a probe, the sweep runs it just before each round, and every point
// of the round carries what it found: the judge tells a round made while
// something outside used the memory by it.
TEST(Sweep, EachRoundIsProbedBeforeItsPoints) {
  const std::vector<int> usable = Usable();
  const int most = std::min<int>(2, static_cast<int>(usable.size()));
  Probe probe;
  std::string error;
  ASSERT_TRUE(OpenProbe(8 * kMiB, &probe, &error)) << error;
  Scaling s;
  ASSERT_TRUE(MeasureScaling({{"spread", usable}}, Range(1, most), 1 * kMiB, 0, 2.0, kNever, &probe,
                             &s, &error))
      << error;
  CloseProbe(&probe);
  ASSERT_FALSE(s.points.empty());
  std::map<int, double> by_round;
  for (const ScalingPoint& p : s.points) {
    EXPECT_GT(p.probe_gbps, 0) << "round " << p.round;
    const auto at = by_round.emplace(p.round, p.probe_gbps);
    EXPECT_EQ(at.first->second, p.probe_gbps) << "one probe per round, round " << p.round;
  }
  EXPECT_GE(by_round.size(), static_cast<size_t>(s.rounds));
}

// With one usable CPU only one thread is measured.
// The memory level on both page sizes, on the first placement's pool:
// interleaved rounds at one thread and at all, the huge-page arrays
// advised, and what the system granted told for both (Linux) or the
// large-page arrays' own allocation said (Windows).
TEST(Sweep, BothPageSizesInInterleavedRounds) {
  const std::vector<int> usable = Usable();
  const int most = std::min<int>(2, static_cast<int>(usable.size()));
  Scaling s;
  PageSizes sizes;
  sizes.system_page_bytes = 4096;
  std::string error;
  SweepAsks asks;
  asks.page_sizes = &sizes;
  // Short repetitions: what is checked is the rounds' order and what the
  // system granted, not a figure.
  asks.repetition_bytes = 16 * kMiB;
  ASSERT_TRUE(MeasureScaling({{"spread", usable}}, Range(1, most), 8 * kMiB, 0, 5.0, kNever,
                             nullptr, &s, &error, asks))
      << error;
  ASSERT_GE(sizes.points.size(), 2u);
  // Where the advised arrays got no 2 MiB pages (THP never, or Windows
  // without the privilege), one round shows it.
  const bool granted = sizes.points[1].granted_bytes < 0 ||
                       sizes.points[1].granted_bytes >= sizes.points[1].bytes / 2;
  ASSERT_EQ(sizes.points.size(),
            static_cast<size_t>((granted ? kPageSizeRounds : 1) * 2 * (most == 1 ? 1 : 2)));
  std::map<std::pair<int, int>, int> seen;  // (round, threads) -> page sizes measured
  for (size_t i = 0; i < sizes.points.size(); ++i) {
    const PageSizePoint& p = sizes.points[i];
    EXPECT_GT(p.gbps, 0);
    EXPECT_TRUE(p.page_bytes == 4096 || p.page_bytes == kHugePageBytes) << p.page_bytes;
    EXPECT_TRUE(p.threads == 1 || p.threads == most);
    EXPECT_GE(p.bytes, 8 * kMiB * p.threads);
    EXPECT_LE(p.granted_bytes, p.bytes);
    ++seen[{p.round, p.threads}];
    // In each round and thread count the page sizes take turns, which
    // goes first alternating from round to round.
    if (i % 2 == 0) {
      EXPECT_EQ(p.page_bytes == kHugePageBytes, p.round % 2 == 1) << "round " << p.round;
    }
  }
  for (const auto& [at, count] : seen) EXPECT_EQ(count, 2) << "round " << at.first;
  // Granted or not, the system tells why not where it did not.
  const PageSizePoint& huge = sizes.points[1];
  if (huge.granted_bytes >= 0 && huge.granted_bytes < huge.bytes / 2) {
    EXPECT_TRUE(sizes.why_not_huge.any());
  }
  EXPECT_GT(sizes.seconds, 0);
  // The sweep itself is as without them.
  for (const ScalingPoint& p : s.points) EXPECT_GT(p.gbps, 0);
}

// How many rounds compare the page sizes, by what the system granted the
// advised arrays (of 1 GiB here).
struct PageRoundsCase {
  const char* name;
  long long granted;  // -1: not told
  int rounds;
};
const PageRoundsCase kPageRoundsCases[] = {
    {"AllGranted", 1024 * kMiB, kPageSizeRounds},
    {"HalfGranted", 512 * kMiB, kPageSizeRounds},
    {"LessThanHalf", 510 * kMiB, 1},
    {"NoneGranted", 0, 1},
    {"NotTold", -1, kPageSizeRounds},
};

TEST(PageSizeRounds, OneWhereNothingWasGranted) {
  for (const PageRoundsCase& c : kPageRoundsCases) {
    EXPECT_EQ(PageSizeRounds(c.granted, 1024 * kMiB), c.rounds) << c.name;
  }
}

TEST(Sweep, OneUsableCpuGivesOneThread) {
  const std::vector<CpuPlace> places = PlacesOf(Desktop(), {3});
  EXPECT_EQ(ScalingCounts(places), std::vector<int>{1});
  EXPECT_EQ(PlacementOrder(places, Placement::kSpread), std::vector<int>{3});
}


// ---- rules that hold whatever the machine ----

// Asked to stop before its first round, a sweep measures nothing, in no
// placement.
TEST(Rules, StoppedBeforeTheFirstRoundMeasuresNothing) {
  const std::vector<int> usable = Usable();
  Scaling s;
  std::string error;
  ASSERT_TRUE(MeasureScaling({{"spread", {usable[0]}}, {"compact", {usable[0]}}}, {1}, 1 * kMiB, 0,
                             5.0, [] { return true; }, nullptr, &s, &error))
      << error;
  EXPECT_TRUE(s.points.empty());
  EXPECT_EQ(s.rounds, 0);
}

// Where one placement makes fewer rounds than the other, the fewer are the
// sweep's, and the notes say what was left out. The stop ends the rounds
// here, never the budget: a budget of an hour outlasts the slowest build
// on the busiest machine (ThreadSanitizer's, beside other tests).
constexpr double kNoBudgetEnds = 3600;
TEST(Rules, ThePlacementWithFewerRoundsSetsTheCount) {
  const std::vector<int> usable = Usable();
  // Two counts a round: the first placement makes its 5 rounds (10 points),
  // the second one round and one point of its second.
  int asked = 0;
  const auto stop = [&asked] { return ++asked > 13; };
  Scaling s;
  std::string error;
  ASSERT_TRUE(MeasureScaling({{"spread", {usable[0], usable[0]}}, {"compact", {usable[0], usable[0]}}},
                             {1, 2}, 1 * kMiB, 0, kNoBudgetEnds, stop, nullptr, &s, &error))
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
