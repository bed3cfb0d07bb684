// Whether the machine was busy while the runs went on or the caches were
// measured: the CPU time other processes and the hypervisor took, trials
// whose runs spread far beyond the others', and points of the curve that
// something slowed.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "judge/judge.h"
#include "judge/rules.h"
#include "judge/trust.h"
#include "text/text.h"

namespace {

// The share of CPU time taken by the hypervisor above which a set of runs
// counts as made on a shared machine: a quiet guest loses well under 1 %.
constexpr double kStealShare = 0.02;
// The share of all CPU time other processes may take while the runs go on
// before the set counts as made beside other work: a quiet system's
// daemons take well under 1 %, and a tenth of the CPUs' time overlaps
// enough trials to move their times.
constexpr double kOtherShare = 0.10;

// share in per cent: one decimal, or as many more (up to four) as it takes
// not to read as the threshold it was found above.
std::string Percent(double share, double threshold) {
  char text[32], limit[32];
  for (int decimals = 1; decimals <= 4; ++decimals) {
    snprintf(text, sizeof text, "%.*f", decimals, 100 * share);
    snprintf(limit, sizeof limit, "%.*f", decimals, 100 * threshold);
    if (strcmp(text, limit) != 0) break;
  }
  return text;
}

// The notes on what else took the CPUs while something ran (during: "the
// runs went on"): other processes' share and the hypervisor's, each above
// its threshold; prefix "busy" or "busy while measuring".
std::vector<std::string> SharedCpuNotes(double other, double steal, const char* prefix,
                                        const char* during) {
  std::vector<std::string> notes;
  const auto note = [&](double share, double threshold, const char* who, const char* meaning) {
    if (share <= threshold) return;
    notes.push_back(std::string(prefix) + ": " + who + " took " + Percent(share, threshold) +
                    " % of the CPU time while " + during + meaning);
  };
  note(other, kOtherShare, "other processes", ": other work ran beside them");
  note(steal, kStealShare, "the hypervisor", " (steal time): other guests shared the CPUs");
  return notes;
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
  return busy;
}

std::string BusyFirstWords(const BusyFirst& busy) {
  if (!busy.busy) return "";
  return "measured while other work took " + Percent(busy.share, kOtherShare) +
         " % of the CPU time: these figures are lower bounds";
}

bool BusySharesDiffer(const std::vector<BusyFirst>& sets) {
  for (const BusyFirst& a : sets) {
    for (const BusyFirst& b : sets) {
      if (a.busy && std::max(b.share, 0.0) < a.share - kOtherShare) return true;
    }
  }
  return false;
}

std::vector<std::string> BusyNotes(const Machine& machine, const std::vector<Row>& rows,
                                   const std::string& prefix) {
  // What ran beside the runs, counted over them; the load average when they
  // began is a decaying mean of the minute before, and only context.
  std::vector<std::string> notes =
      SharedCpuNotes(machine.other_share, machine.steal_share, prefix.c_str(), "the runs went on");
  char text[256];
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
        snprintf(text, sizeof text,
                 "N = %d: its slowest run took %.2f x its fastest, far beyond the other "
                 "trials (%.2f x at the median): something else ran during some runs",
                 r.n, spread, median);
        notes.push_back(prefix + ": " + text);
      }
    }
  }
  return notes;
}

std::vector<std::string> ScalingBusyNotes(const Scaling& scaling) {
  return SharedCpuNotes(scaling.other_share, scaling.steal_share, "busy while measuring",
                        "bandwidth by threads was measured");
}

std::vector<std::string> LatencyBusyNotes(const Latency& latency) {
  return SharedCpuNotes(latency.other_share, latency.steal_share, "busy while measuring",
                        "latency was measured");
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

std::vector<std::string> MeasuringBusyNotes(const Hierarchy& hierarchy) {
  std::vector<std::string> notes =
      SharedCpuNotes(hierarchy.other_share, hierarchy.steal_share, "busy while measuring",
                     "the caches were measured");
  const std::vector<CurvePoint>& points = hierarchy.points;
  for (int threads : ThreadCounts(hierarchy)) {
    const std::vector<size_t> curve = CurveOf(points, threads);
    const std::string at =
        "at " + std::to_string(threads) + (threads == 1 ? " thread " : " threads ");
    std::string again;
    int remeasured = 0;
    for (size_t i : curve) {
      if (!points[i].remeasured) continue;
      again += (again.empty() ? "" : ", ") + SizeText(points[i].bytes);
      ++remeasured;
    }
    if (remeasured > 0) {
      notes.push_back("busy while measuring: " + at + std::to_string(remeasured) +
                      (remeasured == 1 ? " point (" : " points (") + again +
                      ") ran slower than a larger working set, so something slowed " +
                      (remeasured == 1 ? "it" : "them") + ": measured again, the faster kept");
    }
    int rises = 0;
    size_t first = 0;
    for (size_t i = 1; i < curve.size(); ++i) {
      if (Rises(points[curve[i - 1]], points[curve[i]]) && rises++ == 0) first = i;
    }
    if (rises == 0) continue;
    const CurvePoint& low = points[curve[first - 1]];
    const CurvePoint& high = points[curve[first]];
    char text[320];
    snprintf(text, sizeof text,
             "busy while measuring: %sthe bandwidth rose from %.1f GB/s at %s to %.1f GB/s at "
             "%s%s%s, more than two points within %.0f %% of one level differ: something slowed "
             "the smaller working set",
             at.c_str(), low.gbps, SizeText(low.bytes).c_str(), high.gbps,
             SizeText(high.bytes).c_str(),
             rises > 1 ? (" (and " + std::to_string(rises - 1) + " more such rise" +
                          (rises > 2 ? "s)" : ")")).c_str()
                       : "",
             remeasured > 0 ? ", measured again too" : "", 100 * kLevelBand);
    notes.push_back(text);
  }
  return notes;
}
