// Whether two sets of run times differ: the two-sided Mann-Whitney U test,
// exact for small samples without ties, otherwise the normal approximation
// with tie and continuity corrections.
#include <algorithm>
#include <cmath>
#include <vector>

#include "compare.h"

namespace {

// Samples up to this size on both sides, without ties, get the exact
// distribution of U (as common statistics packages do).
constexpr size_t kExactMax = 8;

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

UTest MannWhitney(const std::vector<long>& a, const std::vector<long>& b) {
  UTest result{0, 1, false};
  const size_t n1 = a.size(), n2 = b.size();
  if (n1 == 0 || n2 == 0) return result;

  // U of the first sample: pairs where its value is larger, ties count half.
  double u = 0;
  for (long x : a) {
    for (long y : b) u += x > y ? 1 : x == y ? 0.5 : 0;
  }
  result.u = u;

  // Ties over the pooled sample, for the variance: sum of t^3 - t.
  std::vector<long> pooled(a);
  pooled.insert(pooled.end(), b.begin(), b.end());
  std::sort(pooled.begin(), pooled.end());
  double ties = 0;
  for (size_t i = 0; i < pooled.size();) {
    size_t j = i;
    while (j < pooled.size() && pooled[j] == pooled[i]) ++j;
    const double t = static_cast<double>(j - i);
    ties += t * t * t - t;
    i = j;
  }

  const double mean = n1 * n2 / 2.0;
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
  const double variance = n1 * n2 / 12.0 * ((n + 1) - ties / (n * (n - 1)));
  if (variance <= 0) return result;  // every value the same: no difference
  const double distance = std::max(0.0, std::fabs(u - mean) - 0.5);  // continuity
  result.p = std::min(1.0, std::erfc(distance / std::sqrt(variance) / std::sqrt(2.0)));
  return result;
}
