// What the system tells the sweep of its memory, from its files' text, and
// one real short sweep with memscale's own pass (under Wine, on Windows'
// threads).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/memscale.h"
#include "judge/judge.h"
#include "judge/rules.h"
#include "measure/measure.h"
#include "measure/system.h"

namespace {

constexpr long long kMiB = 1 << 20;

// ---- what the system tells of its memory ----

struct ParseCase {
  const char* name;
  std::string text;
  long long mem_available;  // ParseMemAvailable
  std::string cgroup_path;  // ParseCgroupPath
  long long cgroup_bytes;   // ParseCgroupBytes
};

const ParseCase kParseCases[] = {
    {"Usual", "MemTotal:       24576000 kB\nMemFree:  1000 kB\nMemAvailable:   20000000 kB\n",
     20000000LL * 1024, "", -1},
    {"NoMemAvailable", "MemTotal: 1000 kB\nXMemAvailable: 5 kB\n", 0, "", -1},
    {"UnifiedCgroup", "0::/user.slice/user-1000.slice/session-2.scope\n", 0,
     "/user.slice/user-1000.slice/session-2.scope", -1},
    {"MixedCgroupLines", "12:memory:/old\n0::/\n", 0, "/", -1},
    {"MemoryMax", "536870912\n", 0, "", 536870912},
    {"NoLimit", "max\n", 0, "", -1},
    {"Garbage", "12ab\n", 0, "", -1},
    {"Empty", "", 0, "", -1},
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class SystemText : public ::testing::TestWithParam<ParseCase> {};

TEST_P(SystemText, ReadsOnlyWhatItSays) {
  const ParseCase& c = GetParam();
  EXPECT_EQ(ParseMemAvailable(c.text), c.mem_available);
  EXPECT_EQ(ParseCgroupPath(c.text), c.cgroup_path);
  EXPECT_EQ(ParseCgroupBytes(c.text), c.cgroup_bytes);
}

INSTANTIATE_TEST_SUITE_P(Files, SystemText, ::testing::ValuesIn(kParseCases),
                         [](const ::testing::TestParamInfo<ParseCase>& info) {
                           return std::string(info.param.name);
                         });

// ---- one real sweep, short and small ----

// A point measured again keeps the faster of its two figures and says so;
// a point the budget leaves no time for, and an index past the curve, are
// left as they were.
TEST(Sweep, MeasuresAgainWithinTheBudget) {
  Hierarchy h;
  h.seconds = 1;
  h.points = {{1, 2 * kMiB, 1e-3, false},  // would take an hour at what it claims
              {1, 4 * kMiB, 1.0, false},   // slowed: any machine moves more
              {2, 4 * kMiB, 1e6, false}};  // faster than any machine
  std::string error;
  ASSERT_TRUE(MeasureAgain({0, 1, 2, 7}, 8.0, &h, &error)) << error;
  EXPECT_FALSE(h.points[0].remeasured);
  EXPECT_EQ(h.points[0].gbps, 1e-3);
  // Measured again, the faster of its two figures kept: the new one on any
  // machine but one as slow as the figure claims (a loaded one under
  // ThreadSanitizer has been).
  EXPECT_TRUE(h.points[1].remeasured);
  EXPECT_GE(h.points[1].gbps, 1.0);
  EXPECT_TRUE(h.points[2].remeasured);
  EXPECT_EQ(h.points[2].gbps, 1e6);  // the old one
  EXPECT_GT(h.seconds, 1);
}

TEST(Sweep, MeasuresWithTheBenchmarksOwnPass) {
  constexpr long long kLargest = 6 * kMiB;
  Hierarchy h;
  std::string error;
  const HierarchyDone done = [](const std::vector<CurvePoint>& points, int threads) {
    return MemoryLevelConfirmed(points, threads, 2);
  };
  ASSERT_TRUE(MeasureHierarchy(2, 1.0, kLargest, done, &h, &error)) << error;
  ASSERT_FALSE(h.points.empty());
  EXPECT_GT(h.seconds, 0);
  EXPECT_EQ(h.limit_bytes, kLargest);
  std::vector<int> counts;
  for (size_t i = 0; i < h.points.size(); ++i) {
    const CurvePoint& p = h.points[i];
    EXPECT_TRUE(p.threads == 1 || p.threads == 2);
    EXPECT_GT(p.gbps, 0);
    EXPECT_LE(p.bytes, kLargest);
    EXPECT_EQ(p.bytes % (64 * p.threads), 0);
    EXPECT_FALSE(p.discarded) << "the system paged during a 6 MiB point";
    if (i > 0 && h.points[i - 1].threads == p.threads) {
      EXPECT_GT(p.bytes, h.points[i - 1].bytes);  // sizes grow within a sweep
    } else {
      counts.push_back(p.threads);
    }
  }
  EXPECT_EQ(counts, (std::vector<int>{1, 2}));
  // The stop rule: a sweep ends at the first point that confirms its
  // memory level, never after it.
  for (int t : counts) {
    std::vector<CurvePoint> prefix;
    for (const CurvePoint& p : h.points) {
      if (p.threads != t) continue;
      EXPECT_FALSE(FindLevels(prefix, t, CoverBytes(t, 2)).confirmed && !prefix.empty());
      prefix.push_back(p);
    }
  }
}

}  // namespace
