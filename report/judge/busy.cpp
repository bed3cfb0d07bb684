// Whether the machine was busy while the runs went on or the caches were
// measured: the CPU time other processes and the hypervisor took, trials
// whose runs spread far beyond the others', and points of the curve that
// something slowed.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "judge/judge.h"
#include "judge/rules.h"
#include "text/text.h"

namespace {

// What else took the CPUs while something ran: other processes' share and
// the hypervisor's, each above its threshold.
std::vector<Busy> SharedCpus(double other, double steal, BusyDuring during) {
  std::vector<Busy> found;
  const auto add = [&](double share, double threshold, BusyKind kind) {
    if (share <= threshold) return;
    Busy b;
    b.kind = kind;
    b.during = during;
    b.share = share;
    b.threshold = threshold;
    found.push_back(b);
  };
  add(other, kOtherShare, BusyKind::kOtherProcesses);
  add(steal, kStealShare, BusyKind::kHypervisor);
  return found;
}

// A trial's runs spread far beyond the others' when its slowest run took at
// least kSpreadFloor times its fastest, and that excess is kSpreadFactor
// times the median trial's; judged only with kSpreadRuns runs or more.
constexpr double kSpreadFloor = 1.25;
constexpr double kSpreadFactor = 3;
constexpr int kSpreadRuns = 3;

// Bandwidth only falls as the working set grows, and two points within the
// band of one level differ by at most (1 + band) / (1 - band): a point more
// below the next larger one says something slowed it. (A rise within that
// is the curve's own shape or the machine's noise.)
bool Rises(const CurvePoint& smaller, const CurvePoint& larger) {
  return larger.gbps > smaller.gbps * (1 + kLevelBand) / (1 - kLevelBand);
}

// The thread counts of the curve, fewest first.
std::vector<int> ThreadCounts(const Hierarchy& hierarchy) {
  std::vector<int> counts;
  for (const CurvePoint& p : hierarchy.points) counts.push_back(p.threads);
  std::sort(counts.begin(), counts.end());
  counts.erase(std::unique(counts.begin(), counts.end()), counts.end());
  return counts;
}

// The points of threads that were not discarded, as indices, by size.
std::vector<size_t> CurveOf(const std::vector<CurvePoint>& points, int threads) {
  std::vector<size_t> curve;
  for (size_t i = 0; i < points.size(); ++i) {
    if (points[i].threads == threads && !points[i].discarded) curve.push_back(i);
  }
  std::sort(curve.begin(), curve.end(),
            [&points](size_t a, size_t b) { return points[a].bytes < points[b].bytes; });
  return curve;
}

}  // namespace

BusyFirst FindBusyFirst(const Machine& machine, const Measured& measured) {
  BusyFirst busy;
  for (double share : {machine.other_share, measured.hierarchy.other_share,
                       measured.scaling.other_share, measured.latency.other_share}) {
    busy.share = std::max(busy.share, share);
  }
  busy.busy = busy.share > kOtherShare;
  busy.threshold = kOtherShare;
  return busy;
}

bool BusySharesDiffer(const std::vector<BusyFirst>& sets) {
  for (const BusyFirst& a : sets) {
    for (const BusyFirst& b : sets) {
      if (a.busy && std::max(b.share, 0.0) < a.share - kOtherShare) return true;
    }
  }
  return false;
}

std::vector<Busy> RunsBusy(const Machine& machine, const std::vector<Row>& rows) {
  // What ran beside the runs, counted over them; the load average when they
  // began is a decaying mean of the minute before, and only context.
  std::vector<Busy> found = SharedCpus(machine.other_share, machine.steal_share, BusyDuring::kRuns);
  // A trial whose runs spread far more than the others': something else ran
  // during some of its runs.
  std::vector<double> spreads;
  for (const Row& r : rows) {
    if (r.runs >= kSpreadRuns && r.best_ms > 0) spreads.push_back(double(r.max_ms) / r.best_ms);
  }
  if (spreads.size() >= 2) {
    std::vector<double> sorted = spreads;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    for (const Row& r : rows) {
      if (r.runs < kSpreadRuns || r.best_ms <= 0) continue;
      const double spread = double(r.max_ms) / r.best_ms;
      if (spread >= kSpreadFloor && spread - 1 >= kSpreadFactor * (median - 1)) {
        Busy b;
        b.kind = BusyKind::kSpread;
        b.during = BusyDuring::kRuns;
        b.n = r.n;
        b.spread = spread;
        b.median_spread = median;
        found.push_back(b);
      }
    }
  }
  return found;
}

std::vector<Busy> ScalingBusy(const Scaling& scaling) {
  return SharedCpus(scaling.other_share, scaling.steal_share, BusyDuring::kSweep);
}

std::vector<Busy> LatencyBusy(const Latency& latency) {
  return SharedCpus(latency.other_share, latency.steal_share, BusyDuring::kLatency);
}

std::vector<size_t> DisturbedPoints(const Hierarchy& hierarchy) {
  std::vector<size_t> disturbed;
  for (int threads : ThreadCounts(hierarchy)) {
    const std::vector<size_t> curve = CurveOf(hierarchy.points, threads);
    for (size_t i = 1; i < curve.size(); ++i) {
      if (Rises(hierarchy.points[curve[i - 1]], hierarchy.points[curve[i]])) {
        disturbed.push_back(curve[i - 1]);
      }
    }
  }
  return disturbed;
}

std::vector<Busy> MeasuringBusy(const Hierarchy& hierarchy) {
  std::vector<Busy> found =
      SharedCpus(hierarchy.other_share, hierarchy.steal_share, BusyDuring::kCaches);
  const std::vector<CurvePoint>& points = hierarchy.points;
  for (int threads : ThreadCounts(hierarchy)) {
    const std::vector<size_t> curve = CurveOf(points, threads);
    Busy again;
    again.kind = BusyKind::kRemeasured;
    again.during = BusyDuring::kCaches;
    again.threads = threads;
    for (size_t i : curve) {
      if (points[i].remeasured) again.sizes.push_back(points[i].bytes);
    }
    if (!again.sizes.empty()) found.push_back(again);
    int rises = 0;
    size_t first = 0;
    for (size_t i = 1; i < curve.size(); ++i) {
      if (Rises(points[curve[i - 1]], points[curve[i]]) && rises++ == 0) first = i;
    }
    if (rises == 0) continue;
    const CurvePoint& low = points[curve[first - 1]];
    const CurvePoint& high = points[curve[first]];
    Busy rose;
    rose.kind = BusyKind::kRose;
    rose.during = BusyDuring::kCaches;
    rose.threads = threads;
    rose.low_gbps = low.gbps;
    rose.low_bytes = low.bytes;
    rose.high_gbps = high.gbps;
    rose.high_bytes = high.bytes;
    rose.more_rises = rises - 1;
    rose.remeasured = !again.sizes.empty();
    rose.band = kLevelBand;
    found.push_back(rose);
  }
  return found;
}
