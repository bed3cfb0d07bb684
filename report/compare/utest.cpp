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

}  // namespace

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
