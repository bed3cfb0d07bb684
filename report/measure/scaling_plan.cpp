// The thread-count sweep's plan, before anything runs: the placements'
// orders, the thread counts, the least working set of a point and what it
// was taken from, the memory all the arrays need at once, and the budget.
#include <algorithm>

#include "measure/measure.h"
#include "measure/scaling.h"
#include "machine/placement.h"

ScalingPlan PlanScaling(const std::vector<CpuPlace>& places, int usable_cpus,
                        long long knee_bytes, long long cache_bytes) {
  ScalingPlan plan;
  plan.orders = {
      {PlacementName(Placement::kSpread), PlacementOrder(places, Placement::kSpread)},
      {PlacementName(Placement::kCompact), PlacementOrder(places, Placement::kCompact)}};
  // The same CPUs in the same order: measured once.
  if (plan.orders[0].cpus == plan.orders[1].cpus) plan.orders.pop_back();
  plan.counts = ScalingCounts(places);
  if (knee_bytes > 0 && knee_bytes >= cache_bytes) {
    plan.total_bytes = kPastCache * knee_bytes;
    plan.basis = cache_bytes > 0 ? WorkingSetBasis::kKneeAboveReported : WorkingSetBasis::kKnee;
  } else if (cache_bytes > 0) {
    plan.total_bytes = kPastCache * cache_bytes;
    plan.basis = knee_bytes > 0 ? WorkingSetBasis::kReportedAboveKnee : WorkingSetBasis::kReported;
  }
  // Every array of the pool at once: thread k of the most has its own.
  const int most = plan.counts.empty() ? 0 : plan.counts.back();
  for (int k = 1; k <= most; ++k) {
    plan.needed_bytes += std::max(kScalingThreadBytes, (plan.total_bytes + k - 1) / k);
  }
  plan.budget_seconds = ScalingBudgetSeconds(usable_cpus);
  return plan;
}
