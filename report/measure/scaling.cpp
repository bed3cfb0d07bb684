// The thread-count sweep: how aggregate bandwidth grows with the threads
// at the memory level, with memscale's own pass. For each placement one
// pool of threads is started (pool.cpp) and measures every count in
// rounds; where asked, the first placement's pool then measures the memory
// level on both page sizes (page_sizes.cpp).
#include <algorithm>
#include <random>

#include "measure/measure.h"
#include "measure/pool.h"
#include "measure/scaling.h"
#include "measure/system.h"

namespace {

// The shuffles' fixed seed: the same order of counts on every run.
constexpr unsigned kShuffleSeed = 20261214;

}  // namespace

double ScalingBudgetSeconds(int usable_cpus) {
  // 10 s on two CPUs, 30 s on 192.
  constexpr double kLeast = 10, kMost = 30;
  return BudgetForCpus(usable_cpus, kLeast, kMost);
}

bool MeasureScaling(const std::vector<PlacedOrder>& orders, const std::vector<int>& counts,
                    long long thread_bytes, long long total_bytes, double budget_seconds,
                    const std::function<bool()>& stop, Probe* probe, Scaling* scaling,
                    std::string* error, const SweepAsks& asks) {
  PageSizes* page_sizes = asks.page_sizes;
  const long long repetition_bytes = asks.repetition_bytes;
  *scaling = Scaling();
  scaling->counts = counts;
  scaling->rounds_asked = kScalingRounds;
  scaling->budget_seconds = budget_seconds;
  scaling->total_bytes = total_bytes;
  if (counts.empty() || orders.empty()) return true;
  double began = 0;
  if (!PoolClock(&began, error)) return false;
  const double deadline = began + budget_seconds;
  // The rounds of every placement, each placement with its own pool.
  std::vector<int> complete(orders.size(), 0);
  for (size_t o = 0; o < orders.size(); ++o) {
    const PlacedOrder& order = orders[o];
    scaling->placements.push_back(order.placement);
    const int most = std::min(*std::max_element(counts.begin(), counts.end()),
                              static_cast<int>(order.cpus.size()));
    std::vector<PoolWorker> pool;
    if (!StartPool(std::vector<int>(order.cpus.begin(), order.cpus.begin() + most), thread_bytes,
                   total_bytes, &pool, error)) {
      return false;
    }
    bool arrays = true, pages_told = true;
    PlacementPages pages{order.placement, {}};
    for (const PoolWorker& w : pool) {
      arrays = arrays && w.array != nullptr;
      scaling->pinned = scaling->pinned && w.pinned;
      // Where its pages lie, asked here while the workers wait: the
      // system's NUMA library is not safe to start from many threads.
      PageCount counted;
      if (w.array != nullptr && pages_told &&
          CountPagesOffNode(w.array, w.count * sizeof(int32_t), w.cpu, &counted)) {
        pages.pages.sampled += counted.sampled;
        pages.pages.elsewhere += counted.elsewhere;
      } else {
        pages_told = false;
      }
    }
    if (pages_told && !pool.empty()) scaling->pages.push_back(pages);
    if (!arrays) {
      EndPool(&pool, error);
      *error = "a measuring thread got no array";
      return false;
    }
    // Each placement may take its share of the budget and what the ones
    // before left of theirs.
    const double until = began + budget_seconds * (o + 1) / orders.size();
    std::mt19937 shuffle(kShuffleSeed);
    // The first placement decides: past the rounds asked, more while its
    // answer is open.
    RoundsController rounds;
    rounds.asked = kScalingRounds;
    rounds.most = kMostScalingRounds;
    rounds.deciding = o == 0 && asks.open != nullptr;
    rounds.deadline = std::min(until, deadline);
    const std::function<bool()> open = [&] { return asks.open(*scaling); };
    for (;;) {
      double round_began = 0;
      if (!PoolClock(&round_began, error)) return false;
      if (!NextRound(&rounds, round_began, open)) break;
      const int round = rounds.made;
      std::vector<int> shuffled;
      for (int t : counts) {
        if (t <= most) shuffled.push_back(t);
      }
      std::shuffle(shuffled.begin(), shuffled.end(), shuffle);
      // The probe while the pool waits: the memory as the round finds it.
      const double probe_gbps = probe != nullptr ? RunProbe(probe) : 0;
      // The first round is always made whole, whatever the pool's arrays
      // took to prepare: without it there is no curve.
      bool stopped = false;
      for (int t : shuffled) {
        if (stop()) {
          stopped = true;
          break;
        }
        ScalingPoint point;
        point.placement = order.placement;
        point.round = round;
        point.probe_gbps = probe_gbps;
        if (!MeasurePoint(&pool, t, thread_bytes, total_bytes, repetition_bytes, false, &point, error)) {
          return false;
        }
        scaling->points.push_back(point);
      }
      if (stopped) break;
      double round_ended = 0;
      if (!PoolClock(&round_ended, error)) return false;
      RoundMade(&rounds, round_began, round_ended);
    }
    if (rounds.deciding) {
      RoundsDone(&rounds, open);
      scaling->ended = rounds.ended;
      scaling->rounds_to_decide = rounds.past_asked;
    }
    complete[o] = rounds.made;
    // The first placement's pool, the sweep's spread, measures the page sizes.
    if (page_sizes != nullptr && o == 0 &&
        !MeasurePageSizes(&pool, thread_bytes, total_bytes, repetition_bytes, stop, page_sizes,
                          error)) {
      return false;
    }
    // The pool's events stay made until the program ends: the layer closes
    // no handles, and a sweep makes at most one pool per placement.
    if (!EndPool(&pool, error)) return false;
  }
  scaling->rounds = *std::min_element(complete.begin(), complete.end());
  double ended = 0;
  if (!PoolClock(&ended, error)) return false;
  // The sweep's own time: the page sizes tell theirs.
  scaling->seconds = ended - began - (page_sizes != nullptr ? page_sizes->seconds : 0);
  return true;
}
