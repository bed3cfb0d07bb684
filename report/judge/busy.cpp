// Whether the machine was busy while the runs went on: its load, the time
// the hypervisor took, and trials whose runs spread far beyond the others'.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "judge/judge.h"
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
  char text[256];
  if (other > kOtherShare) {
    snprintf(text, sizeof text,
             "%s: other processes took %s %% of the CPU time while %s: other work ran beside "
             "them",
             prefix, Percent(other, kOtherShare).c_str(), during);
    notes.push_back(text);
  }
  if (steal > kStealShare) {
    snprintf(text, sizeof text,
             "%s: the hypervisor took %s %% of the CPU time while %s (steal time): other guests "
             "shared the CPUs",
             prefix, Percent(steal, kStealShare).c_str(), during);
    notes.push_back(text);
  }
  return notes;
}

// A trial's runs spread far beyond the others' when its slowest run took at
// least kSpreadFloor times its fastest, and that excess is kSpreadFactor
// times the median trial's; judged only with kSpreadRuns runs or more.
constexpr double kSpreadFloor = 1.25;
constexpr double kSpreadFactor = 3;
constexpr int kSpreadRuns = 3;

}  // namespace

std::vector<std::string> BusyNotes(const Machine& machine, const std::vector<Row>& rows) {
  // What ran beside the runs, counted over them; the load average when they
  // began is a decaying mean of the minute before, and only context.
  std::vector<std::string> notes =
      SharedCpuNotes(machine.other_share, machine.steal_share, "busy", "the runs went on");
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
                 "busy: N = %d: its slowest run took %.2f x its fastest, far beyond the other "
                 "trials (%.2f x at the median): something else ran during some runs",
                 r.n, spread, median);
        notes.push_back(text);
      }
    }
  }
  return notes;
}

std::vector<std::string> MeasuringBusyNotes(const Hierarchy& hierarchy) {
  std::vector<std::string> notes =
      SharedCpuNotes(hierarchy.other_share, hierarchy.steal_share, "busy while measuring",
                     "the caches were measured");
  // Bandwidth only falls as the working set grows, and two points within
  // the band of one level differ by at most (1 + band) / (1 - band): a
  // point more above the one before says something slowed that one. (A
  // rise within that is the curve's own shape or the machine's noise.)
  const double most = (1 + kLevelBand) / (1 - kLevelBand);
  for (const Levels& l : AllLevels(hierarchy)) {
    std::vector<CurvePoint> curve;
    for (const CurvePoint& p : hierarchy.points) {
      if (p.threads == l.threads && !p.discarded) curve.push_back(p);
    }
    std::sort(curve.begin(), curve.end(),
              [](const CurvePoint& a, const CurvePoint& b) { return a.bytes < b.bytes; });
    int rises = 0;
    size_t first = 0;
    for (size_t i = 1; i < curve.size(); ++i) {
      if (curve[i].gbps > curve[i - 1].gbps * most) {
        if (rises++ == 0) first = i;
      }
    }
    if (rises == 0) continue;
    char text[320];
    snprintf(text, sizeof text,
             "busy while measuring: at %d thread%s the bandwidth rose from %.1f GB/s at %s to "
             "%.1f GB/s at %s%s, more than two points within %.0f %% of one level differ: "
             "something slowed the smaller working set",
             l.threads, l.threads == 1 ? "" : "s", curve[first - 1].gbps,
             SizeText(curve[first - 1].bytes).c_str(), curve[first].gbps,
             SizeText(curve[first].bytes).c_str(),
             rises > 1 ? (" (and " + std::to_string(rises - 1) + " more such rise" +
                          (rises > 2 ? "s)" : ")")).c_str()
                       : "",
             100 * kLevelBand);
    notes.push_back(text);
  }
  return notes;
}
