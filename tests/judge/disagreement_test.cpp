// The 2 x rule: when the last-level cache the system reports is not one the
// runs could use, by the knees of the confirmed memory levels measured.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "judge/judge.h"
#include "judge/rules.h"

namespace {

constexpr long long kMiB = 1LL << 20;

struct Knee {
  long long bytes;
  bool confirmed;
};

struct DisagreementCase {
  const char* name;
  long long reported_bytes;  // one L3 shared by both CPUs; 0: none told
  std::vector<Knee> knees;   // one curve per entry, 1, 2, ... threads
  bool disagrees;
  long long knee_bytes;      // the knee the rule used
};

const DisagreementCase kDisagreementCases[] = {
    {"Agrees", 32 * kMiB, {{24 * kMiB, true}}, false, 24 * kMiB},
    // Exactly 2 x either way still agrees; past it, it does not.
    {"TwiceTheKneeAgrees", 48 * kMiB, {{24 * kMiB, true}}, false, 24 * kMiB},
    {"HalfTheKneeAgrees", 12 * kMiB, {{24 * kMiB, true}}, false, 24 * kMiB},
    {"HypervisorsLargeCache", 512 * kMiB, {{24 * kMiB, true}}, true, 24 * kMiB},
    {"ReportedFarBelowTheKnee", 4 * kMiB, {{24 * kMiB, true}}, true, 24 * kMiB},
    // The largest knee of the thread counts is the one held against it.
    {"LargestKneeCounts", 96 * kMiB, {{24 * kMiB, true}, {48 * kMiB, true}}, false, 48 * kMiB},
    // A knee whose memory level is not confirmed may be a cache's own.
    {"UnconfirmedKneeIsLeftOut", 512 * kMiB, {{24 * kMiB, false}}, false, 0},
    {"NoKnee", 512 * kMiB, {{0, true}}, false, 0},
    {"NothingReported", 0, {{24 * kMiB, true}}, false, 24 * kMiB},
};

void PrintTo(const DisagreementCase& c, std::ostream* os) { *os << c.name; }

class ReportedCache : public ::testing::TestWithParam<DisagreementCase> {};

TEST_P(ReportedCache, DisagreesPastTwiceTheKneeEitherWay) {
  const DisagreementCase& c = GetParam();
  Machine machine;
  machine.cpus = 2;
  if (c.reported_bytes > 0) machine.caches = {{3, "Unified", c.reported_bytes, 2}};
  std::vector<Levels> levels;
  for (size_t i = 0; i < c.knees.size(); ++i) {
    Levels l;
    l.threads = static_cast<int>(i) + 1;
    l.knee_bytes = c.knees[i].bytes;
    l.confirmed = c.knees[i].confirmed;
    levels.push_back(l);
  }
  const CacheDisagreement d = JudgeReportedCache(machine, levels);
  EXPECT_EQ(d.disagrees, c.disagrees);
  EXPECT_EQ(d.reported_bytes, c.reported_bytes);
  if (c.reported_bytes > 0) {
    EXPECT_EQ(d.knee_bytes, c.knee_bytes);
  }
}

INSTANTIATE_TEST_SUITE_P(Caches, ReportedCache, ::testing::ValuesIn(kDisagreementCases),
                         [](const ::testing::TestParamInfo<DisagreementCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
