// The 4 x rule: where nothing was measured, a trial's arrays against the
// reported last-level cache in all say what it timed.
#include <gtest/gtest.h>

#include <string>

#include "core/memscale.h"
#include "judge/judge.h"
#include "judge/rules.h"

namespace {

constexpr long long kMiB = 1LL << 20;
// One worker's array, as memscale makes it: 40 MiB.
constexpr long long kArray = static_cast<long long>(ELEMENT_COUNT) * sizeof(int32_t);

struct FitCase {
  const char* name;
  int n;
  long long cache_bytes;
  Fit fit;
};

const FitCase kFitCases[] = {
    {"FitsExactly", 2, 2 * kArray, Fit::kFits},
    {"OneByteMoreThanTheCache", 2, 2 * kArray - 1, Fit::kMostlyCached},
    {"JustBelowFourTimes", 1, kArray / kMemoryFactor + 1, Fit::kMostlyCached},
    {"FourTimesTheCache", 1, kArray / kMemoryFactor, Fit::kMemory},
    {"EightWorkersPastASmallCache", 8, 8 * kMiB, Fit::kMemory},
    {"EightWorkersInAHugeCache", 8, 1024 * kMiB, Fit::kFits},
    {"UnknownCache", 1, 0, Fit::kUnknown},
};

void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }

class ReportedFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(ReportedFit, TimesMemoryFromFourTimesTheCache) {
  const FitCase& c = GetParam();
  EXPECT_EQ(FitOf(c.n, c.cache_bytes), c.fit);
}

INSTANTIATE_TEST_SUITE_P(Arrays, ReportedFit, ::testing::ValuesIn(kFitCases),
                         [](const ::testing::TestParamInfo<FitCase>& info) {
                           return std::string(info.param.name);
                         });

// The verdict of each trial follows its fit, with the reason naming the basis.
TEST(ReportedVerdicts, FollowTheFitAndSayTheBasis) {
  Machine machine;
  machine.cpus = 8;
  machine.caches = {{3, "Unified", 24 * kMiB, 8}};
  std::vector<Row> rows;
  for (int n = 1; n <= 3; ++n) {
    Row r{};
    r.n = n;
    rows.push_back(r);
  }
  const std::vector<Verdict> verdicts = JudgeTrials(machine, Hierarchy{}, rows);
  ASSERT_EQ(verdicts.size(), 3u);
  // 40 MiB past 24 MiB, within 96 MiB; 80 MiB also; 120 MiB past 96 MiB.
  EXPECT_EQ(verdicts[0].timed, Timed::kBetween);
  EXPECT_EQ(verdicts[1].timed, Timed::kBetween);
  EXPECT_EQ(verdicts[2].timed, Timed::kMemory);
  for (const Verdict& v : verdicts) EXPECT_EQ(v.why, VerdictWhy::kReportedCache);
}

}  // namespace
