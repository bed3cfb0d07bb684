// Where aggregate bandwidth stops growing with the threads, per placement,
// from the rounds of the thread-count sweep that were not disturbed, with
// an interval from a bootstrap over those rounds.
#include <algorithm>
#include <map>
#include <limits>
#include <random>

#include "judge/judge.h"
#include "judge/rules.h"

namespace {

// Resamples of the rounds for the interval, and its fixed seed: the same
// interval for the same points on every run.
constexpr int kResamples = 1000;
constexpr unsigned kResampleSeed = 7;
// The interval holds the middle 95 % of the resampled saturation points.
constexpr double kTail = 0.025;
// A resample in which only its most threads came within the share.
constexpr int kNotReached = std::numeric_limits<int>::max();

// The fewest threads within kSaturationShare of the highest of best
// (threads ascending); *highest receives the highest.
int SaturatesAt(const std::map<int, double>& best, double* highest) {
  *highest = 0;
  for (const auto& b : best) *highest = std::max(*highest, b.second);
  for (const auto& b : best) {
    if (b.second >= *highest * (1 - kSaturationShare)) return b.first;
  }
  return 0;
}

// The best bandwidth of each thread count over the rounds drawn, each
// round given as its points: linear in the points drawn.
std::map<int, double> BestOver(const std::vector<std::vector<const ScalingPoint*>>& by_round,
                               const std::vector<size_t>& drawn) {
  std::map<int, double> best;
  for (size_t round : drawn) {
    for (const ScalingPoint* p : by_round[round]) {
      best[p->threads] = std::max(best[p->threads], p->gbps);
    }
  }
  return best;
}

}  // namespace

std::vector<size_t> CountedPoints(const Scaling& scaling) {
  return CountedPoints(scaling, FindDisturbedRounds(scaling));
}

std::map<int, double> BestOf(const Scaling& scaling, const std::vector<size_t>& counted,
                             const std::string& placement) {
  std::map<int, double> best;
  for (size_t i : counted) {
    const ScalingPoint& p = scaling.points[i];
    if (p.placement == placement) best[p.threads] = std::max(best[p.threads], p.gbps);
  }
  return best;
}

std::map<int, double> MedianOf(const Scaling& scaling, const std::vector<size_t>& counted,
                               const std::string& placement) {
  std::map<int, std::vector<double>> rounds;
  for (size_t i : counted) {
    const ScalingPoint& p = scaling.points[i];
    if (p.placement == placement) rounds[p.threads].push_back(p.gbps);
  }
  std::map<int, double> median;
  for (auto& r : rounds) median[r.first] = Median(r.second);
  return median;
}

std::map<int, double> BestByThreads(const Scaling& scaling, const std::string& placement) {
  return BestOf(scaling, CountedPoints(scaling), placement);
}


Plateau FindPlateau(const Scaling& scaling, const std::string& placement) {
  const std::map<int, double> best = BestByThreads(scaling, placement);
  Plateau p;
  if (best.empty()) return p;
  const int at = SaturatesAt(best, &p.gbps);
  if (at < best.rbegin()->first) p.threads = at;
  return p;
}

std::vector<AgainstPinned> TrialsAgainstPinned(const Scaling& scaling,
                                               const std::vector<Row>& rows) {
  std::vector<AgainstPinned> against;
  if (scaling.placements.empty()) return against;
  const std::map<int, double> pinned = BestByThreads(scaling, scaling.placements.front());
  for (const Row& r : rows) {
    const auto at = pinned.find(r.n);
    if (!r.best_resolved || at == pinned.end() || at->second <= 0) continue;
    against.push_back({r.n, r.gbps_best / at->second});
  }
  return against;
}

std::vector<Saturation> FindSaturation(const Scaling& scaling) {
  return FindSaturation(scaling, CountedPoints(scaling));
}

std::vector<Saturation> FindSaturation(const Scaling& scaling, const std::vector<size_t>& counted) {
  std::vector<Saturation> found;
  for (const std::string& placement : scaling.placements) {
    // The placement's points by round, each round once, as they come.
    std::map<int, size_t> round_index;
    std::vector<std::vector<const ScalingPoint*>> by_round;
    for (size_t i : counted) {
      const ScalingPoint* p = &scaling.points[i];
      if (p->placement != placement) continue;
      const auto at = round_index.emplace(p->round, by_round.size());
      if (at.second) by_round.emplace_back();
      by_round[at.first->second].push_back(p);
    }
    if (by_round.empty()) continue;
    Saturation s;
    s.placement = placement;
    std::vector<size_t> all(by_round.size());
    for (size_t i = 0; i < all.size(); ++i) all[i] = i;
    const std::map<int, double> best = BestOver(by_round, all);
    s.threads = SaturatesAt(best, &s.gbps);
    s.most_threads = best.rbegin()->first;
    // Still rising: only the most threads measured come within the share.
    const bool reached = s.threads < s.most_threads;
    const auto one = best.find(1);
    if (one != best.end() && s.gbps > 0) s.one_thread_share = one->second / s.gbps;
    // The interval: the saturation point of rounds drawn with replacement.
    std::mt19937 draw(kResampleSeed);
    std::uniform_int_distribution<size_t> pick(0, by_round.size() - 1);
    std::vector<int> at;
    for (int k = 0; k < kResamples && by_round.size() > 1; ++k) {
      std::vector<size_t> drawn;
      for (size_t i = 0; i < by_round.size(); ++i) drawn.push_back(pick(draw));
      double highest = 0;
      const std::map<int, double> resampled = BestOver(by_round, drawn);
      const int point = SaturatesAt(resampled, &highest);
      at.push_back(point < resampled.rbegin()->first ? point : kNotReached);
    }
    std::sort(at.begin(), at.end());
    if (at.empty()) at.push_back(reached ? s.threads : kNotReached);
    const size_t from = static_cast<size_t>(kTail * (at.size() - 1));
    const size_t to = static_cast<size_t>((1 - kTail) * (at.size() - 1));
    // The resamples within the interval that reached a saturation point.
    int low = kNotReached, high = 0;
    for (size_t i = from; i <= to; ++i) {
      if (at[i] == kNotReached) continue;
      low = std::min(low, at[i]);
      high = std::max(high, at[i]);
    }
    if (best.size() == 1) {
      s.outcome = SaturationOutcome::kOneCount;
    } else if (reached && at[to] != kNotReached) {
      s.outcome = SaturationOutcome::kReached;
    } else if (!reached && at[from] == kNotReached) {
      s.outcome = SaturationOutcome::kNotReached;
    } else {
      s.outcome = SaturationOutcome::kDisagree;
    }
    if (low == kNotReached) low = high = reached ? s.threads : s.most_threads;
    s.low = low;
    s.high = high;
    s.rounds = static_cast<int>(by_round.size());
    found.push_back(s);
  }
  return found;
}
