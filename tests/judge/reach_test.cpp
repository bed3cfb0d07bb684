// The headline past eight workers, and the figures no memory gives.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "core/memscale.h"
#include "judge/judge.h"
#include "judge/rules.h"
#include "output/output.h"
#include "saved/saved.h"
#include "text/text.h"
#include "report_notes.h"
#include "report_parts.h"

namespace {

// ---- the headline past eight workers ----

// Where memscale's trials still grew at N = 8, the saturation point the
// pinned sweep measured stands in for "the limit lies beyond eight workers".
TEST(Headline, NamesThePinnedSaturationWhereTheTrialsStillGrew) {
  const std::vector<Row> rows = Summarize({Times({100, 100, 100, 100, 100, 100, 100, 100})});
  Machine m;
  m.cpus = 32;
  Measured measured;
  EXPECT_NE(HeadlineOf(m, measured, rows).find("the limit lies beyond eight workers"),
            std::string::npos);
  Scaling& s = measured.scaling;
  s.placements = {"spread"};
  s.counts = {1, 2, 4, 8, 16, 32};
  const double gbps[] = {10, 20, 40, 80, 150, 152};
  for (int round = 0; round < 5; ++round) {
    for (size_t k = 0; k < s.counts.size(); ++k) {
      s.points.push_back({s.counts[k], "spread", round, gbps[k], {}, {}, false});
    }
  }
  const std::string headline = HeadlineOf(m, measured, rows);
  EXPECT_NE(headline.find("still grew through N = 8"), std::string::npos) << headline;
  EXPECT_NE(headline.find("measured here with threads pinned: saturates at 16 threads (16-16) "
                          "at 152.0 GB/s, spread"),
            std::string::npos)
      << headline;
  EXPECT_EQ(headline.find("the limit lies beyond"), std::string::npos) << headline;
}

// ---- figures no memory gives ----

struct ReachCase {
  const char* name;
  std::vector<Millis> times;  // one run
  bool measured;              // judged with the Intel guest's curve
  std::vector<Reach> reach;   // by N
  const char* headline_has;   // the headline rests on the rest
};

constexpr Reach kOk = Reach::kPlausible;
constexpr Reach kFast = Reach::kAboveMeasured;
constexpr Reach kSpeedup = Reach::kAboveSpeedup;

const ReachCase kReachCases[] = {
    {"QuietRun", kGuestTimes, true, {kOk, kOk, kOk, kOk, kOk, kOk, kOk, kOk},
     "stops growing at N = 2"},
    // memscale's last line cut after two of its three digits.
    {"LastFigureCutShort", {161, 160, 600, 800, 1000, 1200, 1400, 16}, true,
     {kOk, kOk, kOk, kOk, kOk, kOk, kOk, kFast}, "stops growing at N = 2"},
    {"SpeedupWithoutACurve", {98, 1}, false, {kOk, kSpeedup}, "stops growing at N = 1"},
    {"SpeedupOfNoise", {100, 90}, false, {kOk, kOk}, ""},
    // 20 ms against 5: the clock's step alone could make that.
    {"SpeedupWithinTheClocksStep", {20, 5}, false, {kOk, kOk}, ""},
    // One worker's figure beyond reach: no speedup is judged against it.
    {"OneWorkerBeyondReach", {1, 160, 600}, true, {kFast, kOk, kOk}, "stops growing at N = 2"},
    {"NoFigureIsNoVerdict", {98, 0}, false, {kOk, kOk}, ""},
};

void PrintTo(const ReachCase& c, std::ostream* os) { *os << c.name; }

class Reaches : public ::testing::TestWithParam<ReachCase> {};

TEST_P(Reaches, NamesFiguresNoMemoryGivesAndLeavesThemOutOfTheHeadline) {
  const ReachCase& c = GetParam();
  Machine m = WithCaches(2, {{3, "Unified", 480LL << 20, 2}});
  Measured measured;
  if (c.measured) measured.hierarchy = IntelGuest();
  std::vector<Row> rows = Summarize({Times(c.times)});
  JudgeRowsIn(m, measured.hierarchy, &rows);
  ASSERT_EQ(rows.size(), c.reach.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(static_cast<int>(rows[i].reach), static_cast<int>(c.reach[i])) << "N = " << i + 1;
  }
  const std::string headline = HeadlineOf(m, measured, rows);
  EXPECT_NE(headline.find(c.headline_has), std::string::npos) << headline;
  const std::vector<std::string> notes =
      NotesOf(m, measured, Provenance(), rows, Detail::kFull);
  bool named = false;
  for (const std::string& note : notes) named |= note.rfind("beyond reach of any memory", 0) == 0;
  const bool beyond = std::any_of(rows.begin(), rows.end(),
                                  [](const Row& r) { return r.reach != Reach::kPlausible; });
  EXPECT_EQ(named, beyond);
  for (const Row& r : rows) {
    if (r.reach == Reach::kPlausible) continue;
    char figure[32];
    snprintf(figure, sizeof figure, "%.2f GB/s", r.gbps_best);
    EXPECT_EQ(headline.find(figure), std::string::npos) << headline;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Reaches, ::testing::ValuesIn(kReachCases),
                         [](const ::testing::TestParamInfo<ReachCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
