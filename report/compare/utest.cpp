// Whether two sets of run times differ: the two-sided Mann-Whitney U test,
// exact for small samples without ties, otherwise the normal approximation
// with tie and continuity corrections.
#include <algorithm>
#include <cmath>
#include <vector>

#include "compare/compare.h"

namespace {

// Samples up to this size on both sides, without ties, get the exact
// distribution of U: its table takes about n1 x n2 x n1 x n2 / 2 additions,
// a few million at 50 a side, and its counts (up to C(100, 50), about
// 1e29) stay within a double's range and relative precision. Statistics
// packages differ in the size up to which their default is the exact
// distribution; here it costs nothing up to 50, and beyond that the normal
// approximation is close.
constexpr size_t kExactMax = 50;

// Ways to arrange n1 and n2 values so that U takes each value 0..n1*n2,
// from the recurrence ways(n1, n2, u) = ways(n1-1, n2, u-n2) + ways(n1, n2-1, u).
std::vector<double> UDistribution(size_t n1, size_t n2) {
  // table[j][u] for the current i: ways with i values of the first sample
  // and j of the second.
  std::vector<std::vector<double>> previous(n2 + 1), current(n2 + 1);
  for (size_t j = 0; j <= n2; ++j) previous[j] = {1.0};  // i = 0: U is 0, one way
  for (size_t i = 1; i <= n1; ++i) {
    current[0] = {1.0};  // j = 0: U is 0, one way
    for (size_t j = 1; j <= n2; ++j) {
      std::vector<double> ways(i * j + 1, 0.0);
      // The largest value is the first sample's: it beats all j others.
      for (size_t u = 0; u < previous[j].size(); ++u) ways[u + j] += previous[j][u];
      // The largest value is the second sample's.
      for (size_t u = 0; u < current[j - 1].size(); ++u) ways[u] += current[j - 1][u];
      current[j] = ways;
    }
    previous = current;
  }
  return previous[n2];
}

// Pairs of runs the Hodges-Lehmann estimate takes at most: about 4 million,
// a fraction of a second to sort. Larger sets are thinned evenly over
// their order, which keeps the estimate and widens the interval a little.
constexpr size_t kMostPairs = size_t{1} << 22;
// The normal quantile of a two-sided 95 % interval.
constexpr double kZ95 = 1.959963984540054;

// values sorted, thinned to at most keep of them evenly over their order.
std::vector<double> Thinned(std::vector<double> values, size_t keep) {
  std::sort(values.begin(), values.end());
  if (values.size() <= keep) return values;
  std::vector<double> kept;
  for (size_t k = 0; k < keep; ++k) kept.push_back(values[k * values.size() / keep]);
  return kept;
}

}  // namespace

int HodgesLehmannRank(size_t n1, size_t n2, double* level) {
  const double pairs = static_cast<double>(n1) * static_cast<double>(n2);
  if (n1 <= kExactMax && n2 <= kExactMax) {
    // The largest k with P(U <= k - 1) <= (1 - confidence) / 2.
    const std::vector<double> ways = UDistribution(n1, n2);
    double total = 0;
    for (double w : ways) total += w;
    double below = 0;  // P(U <= k - 1)
    int k = 0;
    for (size_t u = 0; u < ways.size(); ++u) {
      if (below + ways[u] / total > (1 - kConfidence) / 2) break;
      below += ways[u] / total;
      k = static_cast<int>(u) + 1;
    }
    *level = 1 - 2 * below;
    return k;
  }
  const double spread = std::sqrt(pairs * (static_cast<double>(n1 + n2) + 1) / 12);
  *level = kConfidence;
  return std::max(0, static_cast<int>(std::floor(pairs / 2 - kZ95 * spread)));
}

RatioEstimate HodgesLehmann(const std::vector<Millis>& a, const std::vector<Millis>& b) {
  RatioEstimate r;
  if (a.empty() || b.empty()) return r;
  // Bandwidth is work over time: b's over a's is a's time over b's. The
  // logarithm makes the ratio a shift, which the estimate is made for.
  std::vector<double> log_a, log_b;
  for (Millis t : a) {
    if (t <= 0) return r;  // 0 ms has no bandwidth
    log_a.push_back(std::log(static_cast<double>(t)));
  }
  for (Millis t : b) {
    if (t <= 0) return r;
    log_b.push_back(std::log(static_cast<double>(t)));
  }
  const size_t side = static_cast<size_t>(std::sqrt(static_cast<double>(kMostPairs)));
  log_a = Thinned(log_a, side);
  log_b = Thinned(log_b, side);
  std::vector<double> shifts;
  shifts.reserve(log_a.size() * log_b.size());
  for (double x : log_a) {
    for (double y : log_b) shifts.push_back(x - y);
  }
  // Only three order statistics are needed, each found in linear time: up
  // to millions of pairs are not sorted whole.
  const auto nth = [&shifts](size_t i) {
    std::nth_element(shifts.begin(), shifts.begin() + static_cast<std::ptrdiff_t>(i), shifts.end());
    return shifts[i];
  };
  const size_t count = shifts.size();
  const double middle = count % 2 == 1 ? nth(count / 2) : (nth(count / 2 - 1) + nth(count / 2)) / 2;
  r.ratio = std::exp(middle);
  double level = 0;
  const int k = HodgesLehmannRank(log_a.size(), log_b.size(), &level);
  if (k < 1) return r;
  r.known = true;
  r.low = std::exp(nth(static_cast<size_t>(k) - 1));
  r.high = std::exp(nth(count - static_cast<size_t>(k)));
  r.level = level;
  return r;
}

UTest MannWhitney(const std::vector<Millis>& a, const std::vector<Millis>& b) {
  UTest result{0, 1, false};
  const size_t n1 = a.size(), n2 = b.size();
  if (n1 == 0 || n2 == 0) return result;

  // U from ranks, in O(n log n): the pooled values in ascending order, each
  // group of equal values given the mean of its ranks; U of the first sample
  // is its rank sum less n1(n1+1)/2, which counts the pairs where its value
  // is larger, ties half. The same pass sums t^3 - t over the groups of ties.
  std::vector<std::pair<Millis, bool>> pooled;  // value, from the first sample
  pooled.reserve(n1 + n2);
  for (Millis x : a) pooled.emplace_back(x, true);
  for (Millis y : b) pooled.emplace_back(y, false);
  std::sort(pooled.begin(), pooled.end());
  double rank_sum = 0, ties = 0;
  for (size_t i = 0; i < pooled.size();) {
    size_t j = i, from_a = 0;
    for (; j < pooled.size() && pooled[j].first == pooled[i].first; ++j) from_a += pooled[j].second;
    const double t = static_cast<double>(j - i);
    const double mean_rank = (static_cast<double>(i + 1) + static_cast<double>(j)) / 2;
    rank_sum += mean_rank * static_cast<double>(from_a);
    ties += t * t * t - t;
    i = j;
  }
  const double u = rank_sum - static_cast<double>(n1) * (static_cast<double>(n1) + 1) / 2;
  result.u = u;

  // In double: n1 * n2 passes 2^32 for large sets on 32-bit targets.
  const double pairs = static_cast<double>(n1) * static_cast<double>(n2);
  const double mean = pairs / 2;
  if (ties == 0 && n1 <= kExactMax && n2 <= kExactMax) {
    const std::vector<double> ways = UDistribution(n1, n2);
    double total = 0, at_most = 0, at_least = 0;
    for (size_t k = 0; k < ways.size(); ++k) {
      total += ways[k];
      if (k <= u) at_most += ways[k];
      if (k >= u) at_least += ways[k];
    }
    result.p = std::min(1.0, 2 * std::min(at_most, at_least) / total);
    result.exact = true;
    return result;
  }

  const double n = static_cast<double>(n1 + n2);
  const double variance = pairs / 12 * ((n + 1) - ties / (n * (n - 1)));
  if (variance <= 0) return result;  // every value the same: no difference
  const double distance = std::max(0.0, std::fabs(u - mean) - 0.5);  // continuity
  result.p = std::min(1.0, std::erfc(distance / std::sqrt(variance) / std::sqrt(2.0)));
  return result;
}
