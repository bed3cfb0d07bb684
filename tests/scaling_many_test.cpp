// The thread-count sweep with more threads than one wait can take, on a
// machine the layer's double (scaling_double.cpp) makes 256 CPUs large.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "judge/judge.h"
#include "machine/machine.h"
#include "measure/measure.h"

namespace {

constexpr long long kMiB = 1 << 20;
// A sweep no interrupt ends.
const std::function<bool()> kNever = [] { return false; };
constexpr int kThreads = 100;
// How many times one thread's rate each usable CPU may seem to move: a
// slow spell of the one-thread point stays within it, a timed interval
// that missed the passes does not.
constexpr double kRoom = 10;

// 100 threads placed on CPUs 0-99: each is released, runs its passes and
// reports where it ran, and the interval holds only the passes: were the
// end read before the last thread ended, 100 threads time-sharing this
// machine's CPUs would seem to move hundreds of times what one thread
// does. The bound leaves room for a neighbour that slowed the one thread.
TEST(ManyThreads, AreReleasedTogetherAndAllTimed) {
  const size_t usable = UsableCpus().size();
  ASSERT_GT(usable, 0u);
  std::vector<int> cpus;
  for (int k = 0; k < kThreads; ++k) cpus.push_back(k);
  Scaling s;
  std::string error;
  ASSERT_TRUE(MeasureScaling({{"spread", cpus}}, {1, kThreads}, 1 * kMiB, 0, 4.0, kNever, &s, &error))
      << error;
  const std::map<int, double> best = BestByThreads(s, "spread");
  ASSERT_EQ(best.count(kThreads), 1u);
  for (const ScalingPoint& p : s.points) {
    if (p.threads != kThreads) continue;
    EXPECT_EQ(p.cpus, cpus);
    ASSERT_EQ(p.ran_on.size(), 2u * kThreads);
    for (int k = 0; k < kThreads; ++k) {
      EXPECT_EQ(p.ran_on[2 * k], k);
      EXPECT_EQ(p.ran_on[2 * k + 1], k);
    }
    EXPECT_FALSE(p.moved);
  }
  EXPECT_LT(best.at(kThreads), best.at(1) * kRoom * usable);
}

}  // namespace
