// The whole curve judged: Holm's adjustment over the worker counts, the
// verdict at each N from the bandwidth ratio's interval, the runs that
// would decide an inconclusive one, and the verdict over the curve.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "compare/compare.h"

std::vector<double> Holm(const std::vector<double>& p) {
  const size_t m = p.size();
  std::vector<size_t> order(m);
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&p](size_t a, size_t b) { return p[a] < p[b]; });
  // The i-th smallest is multiplied by the tests left, m - i, and no
  // adjusted p is smaller than one before it.
  std::vector<double> adjusted(m);
  double running = 0;
  for (size_t i = 0; i < m; ++i) {
    running = std::max(running, std::min(1.0, static_cast<double>(m - i) * p[order[i]]));
    adjusted[order[i]] = running;
  }
  return adjusted;
}

const char* ChangeName(Change change) {
  switch (change) {
    case Change::kFaster: return "faster";
    case Change::kSlower: return "slower";
    case Change::kEquivalent: return "equivalent";
    case Change::kInconclusive: break;
  }
  return "inconclusive";
}

Change JudgeChange(double p_holm, const RatioEstimate& ratio, double equivalence) {
  if (!ratio.known) return Change::kInconclusive;
  if (ratio.low >= 1 - equivalence && ratio.high <= 1 + equivalence) return Change::kEquivalent;
  if (!(p_holm < kSignificance)) return Change::kInconclusive;
  if (ratio.low > 1) return Change::kFaster;
  if (ratio.high < 1) return Change::kSlower;
  return Change::kInconclusive;
}

int RunsToDecide(const RatioEstimate& ratio, int runs, double equivalence) {
  // The fewest runs a side whose interval exists at all.
  int least = 1;
  double level = 0;
  while (HodgesLehmannRank(least, least, &level) == 0) ++least;
  if (!ratio.known || std::isnan(ratio.ratio)) return std::max(least, runs + 1);
  // On a log scale the interval is about symmetric, and narrows as one over
  // the square root of the runs. It decides once its half-width is below
  // the distance from the estimate to 1 (a difference) or from the
  // estimate to the band's nearer edge (equivalence), whichever is farther.
  const double half = (std::log(ratio.high) - std::log(ratio.low)) / 2;
  const double away = std::fabs(std::log(ratio.ratio));
  const double band = std::log(1 + equivalence);
  const double target = std::max(away, band - away);
  if (half <= 0 || target <= 0) return std::max(least, runs + 1);
  const double needed = std::ceil(runs * (half / target) * (half / target));
  return static_cast<int>(std::max<double>(runs + 1, std::min<double>(needed, kMaxRuns)));
}

Change JudgeWholeCurve(const std::vector<Change>& changes) {
  if (changes.empty()) return Change::kInconclusive;
  const auto count = [&changes](Change c) { return std::count(changes.begin(), changes.end(), c); };
  if (count(Change::kEquivalent) == static_cast<long>(changes.size())) return Change::kEquivalent;
  if (count(Change::kFaster) > 0 && count(Change::kSlower) == 0) return Change::kFaster;
  if (count(Change::kSlower) > 0 && count(Change::kFaster) == 0) return Change::kSlower;
  return Change::kInconclusive;
}
