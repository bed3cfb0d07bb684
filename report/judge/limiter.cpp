// What limits bandwidth at the saturation point, from latency: a memory
// system near its peak queues the loads, so its latency climbs as
// bandwidth stops; a core that keeps too few lines in flight meets no queue,
// so its latency stays near rest and more cores still add bandwidth. What
// the sweep counted comes first: threads moved onto other CPUs, or pages on
// another node, make its plateau no measure of memory at all.
#include <algorithm>

#include "judge/judge.h"
#include "judge/rules.h"
#include "text/text.h"

namespace {

// Bytes a load brings: one cache line.
constexpr double kLineBytes = 64;
// Bandwidth's growth over the last load levels beyond what this share of
// the load they offered more would give: still growing. A memory system
// near its peak turns more offered load into queueing, not bandwidth, and
// gives back well under half of it; a machine with room to spare gives
// back all of it.
constexpr double kFlattening = 0.5;
// Growth past that bound by no more than the saturation share may be the
// noise of two figures, which more rounds would settle.
constexpr double kNoiseGrowth = kSaturationShare;

// The level of the load idle: latency at rest over the very array the
// loaded chase runs over; else the largest size at rest.
const LatencyFigure* RestFigure(const Latency& latency) {
  for (const LoadedLatency& l : latency.loaded) {
    if (l.throttle >= 1) return &l.latency;
  }
  return latency.at_rest.empty() ? nullptr : &latency.at_rest.back().latency;
}


}  // namespace

long long MemoryLatencyFrom(const Latency& latency) {
  const std::vector<RestLatency>& sizes = latency.at_rest;
  if (sizes.size() < 2) return 0;
  const double level = sizes.back().latency.ns * (1 - kLatencyLevelBand);
  long long from = 0;
  for (size_t i = sizes.size(); i-- > 0;) {
    if (sizes[i].latency.ns < level) break;
    from = sizes[i].bytes;
  }
  // The largest size alone is no level.
  return from == sizes.back().bytes ? 0 : from;
}

Limiter FindLimiter(const Latency& latency, const Scaling& scaling, bool busy,
                    const std::vector<Saturation>* saturations) {
  Limiter l;
  for (const ScalingPoint& p : scaling.points) l.moved_points += p.moved;
  for (const PlacementPages& p : scaling.pages) {
    l.off_node += p.pages.elsewhere;
    l.sampled += p.pages.sampled;
  }
  const LatencyFigure* rest = RestFigure(latency);
  if (rest != nullptr) l.rest_ns = rest->ns;
  // k chains in flight at once take at least one chain's time per round,
  // so at most k lines overlap; a ratio above k is a slow one-chain figure
  // (another process), not more lines, and counts as k.
  for (const ChainsLatency& c : latency.chains) {
    if (c.ns > 0) {
      const double overlap = c.chains * latency.chains.front().ns / c.ns;
      l.lines_in_flight = std::max(l.lines_in_flight, std::min<double>(overlap, c.chains));
    }
  }
  if (l.rest_ns > 0) {
    l.core_gbps = l.lines_in_flight * kLineBytes / l.rest_ns;
    l.little_lines = latency.one_thread_gbps * l.rest_ns / kLineBytes;
  }
  // The heaviest load and the level after it.
  std::vector<const LoadedLatency*> loaded;
  for (const LoadedLatency& x : latency.loaded) {
    if (x.throttle < 1) loaded.push_back(&x);
  }
  std::sort(loaded.begin(), loaded.end(),
            [](const LoadedLatency* a, const LoadedLatency* b) { return a->throttle < b->throttle; });
  if (!loaded.empty()) {
    const LoadedLatency& heaviest = *loaded[0];
    l.loaded_ns = heaviest.latency.ns;
    l.loaded_gbps = heaviest.gbps;
    l.load_threads = heaviest.load_threads;
    if (loaded.size() > 1 && loaded[1]->gbps > 0) {
      l.last_growth = heaviest.gbps / loaded[1]->gbps - 1;
      l.load_growth = (1 - heaviest.throttle) / (1 - loaded[1]->throttle) - 1;
    }
    if (rest != nullptr && rest->ns > 0 && rest->ns_low > 0) {
      l.ratio = heaviest.latency.ns / rest->ns;
      l.ratio_low = heaviest.latency.ns_low / rest->ns_high;
      l.ratio_high = heaviest.latency.ns_high / rest->ns_low;
    }
  }
  l.unclear = Unclear::kNone;
  if (l.moved_points > 0 || (scaling.measured() && !scaling.pinned)) {
    l.kind = LimiterKind::kSharedCpus;
  } else if (l.off_node > 0) {
    l.kind = LimiterKind::kPagesOffNode;
  } else if (busy) {
    l.unclear = Unclear::kBusy;
  } else if (loaded.empty() || l.ratio <= 0) {
    l.unclear = Unclear::kNotLoaded;
  } else if (l.ratio_low >= kQueuedLatency) {
    // Latency climbed as bandwidth stopped, but not where the load's own
    // bandwidth or the pinned sweep still grew at its most threads: the
    // two answer one question, and until they agree it cannot be told.
    const std::vector<Saturation> pinned =
        saturations != nullptr ? *saturations : FindSaturation(scaling);
    const bool sweep_grew =
        !pinned.empty() && pinned.front().outcome == SaturationOutcome::kNotReached;
    if (l.last_growth > kFlattening * l.load_growth) {
      l.unclear = Unclear::kStillGrowing;
    } else if (sweep_grew) {
      l.unclear = Unclear::kSweepGrew;
    } else {
      l.kind = LimiterKind::kMemorySystem;
    }
  } else if (l.ratio_high < kQueuedLatency) {
    l.kind = LimiterKind::kCoreConcurrency;
  } else {
    // The range reaches across the bound: the rounds disagree on the side.
    l.unclear = Unclear::kOverlap;
  }
  if (l.kind != LimiterKind::kCannotTell) l.unclear = Unclear::kNone;
  l.loaded_rounds = latency.loaded_rounds;
  l.rounds_to_decide = latency.rounds_to_decide;
  l.ended = latency.ended;
  l.budget_seconds = latency.budget_seconds;
  return l;
}

bool LimiterOpen(const Limiter& l) {
  if (l.kind != LimiterKind::kCannotTell) return false;
  return l.unclear == Unclear::kOverlap ||
         (l.unclear == Unclear::kStillGrowing &&
          l.last_growth <= kFlattening * l.load_growth + kNoiseGrowth);
}

bool SaturationOpen(const Saturation& s) {
  if (s.outcome == SaturationOutcome::kOneCount) return false;
  return s.rounds_width > kSettledWidth;
}


