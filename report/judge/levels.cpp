// What the measured curve tells: where it levels off at main memory, the
// cache level before that, the knee between them, and what each trial of
// memscale timed.
#include "judge/judge.h"
#include "judge/rules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <set>
#include <utility>

#include "core/memscale.h"
#include "text/text.h"

namespace {

bool Within(double value, double level) { return std::fabs(value / level - 1) <= kLevelBand; }


// The median of a run of bandwidths as it grows one point at a time, and
// as it loses its newest point again: two halves, each kept sorted, so that
// each step costs O(log n).
class RunningMedian {
 public:
  void Add(double value) {
    if (low_.empty() || value <= *low_.rbegin()) {
      low_.insert(value);
    } else {
      high_.insert(value);
    }
    Balance();
  }
  void Remove(double value) {
    auto in_low = low_.find(value);
    if (in_low != low_.end()) {
      low_.erase(in_low);
    } else {
      high_.erase(high_.find(value));
    }
    Balance();
  }
  double Median() const {
    return low_.size() > high_.size() ? *low_.rbegin() : (*low_.rbegin() + *high_.begin()) / 2;
  }

 private:
  // low_ holds the lower half and one more when the count is odd.
  void Balance() {
    if (low_.size() > high_.size() + 1) {
      high_.insert(*low_.rbegin());
      low_.erase(std::prev(low_.end()));
    } else if (high_.size() > low_.size()) {
      low_.insert(*high_.begin());
      high_.erase(high_.begin());
    }
  }
  std::multiset<double> low_, high_;
};

// The cache level before index end (the last drop): the plateaus there are
// the maximal runs of neighbouring points each within the band of the run's
// median, taken from the smallest size up. The cache level is the longest
// of kPlateauPoints or more points above the memory level, the higher where
// two are as long: the last-level cache holds its speed over several
// doublings of the working set, while a shelf on the slope down to memory,
// or a private cache below the curve's first size, lasts a few points.
// Without any such plateau, the highest point up to end.
double CacheLevel(const std::vector<CurvePoint>& curve, int end, double memory) {
  double level = 0;
  int longest = 0;
  for (int first = 0; first <= end;) {
    RunningMedian run;
    run.Add(curve[first].gbps);
    double low = curve[first].gbps, high = low;
    int last = first;
    while (last < end) {
      const double next = curve[last + 1].gbps;
      run.Add(next);
      const double median = run.Median();
      if (!Within(std::min(low, next), median) || !Within(std::max(high, next), median)) {
        run.Remove(next);
        break;
      }
      low = std::min(low, next);
      high = std::max(high, next);
      ++last;
    }
    const int points = last - first + 1;
    const double median = run.Median();
    if (points >= kPlateauPoints && median > memory * (1 + kLevelBand) &&
        (points > longest || (points == longest && median > level))) {
      level = median;
      longest = points;
    }
    first = last + 1;
  }
  if (longest > 0) return level;
  double highest = 0;
  for (int i = 0; i <= end; ++i) highest = std::max(highest, curve[i].gbps);
  return highest;
}

// The levels at threads between two measured counts, on a log scale of
// threads: bandwidths and sizes grow with the threads, so this is a
// straight line between the two measured points.
Levels Interpolated(const Levels& low, const Levels& high, int threads) {
  const double w = std::log(static_cast<double>(threads) / low.threads) /
                   std::log(static_cast<double>(high.threads) / low.threads);
  auto between = [w](double a, double b) {
    return a > 0 && b > 0 ? std::exp(std::log(a) + w * (std::log(b) - std::log(a))) : 0.0;
  };
  Levels l;
  l.threads = threads;
  l.confirmed = low.confirmed && high.confirmed;
  l.memory_gbps = between(low.memory_gbps, high.memory_gbps);
  l.cache_gbps = between(low.cache_gbps, high.cache_gbps);
  l.knee_bytes = static_cast<long long>(
      between(static_cast<double>(low.knee_bytes), static_cast<double>(high.knee_bytes)));
  l.past_knee_bytes = static_cast<long long>(between(
      static_cast<double>(low.past_knee_bytes), static_cast<double>(high.past_knee_bytes)));
  l.memory_from_bytes = static_cast<long long>(between(
      static_cast<double>(low.memory_from_bytes), static_cast<double>(high.memory_from_bytes)));
  l.largest_bytes = std::min(low.largest_bytes, high.largest_bytes);
  return l;
}

// The bounds a level at threads takes between its measured neighbours
// (level_low at low threads, level_high at high): more threads add no more
// than in proportion and take nothing away, so it lies between the larger of
// level_low and level_high x threads / high and the smaller of level_high and
// level_low x threads / low. Memory bandwidth stops growing somewhere in
// between, so a straight line between the two would misplace it. Where the
// neighbours break that rule (a busy point), the two levels bound it.
std::pair<double, double> LevelBounds(double level_low, int low, double level_high, int high,
                                      int threads) {
  const double least = std::max(level_low, level_high * threads / high);
  const double most = std::min(level_high, level_low * threads / low);
  if (least <= most) return {least, most};
  return {std::min(level_low, level_high), std::max(level_low, level_high)};
}

}  // namespace

long long CoverBytes(int threads, int cpus) {
  const int most = std::max(1, std::min(cpus, static_cast<int>(MAX_THREADS)));
  // At the most threads measured, every larger trial is judged too.
  const int largest_trial = threads >= most ? MAX_THREADS : threads;
  return 2 * largest_trial * kArrayBytes;
}

Levels FindLevels(const std::vector<CurvePoint>& points, int threads, long long cover) {
  std::vector<CurvePoint> curve;
  for (const CurvePoint& p : points) {
    if (p.threads == threads && !p.discarded) curve.push_back(p);
  }
  std::sort(curve.begin(), curve.end(),
            [](const CurvePoint& a, const CurvePoint& b) { return a.bytes < b.bytes; });
  Levels l;
  l.threads = threads;
  const int n = static_cast<int>(curve.size());
  if (n == 0) return l;
  // A running median of three: one point that a slow spell of the machine
  // pulled down, or a lucky one, does not make or break a plateau.
  std::vector<CurvePoint> smooth = curve;
  for (int i = 1; i + 1 < n; ++i) {
    smooth[i].gbps = Median({curve[i - 1].gbps, curve[i].gbps, curve[i + 1].gbps});
  }
  curve = smooth;
  l.largest_bytes = curve.back().bytes;
  // The level the curve ends on: the median of its last points.
  std::vector<double> tail;
  for (int i = std::max(0, n - kPlateauPoints); i < n; ++i) tail.push_back(curve[i].gbps);
  const double end_level = Median(tail);
  // The plateau it ends on reaches back over every point not above that
  // level (a dip below is noise within the plateau); the point before it
  // is the last drop.
  int start = n;
  while (start > 0 && curve[start - 1].gbps <= end_level * (1 + kLevelBand)) --start;
  const int drop = start - 1;
  std::vector<double> level;
  for (int i = start; i < n; ++i) {
    if (Within(curve[i].gbps, end_level)) level.push_back(curve[i].gbps);
  }
  l.memory_gbps = level.empty() ? end_level : Median(level);
  l.memory_from_bytes = curve[std::min(start, n - 1)].bytes;
  bool last_flat = n >= kPlateauPoints;
  for (double b : tail) last_flat = last_flat && Within(b, end_level);
  l.confirmed = last_flat && drop >= 0 && curve.back().bytes >= kPastDrop * curve[drop].bytes &&
                curve.back().bytes >= cover;
  if (drop < 0) return l;  // no drop seen: no cache level, no knee
  l.cache_gbps = CacheLevel(curve, drop, l.memory_gbps);
  const double middle = std::sqrt(l.cache_gbps * l.memory_gbps);
  for (int i = 0; i <= drop; ++i) {
    if (curve[i].gbps >= middle) {
      l.knee_bytes = curve[i].bytes;
      l.past_knee_bytes = i + 1 < n ? curve[i + 1].bytes : curve[i].bytes;
    }
  }
  return l;
}

std::vector<Levels> AllLevels(const Hierarchy& hierarchy) {
  std::vector<int> counts;
  for (const CurvePoint& p : hierarchy.points) {
    if (std::find(counts.begin(), counts.end(), p.threads) == counts.end()) {
      counts.push_back(p.threads);
    }
  }
  std::sort(counts.begin(), counts.end());
  std::vector<Levels> levels;
  for (int t : counts) {
    levels.push_back(FindLevels(hierarchy.points, t, CoverBytes(t, hierarchy.cpus)));
  }
  return levels;
}

Verdict JudgeByMeasurement(int n, double gbps, bool resolved, int cpus,
                           const std::vector<Levels>& levels, double sweep_gbps) {
  Verdict v;
  v.timed = Timed::kUnknown;
  if (levels.empty()) return v;
  if (!resolved) {
    v.why = VerdictWhy::kNoTime;
    return v;
  }
  // The threads that ran at once, within the counts measured.
  const int c = std::min(std::max(cpus > 0 ? std::min(n, cpus) : n, levels.front().threads),
                         levels.back().threads);
  v.at_threads = c;
  Levels l;
  // The levels the trial's bandwidth is held against: the measured ones at
  // a measured count; between two counts, the bounds the neighbours set.
  double cache_least = 0;
  double memory_most = 0;
  for (size_t k = 0; k < levels.size(); ++k) {
    if (levels[k].threads == c) {
      l = levels[k];
      cache_least = l.cache_gbps;
      memory_most = l.memory_gbps;
    } else if (levels[k].threads > c && k > 0 && levels[k - 1].threads < c) {
      l = Interpolated(levels[k - 1], levels[k], c);
      cache_least = LevelBounds(levels[k - 1].cache_gbps, levels[k - 1].threads,
                                levels[k].cache_gbps, levels[k].threads, c).first;
      memory_most = LevelBounds(levels[k - 1].memory_gbps, levels[k - 1].threads,
                                levels[k].memory_gbps, levels[k].threads, c).second;
      v.bounded = true;
      v.between_fewer = levels[k - 1].threads;
      v.between_more = levels[k].threads;
    }
  }
  const long long working_set = n * kArrayBytes;
  if (l.largest_bytes <= 0) {
    v.why = VerdictWhy::kAllDiscarded;
    return v;
  }
  if (l.knee_bytes <= 0) {
    v.why = VerdictWhy::kNoDrop;
    v.largest_bytes = l.largest_bytes;
    return v;
  }
  const bool cache_speed = gbps >= cache_least / (1 + kNearLevel);
  if (!l.confirmed) {
    if (cache_speed && working_set * kClearlyBelow <= l.knee_bytes) {
      v.timed = Timed::kCache;
      v.why = VerdictWhy::kCacheUnconfirmed;
      v.gbps = gbps;
      v.cache_gbps = cache_least;
      v.working_set = working_set;
      v.knee_bytes = l.knee_bytes;
      return v;
    }
    v.why = VerdictWhy::kNotConfirmed;
    v.largest_bytes = l.largest_bytes;
    return v;
  }
  // Levels too close to tell apart by the band: the nearer one, on a log scale.
  const bool distinct = cache_least > memory_most * (1 + kNearLevel) * (1 + kNearLevel);
  const double middle = std::sqrt(cache_least * memory_most);
  const bool at_cache = distinct ? cache_speed : gbps >= middle;
  const bool at_memory = distinct ? gbps <= memory_most * (1 + kNearLevel) : gbps < middle;
  // The knee lies between K and the size measured after it: a working set
  // in that gap is at the knee, and the size test then agrees with either.
  const bool within_knee = working_set <= l.knee_bytes;
  const bool past_knee = working_set >= l.past_knee_bytes;
  v.gbps = gbps;
  v.cache_gbps = cache_least;
  v.memory_gbps = memory_most;
  v.working_set = working_set;
  v.knee_bytes = l.knee_bytes;
  v.side = within_knee ? KneeSide::kWithin : past_knee ? KneeSide::kPast : KneeSide::kAt;
  if (v.side == KneeSide::kAt) v.past_knee_bytes = l.past_knee_bytes;
  if (at_cache && !past_knee) {
    v.timed = Timed::kCache;
    v.why = VerdictWhy::kAtLevel;
  } else if (at_memory && !within_knee) {
    v.timed = Timed::kMemory;
    v.why = VerdictWhy::kAtLevel;
  } else if (!at_cache && !at_memory && past_knee && sweep_gbps > 0 &&
             gbps <= sweep_gbps * (1 + kNearLevel)) {
    // The arrays say memory, the curve's one memory level says faster than
    // memory; the sweep at the same threads, repeated, says memory.
    v.timed = Timed::kMemory;
    v.why = VerdictWhy::kMemoryBySweep;
    v.sweep_gbps = sweep_gbps;
  } else if (!at_cache && !at_memory) {
    v.timed = Timed::kBetween;
    v.why = VerdictWhy::kBetweenLevels;
    v.working_set = 0;
    v.knee_bytes = 0;
    v.past_knee_bytes = 0;
    v.side = KneeSide::kWithin;
  } else {
    v.why = at_cache ? VerdictWhy::kCacheSpeedYet : VerdictWhy::kMemorySpeedYet;
  }
  return v;
}

bool MemoryLevelConfirmed(const std::vector<CurvePoint>& points, int threads, int cpus) {
  return FindLevels(points, threads, CoverBytes(threads, cpus)).confirmed;
}
