// Runs, and rounds of the thread sweep, made while something outside this
// system used the memory: the probe just before each (one thread's pass at
// the memory level) against the probes' level at rest over them all. CPU
// counts cannot see a neighbour on other cores of the host; its memory
// traffic slows the probe.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <utility>

#include "judge/judge.h"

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

// A normal law's standard deviation over its median absolute deviation.
constexpr double kSigmaPerMad = 1.4826;

// The level at rest, the quiet probes' spread about it and the limit below
// which a probe was disturbed, from the probes taken as quiet.
void RestOf(const std::vector<double>& quiet, double sigma_per_mad, DisturbedRuns* d) {
  d->rest_gbps = Median(quiet);
  std::vector<double> about;
  for (double p : quiet) about.push_back(std::fabs(p - d->rest_gbps));
  d->spread_gbps = sigma_per_mad * Median(about);
  d->limit_gbps =
      d->rest_gbps - std::max(kProbeSigmas * d->spread_gbps, kProbeFloor * d->rest_gbps);
  d->quiet = static_cast<int>(quiet.size());
}

// The probes judged: probes[i] beside item i, 0 where none was made.
DisturbedRuns JudgeProbes(const std::vector<double>& all) {
  DisturbedRuns d;
  std::vector<double> probes;
  for (double p : all) {
    if (p > 0) probes.push_back(p);
  }
  d.probed = static_cast<int>(probes.size());
  d.total = static_cast<int>(all.size());
  if (d.probed < kLeastProbed) return d;
  d.judged = true;
  // The upper half of the probes: quiet while a neighbour was there for at
  // most half the runs. Its median is the level at rest, its spread about
  // it the quiet probes' spread.
  std::vector<double> sorted = probes;
  std::sort(sorted.begin(), sorted.end());
  const size_t n = sorted.size();
  RestOf(std::vector<double>(sorted.begin() + static_cast<long>(n / 2), sorted.end()),
         kSigmaPerUpperMad, &d);
  // Where a neighbour was there for about half the runs, the upper half is
  // every quiet probe, not the upper half of them, and the factor above
  // overstates their spread by 1.7. With probes enough for two groups,
  // the first split of the lowest k from the rest, from those the upper
  // half's limit parts on, that agrees with itself decides: each of the k
  // lies below the limit that the rest, taken as quiet and whole, set, and
  // none of the rest does.
  const size_t parted = static_cast<size_t>(
      std::count_if(sorted.begin(), sorted.end(), [&d](double p) { return p < d.limit_gbps; }));
  for (size_t k = std::max<size_t>(parted, 1); n >= 2 * kLeastProbed && k + kLeastProbed <= n;
       ++k) {
    DisturbedRuns above = d;
    RestOf(std::vector<double>(sorted.begin() + static_cast<long>(k), sorted.end()),
           kSigmaPerMad, &above);
    if (sorted[k - 1] < above.limit_gbps && sorted[k] >= above.limit_gbps) {
      if (k > parted) d = above;
      break;
    }
  }
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i] > 0 && all[i] < d.limit_gbps) {
      d.runs.push_back(i);
      d.run_gbps.push_back(all[i]);
    }
  }
  return d;
}

// "disturbed, left out of best and median: 1 of 9 runs: ...", each
// disturbed one named by its label.

}  // namespace

DisturbedRuns FindDisturbed(const std::vector<Run>& runs) {
  std::vector<double> probes;
  for (const Run& run : runs) probes.push_back(run.probe_gbps);
  return JudgeProbes(probes);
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


DisturbedRounds FindDisturbedRounds(const Scaling& scaling) {
  DisturbedRounds d;
  for (const ScalingPoint& p : scaling.points) {
    if (p.probe_gbps <= 0) continue;
    const bool seen = std::any_of(d.rounds.begin(), d.rounds.end(), [&p](const SweepRound& r) {
      return r.placement == p.placement && r.round == p.round;
    });
    if (!seen) d.rounds.push_back({p.placement, p.round, p.probe_gbps});
  }
  std::vector<double> probes;
  for (const SweepRound& r : d.rounds) probes.push_back(r.probe_gbps);
  d.judged = JudgeProbes(probes);
  return d;
}

bool InDisturbedRound(const DisturbedRounds& d, const ScalingPoint& point) {
  for (size_t i : d.judged.runs) {
    if (d.rounds[i].placement == point.placement && d.rounds[i].round == point.round) return true;
  }
  return false;
}

std::vector<size_t> CountedPoints(const Scaling& scaling, const DisturbedRounds& d) {
  const auto disturbed = [&d](const ScalingPoint& p) { return InDisturbedRound(d, p); };
  // The placements' thread counts some quiet round measured.
  std::set<std::pair<std::string, int>> quiet;
  for (const ScalingPoint& p : scaling.points) {
    if (!disturbed(p)) quiet.insert({p.placement, p.threads});
  }
  std::vector<size_t> counted;
  for (size_t i = 0; i < scaling.points.size(); ++i) {
    const ScalingPoint& p = scaling.points[i];
    if (!disturbed(p) || quiet.count({p.placement, p.threads}) == 0) counted.push_back(i);
  }
  return counted;
}

