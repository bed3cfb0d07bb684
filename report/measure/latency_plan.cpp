// The latency measurement's plan: the sizes at rest, the CPUs of the chase
// and of its load, the chains and the load's levels, and the budget.
#include <algorithm>
#include <cmath>

#include "machine/placement.h"
#include "measure/latency.h"

namespace {

// The first size: within any L1 data cache of the last two decades.
constexpr long long kFirstRestBytes = 16LL << 10;
// Each size about sqrt(2) times the one before: two points per doubling.
constexpr double kRestStep = 1.4142135623730951;
// Where no cache size is measured or told: a last-level cache larger than
// most one socket has.
constexpr long long kUnknownCacheBytes = 64LL << 20;
// The load's shares of time paused between blocks, heaviest first: pauses
// of 0, 1/4, 1/2, 1, 2, 4, 8 and 16 blocks' time, then idle. Nine levels, so
// that the curve shows where latency starts to climb.
const double kThrottles[] = {0, 0.2, 1.0 / 3, 0.5, 2.0 / 3, 0.8, 8.0 / 9, 16.0 / 17, 1};

}  // namespace

double LatencyBudgetSeconds(int usable_cpus) {
  // 9 s on two CPUs, so that --latency's whole run with the pass version's
  // race and the program's start stays within 10 s; 30 s on 192: the load
  // threads' arrays are made in parallel, so only the first touch of their
  // pages grows with the CPUs.
  constexpr double kLeast = 9, kMost = 30;
  return BudgetForCpus(usable_cpus, kLeast, kMost);
}

LatencyPlan PlanLatency(const std::vector<CpuPlace>& places, long long knee_bytes,
                        long long cache_bytes) {
  LatencyPlan plan;
  long long past = 0;
  if (knee_bytes <= 0 && cache_bytes <= 0) {
    past = kUnknownCacheBytes;
    plan.basis = WorkingSetBasis::kNothingTold;
  } else if (knee_bytes >= cache_bytes) {
    past = knee_bytes;
    plan.basis = cache_bytes > 0 ? WorkingSetBasis::kKneeAboveReported : WorkingSetBasis::kKnee;
  } else {
    past = cache_bytes;
    plan.basis = knee_bytes > 0 ? WorkingSetBasis::kReportedAboveKnee : WorkingSetBasis::kReported;
  }
  plan.basis_bytes = past;
  const long long largest = kPastCache * past;
  for (double size = kFirstRestBytes;; size *= kRestStep) {
    const long long lines = static_cast<long long>(std::llround(size)) /
                            static_cast<long long>(kChaseLineBytes);
    const long long bytes = lines * static_cast<long long>(kChaseLineBytes);
    if (plan.sizes.empty() || bytes > plan.sizes.back()) plan.sizes.push_back(bytes);
    if (bytes >= largest) break;
  }
  const std::vector<int> spread = PlacementOrder(places, Placement::kSpread);
  if (!spread.empty()) {
    plan.chase_cpu = spread[0];
    const auto at = std::find_if(places.begin(), places.end(),
                                 [&](const CpuPlace& p) { return p.cpu == plan.chase_cpu; });
    for (size_t i = 1; i < spread.size(); ++i) {
      const auto other = std::find_if(places.begin(), places.end(),
                                      [&](const CpuPlace& p) { return p.cpu == spread[i]; });
      // The chase's SMT sibling stays idle: a load there would share the
      // chase's own core, not only its memory.
      if (at != places.end() && other != places.end() && other->package == at->package &&
          other->core == at->core) {
        continue;
      }
      plan.load_cpus.push_back(spread[i]);
    }
  }
  for (int k = 1; k <= kMostChains; k *= 2) plan.chains.push_back(k);
  plan.throttles.assign(std::begin(kThrottles), std::end(kThrottles));
  plan.budget_seconds = LatencyBudgetSeconds(static_cast<int>(places.size()));
  return plan;
}
