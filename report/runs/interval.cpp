// How precise a median is: the interval of the median from the order
// statistics of the sample, exact for any sample size (the binomial law
// of how many values fall below the true median needs no assumption about
// their distribution), and the runs a wider one would still need.
#include <algorithm>
#include <cmath>

#include "runs/runs.h"

namespace {

// Far above a double's rounding error in a share, far below a run.
constexpr double kRoundingSlack = 1e-6;
// The normal quantile of a two-sided 95 % interval; the median's standard
// error over the mean's on a normal law (sqrt(pi / 2)); the standard
// deviation of a normal law over its median absolute deviation.
constexpr double kZ95 = 1.959963984540054;
constexpr double kMedianError = 1.2533141373155003;
constexpr double kSigmaPerMad = 1.482602218505602;

// P(X = k) for X ~ Binomial(n, 1/2), from logarithms so that large n stays
// within a double's range.
double Chance(int n, int k) {
  return std::exp(std::lgamma(n + 1.0) - std::lgamma(k + 1.0) - std::lgamma(n - k + 1.0) -
                  n * std::log(2.0));
}

}  // namespace

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  // Selected, not sorted: the curves of 100,000 runs take medians of every
  // trial's runs, ten times over.
  const size_t half = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + static_cast<long>(half), values.end());
  const double upper = values[half];
  if (values.size() % 2 == 1) return upper;
  return (*std::max_element(values.begin(), values.begin() + static_cast<long>(half)) + upper) / 2;
}

double MedianIntervalLevel(int n, int j) {
  if (j < 1 || 2 * j > n + 1) return 0;
  double below = 0;  // P(X < j): fewer than j values below the median
  for (int k = 0; k < j; ++k) below += Chance(n, k);
  return 1 - 2 * below;
}

int MedianIntervalRank(int n, double level) {
  // The confidence falls as j rises: the narrowest interval that holds the
  // level has the highest j that does. One pass, the sum carried along.
  int rank = 0;
  double below = 0;
  for (int j = 1; 2 * j <= n + 1; ++j) {
    below += Chance(n, j - 1);
    if (1 - 2 * below < level) break;
    rank = j;
  }
  return rank;
}

int LeastForInterval(double level) {
  int n = 1;
  while (MedianIntervalRank(n, level) == 0) ++n;
  return n;
}

Interval MedianBandwidthInterval(int n, std::vector<Millis> times) {
  Interval interval;
  const int count = static_cast<int>(times.size());
  const int j = MedianIntervalRank(count, kIntervalLevel);
  if (j == 0) return interval;
  std::sort(times.begin(), times.end());
  const Millis fastest = times[j - 1], slowest = times[count - j];
  // A time of 0 ms has no bandwidth: the interval has no upper end.
  if (fastest <= 0) return interval;
  interval.known = true;
  interval.low = TrialGBps(n, static_cast<double>(slowest));
  interval.high = TrialGBps(n, static_cast<double>(fastest));
  interval.level = MedianIntervalLevel(count, j);
  return interval;
}

double HalfWidth(const Interval& interval, double median) {
  if (!interval.known || median <= 0) return NAN;
  return std::max(interval.high / median - 1, 1 - interval.low / median);
}

int RunsNeeded(const Row& row, double precision) {
  const double half = HalfWidth(row.interval, row.gbps_median);
  if (half <= precision) return row.runs;
  const double width = kZ95 * kMedianError * kSigmaPerMad * row.spread_share / precision;
  // Less a rounding error's worth, so that 24.000000001 runs ask for 24.
  const double planned = std::ceil(width * width - kRoundingSlack);
  const double least = std::max(LeastForInterval(kIntervalLevel), row.runs + 1);
  return static_cast<int>(std::min<double>(std::max(planned, least), kMaxRuns));
}
