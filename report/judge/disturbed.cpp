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
// The level at rest is the median of the probes' upper half, not of them
// all: a neighbour present for half the runs would pull the median down to
// between the two levels, and hide itself. (It only ever lowers a probe.)
// A normal law's standard deviation over the median absolute deviation of
// its upper half about that half's median (0.399 sigma): the upper half
// is what a neighbour, which only lowers probes, leaves quiet.
constexpr double kSigmaPerUpperMad = 2.5057;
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
  // The upper half of the probes: quiet while a neighbour was there for at
  // most half the runs. Its median is the level at rest, its spread about
  // it the quiet probes' spread.
  std::vector<double> sorted = probes;
  std::sort(sorted.begin(), sorted.end());
  const std::vector<double> upper(sorted.begin() + static_cast<long>(sorted.size() / 2),
                                  sorted.end());
  d.rest_gbps = Median(upper);
  std::vector<double> about;
  for (double p : upper) about.push_back(std::fabs(p - d.rest_gbps));
  d.spread_gbps = kSigmaPerUpperMad * Median(about);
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
           " against %.1f GB/s at rest, the median of the upper half of %d probes; below %.1f "
           "GB/s counts)",
           d.rest_gbps, d.probed, d.limit_gbps);
  return "disturbed, left out of best and median: " + std::to_string(d.runs.size()) + " of " +
         std::to_string(d.total) + (d.total == 1 ? " run" : " runs") +
         ": the memory was busier than at rest: something outside this system (another tenant) "
         "used it (one thread's memory bandwidth probed just before each run: " + which + text;
}
