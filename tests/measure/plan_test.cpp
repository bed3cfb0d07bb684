// The thread sweep's plan: its least working set is 4 x the larger of the
// measured knee and the reported cache, named by what it came from; the
// memory all its arrays need at once; and placements that take the same
// CPUs measured once.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "measure/measure.h"
#include "measure/scaling.h"

namespace {

constexpr long long kMiB = 1LL << 20;

// n CPUs of one package, node and core each: spread and compact agree.
std::vector<CpuPlace> OneCorePerCpu(int n) {
  std::vector<CpuPlace> places;
  for (int cpu = 0; cpu < n; ++cpu) places.push_back({cpu, 0, cpu, 0});
  return places;
}

struct PlanCase {
  const char* name;
  long long knee_bytes;
  long long cache_bytes;
  long long total_bytes;
  WorkingSetBasis basis;
};

const PlanCase kPlanCases[] = {
    {"KneeAlone", 24 * kMiB, 0, 96 * kMiB, WorkingSetBasis::kKnee},
    {"KneeAboveTheReportedCache", 24 * kMiB, 16 * kMiB, 96 * kMiB,
     WorkingSetBasis::kKneeAboveReported},
    // A knee equal to the cache: the measurement is named.
    {"KneeEqualToTheCache", 16 * kMiB, 16 * kMiB, 64 * kMiB, WorkingSetBasis::kKneeAboveReported},
    // A hypervisor's large cache is the larger bound: it costs time only.
    {"ReportedAboveTheKnee", 24 * kMiB, 512 * kMiB, 2048 * kMiB,
     WorkingSetBasis::kReportedAboveKnee},
    {"ReportedAlone", 0, 32 * kMiB, 128 * kMiB, WorkingSetBasis::kReported},
    {"NeitherKnown", 0, 0, 0, WorkingSetBasis::kNothingTold},
};

void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.name; }

class SweepPlan : public ::testing::TestWithParam<PlanCase> {};

TEST_P(SweepPlan, ReachesFourTimesTheLargerBound) {
  const PlanCase& c = GetParam();
  const ScalingPlan plan = PlanScaling(OneCorePerCpu(4), 4, c.knee_bytes, c.cache_bytes);
  EXPECT_EQ(plan.total_bytes, c.total_bytes);
  EXPECT_EQ(plan.basis, c.basis);
  // Every thread of the most threads has its own array, at least memscale's.
  long long needed = 0;
  for (int k = 1; k <= plan.counts.back(); ++k) {
    needed += std::max(kScalingThreadBytes, (c.total_bytes + k - 1) / k);
  }
  EXPECT_EQ(plan.needed_bytes, needed);
}

INSTANTIATE_TEST_SUITE_P(Bounds, SweepPlan, ::testing::ValuesIn(kPlanCases),
                         [](const ::testing::TestParamInfo<PlanCase>& info) {
                           return std::string(info.param.name);
                         });

// Spread and compact in the same order are one placement; two packages
// make them differ.
TEST(SweepPlacements, TheSameOrderIsMeasuredOnce) {
  EXPECT_EQ(PlanScaling(OneCorePerCpu(4), 4, 0, 0).orders.size(), 1u);
  const std::vector<CpuPlace> two_packages = {{0, 0, 0, 0}, {1, 0, 1, 0}, {2, 1, 0, 1},
                                              {3, 1, 1, 1}};
  EXPECT_EQ(PlanScaling(two_packages, 4, 0, 0).orders.size(), 2u);
}

// The budget grows with the usable CPUs, not with the places told.
TEST(SweepBudget, IsTheUsableCpus) {
  EXPECT_EQ(PlanScaling(OneCorePerCpu(2), 192, 0, 0).budget_seconds, ScalingBudgetSeconds(192));
  EXPECT_LT(PlanScaling(OneCorePerCpu(2), 2, 0, 0).budget_seconds, ScalingBudgetSeconds(192));
}

}  // namespace
