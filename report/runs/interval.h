// The median and how precise it is (interval.cpp): the interval of the median from
// order statistics, and the runs a wider one still needs. Part of runs/'s
// offer, beside runs.h, which includes it.
#ifndef MEMSCALE_REPORT_RUNS_INTERVAL_H
#define MEMSCALE_REPORT_RUNS_INTERVAL_H

#include <vector>

struct Interval;
struct Row;
using Millis = long long;

// The median of values (of an even number, the mean of the middle two); 0
// of none.
double Median(std::vector<double> values);

// The confidence of the interval a report gives for each median.
constexpr double kIntervalLevel = 0.95;
// The exact confidence of the interval between the j-th smallest and the
// j-th largest of n values as an interval of their median.
double MedianIntervalLevel(int n, int j);
// The highest such j whose confidence is at least level; 0 when n values
// are too few for any.
int MedianIntervalRank(int n, double level);
// The fewest values that give an interval of the median: 6 at 95 %.
int LeastForInterval(double level);
// The interval of the median bandwidth of n workers, from its trial times.
Interval MedianBandwidthInterval(int n, std::vector<Millis> times);
// The larger distance from the median to an end of its interval, as a
// share of the median; NaN where the interval is not known.
double HalfWidth(const Interval& interval, double median);
// The runs the row's median needs for its interval to lie within
// precision (a share) of it: its own runs where it does. Otherwise planned
// from the runs' spread around the median, as the interval's width follows
// it at many runs (z x 1.2533 sigma / sqrt(runs), sigma 1.4826 x the
// median absolute deviation); at few runs the interval spans the extremes
// and would overstate the runs. At least one more, and the fewest that
// give an interval.
int RunsNeeded(const Row& row, double precision);

#endif  // MEMSCALE_REPORT_RUNS_INTERVAL_H
