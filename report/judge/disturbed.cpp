// Runs made while something outside this system used the memory: the probe
// beside each run (one thread's pass at the memory level) against the
// probes' level at rest over the report's runs. CPU counts cannot see a
// neighbour on other cores of the host; its memory traffic slows the probe.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "judge/trust.h"

namespace {

// The fewest probed runs that tell a level at rest.
constexpr int kLeastProbed = 5;
// The level at rest is the probes' upper quartile, not their median: a
// neighbour present for half the runs would pull the median down to
// between the two levels, and hide itself. (It only ever lowers a probe.)
constexpr double kRestQuantile = 0.75;
// A normal law's standard deviation over its median absolute deviation.
constexpr double kSigmaPerMad = 1.482602218505602;
// A probe this many robust standard deviations below the level at rest
// fell clearly below: a quiet probe does so about once in a thousand.
constexpr double kProbeSigmas = 3;
// And at least this share below it: a quiet machine's probes can agree
// within a per cent, and a run is not left out for less than a tenth.
constexpr double kProbeFloor = 0.10;

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

DisturbedRuns FindDisturbed(const std::vector<Run>& runs) {
  DisturbedRuns d;
  std::vector<double> probes;
  for (const Run& run : runs) {
    if (run.probe_gbps > 0) probes.push_back(run.probe_gbps);
  }
  d.probed = static_cast<int>(probes.size());
  d.total = static_cast<int>(runs.size());
  if (d.probed < kLeastProbed) return d;
  d.judged = true;
  std::vector<double> sorted = probes;
  std::sort(sorted.begin(), sorted.end());
  const size_t at = static_cast<size_t>(std::ceil(kRestQuantile * sorted.size())) - 1;
  d.rest_gbps = sorted[at];
  // The quiet probes' spread, the smaller of two robust measures: about
  // the median of them all, which a neighbour present for many runs
  // widens; and between probes one after the other, which only the runs
  // where a neighbour came or went widen, as it stays for a while.
  const double middle = Median(probes);
  std::vector<double> about, steps;
  for (size_t k = 0; k < probes.size(); ++k) {
    about.push_back(std::fabs(probes[k] - middle));
    if (k > 0) steps.push_back(std::fabs(probes[k] - probes[k - 1]));
  }
  d.spread_gbps = kSigmaPerMad * std::min(Median(about), Median(steps) / std::sqrt(2.0));
  d.limit_gbps = d.rest_gbps - std::max(kProbeSigmas * d.spread_gbps, kProbeFloor * d.rest_gbps);
  for (size_t i = 0; i < runs.size(); ++i) {
    if (runs[i].probe_gbps > 0 && runs[i].probe_gbps < d.limit_gbps) {
      d.runs.push_back(i);
      d.run_gbps.push_back(runs[i].probe_gbps);
    }
  }
  return d;
}

std::vector<Run> Undisturbed(const std::vector<Run>& runs, const DisturbedRuns& disturbed) {
  std::vector<Run> kept;
  size_t next = 0;
  for (size_t i = 0; i < runs.size(); ++i) {
    if (next < disturbed.runs.size() && disturbed.runs[next] == i) {
      ++next;
      continue;
    }
    kept.push_back(runs[i]);
  }
  return kept;
}

std::string DisturbedWords(const DisturbedRuns& d) {
  if (d.runs.empty()) return "";
  char text[160];
  std::string which;
  for (size_t k = 0; k < d.runs.size(); ++k) {
    snprintf(text, sizeof text, "run %zu %.1f GB/s", d.runs[k] + 1, d.run_gbps[k]);
    which += (which.empty() ? "" : ", ") + std::string(text);
  }
  snprintf(text, sizeof text,
           " against %.1f GB/s at rest, the upper quartile of %d probes; below %.1f GB/s counts)",
           d.rest_gbps, d.probed, d.limit_gbps);
  return "disturbed, left out of best and median: " + std::to_string(d.runs.size()) + " of " +
         std::to_string(d.total) + (d.total == 1 ? " run" : " runs") +
         ": the memory was busier than at rest: something outside this system (another tenant) "
         "used it (one thread's memory bandwidth probed just before each run: " + which + text;
}
