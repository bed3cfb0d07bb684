// The thread-count sweep in saved results: every point with where its
// threads ran, the pages' nodes, and each placement's saturation point for
// other readers; read back as points, the saturation found again.
#include <algorithm>
#include <map>
#include <utility>

#include "saved/types.h"
#include "machine/placement.h"
#include "measure/scaling.h"

namespace saved {

namespace {

// A thread-count sweep holds at most 24 counts in the rounds of its two
// placements: the first's up to kMostScalingRounds to decide, the
// other's kScalingRounds. Ten times that is refused.
constexpr size_t kMostPlannedCounts = 24;
constexpr size_t kMaxScalingPoints =
    10 * kMostPlannedCounts * (kMostScalingRounds + kScalingRounds);
constexpr size_t kMaxScalingCounts = 240;
// Placement names are ours: short.
constexpr size_t kMaxPlacements = 8;
constexpr size_t kMaxPlacementName = 32;

// Where the arrays' pages lay, per placement; null where not told.
Json PagesObject(const Scaling& scaling) {
  if (scaling.pages.empty()) return nullptr;
  Json pages = Json::array();
  for (const PlacementPages& p : scaling.pages) {
    pages.push_back({{"placement", p.placement},
                     {"sampled", p.pages.sampled},
                     {"off_node", p.pages.elsewhere}});
  }
  return pages;
}

// How saved results name a saturation point's outcome.
const char* SaturationOutcomeName(SaturationOutcome outcome) {
  switch (outcome) {
    case SaturationOutcome::kReached:
      return "reached";
    case SaturationOutcome::kNotReached:
      return "not reached";
    case SaturationOutcome::kDisagree:
      return "rounds disagree";
    case SaturationOutcome::kOneCount:
      break;
  }
  return "one thread count";
}

// Each thread count of each placement: its best round (a best case) and
// the median of its rounds, for other readers; read back from the points.
Json ByThreads(const Scaling& scaling, const ScalingReport& report) {
  Json rows = Json::array();
  for (const std::string& placement : scaling.placements) {
    const auto best = report.best.find(placement);
    if (best == report.best.end()) continue;
    const std::map<int, double>& median = report.median.at(placement);
    for (const auto& b : best->second) {
      rows.push_back({{"placement", placement},
                      {"threads", b.first},
                      {"best_gbps", Rounded(b.second)},
                      {"median_gbps", Rounded(median.at(b.first))}});
    }
  }
  return rows;
}

// A CPU number of a point's list (-1 for null where nulls is set). A
// big machine's sweep holds tens of thousands: the field's name is built
// only to refuse one.
int CpuAt(const Json& list, size_t k, const std::string& p, const char* field, bool nulls) {
  const Json& v = list[k];
  constexpr auto kMost = static_cast<unsigned long long>(kMaxCpuNumber);
  if (v.is_number_unsigned() && v.get<unsigned long long>() <= kMost) {
    return static_cast<int>(v.get<unsigned long long>());
  }
  if (nulls && v.is_null()) return -1;
  return static_cast<int>(
      Integer(v, p + field + "[" + std::to_string(k) + "]", 0, kMaxCpuNumber));
}


}  // namespace

Json ScalingObject(const Scaling& scaling, const ScalingReport& report, const std::string& method) {
  if (!scaling.measured()) return nullptr;
  const std::vector<Saturation>& saturations = report.saturations;
  Json points = Json::array();
  for (size_t i = 0; i < scaling.points.size(); ++i) {
    const ScalingPoint& p = scaling.points[i];
    Json ran_on = Json::array();
    for (int cpu : p.ran_on) ran_on.push_back(cpu >= 0 ? Json(cpu) : Json(nullptr));
    points.push_back({{"threads", p.threads},
                      {"placement", p.placement},
                      {"round", p.round},
                      {"gbps", Rounded(p.gbps)},
                      {"cpus", p.cpus},
                      {"ran_on", ran_on},
                      {"moved", p.moved}});
    // Only points probed: sweeps saved before keep their bytes.
    // Only points with their repetitions' spread: sweeps saved before keep
    // their bytes.
    if (p.slowest_gbps > 0) points.back()["slowest_gbps"] = Rounded(p.slowest_gbps);
    if (p.probe_gbps > 0) {
      points.back()["probe_gbps"] = Rounded(p.probe_gbps);
      points.back()["disturbed"] = i < report.point_disturbed.size() && report.point_disturbed[i];
    }
  }
  Json saturation = Json::array();
  for (const Saturation& s : saturations) {
    saturation.push_back({{"placement", s.placement},
                          {"threads", s.threads},
                          {"low", s.low},
                          {"high", s.high},
                          {"gbps", Rounded(s.gbps)},
                          {"best_gbps", Rounded(s.best_gbps)},
                          {"spread", Rounded(s.spread)},
                          {"half_width", Rounded(s.half_width)},
                          {"within_spread", ShareOrNull(s.within_spread)},
                          {"rounds", s.rounds},
                          {"reached", s.outcome == SaturationOutcome::kReached},
                          {"outcome", SaturationOutcomeName(s.outcome)},
                          {"one_thread_share", ShareOrNull(s.one_thread_share)}});
  }
  Json json = {{"method", Text(method)},
          {"basis", WorkingSetBasisName(scaling.basis)},
          {"total_bytes", Count(scaling.total_bytes)},
          {"seconds", Rounded(scaling.seconds)},
          {"budget_seconds", scaling.budget_seconds},
          {"rounds", scaling.rounds},
          {"rounds_asked", scaling.rounds_asked},
          {"counts", scaling.counts},
          {"placements", scaling.placements},
          {"pinned", scaling.pinned},
          {"other_work_share",
           ShareOrNull(scaling.other_share)},
          {"steal_share", ShareOrNull(scaling.steal_share)},
          {"points", points},
          {"by_threads", ByThreads(scaling, report)},
          {"saturation", saturation},
          {"pages", PagesObject(scaling)}};
  // Only where rounds were made to decide: sweeps saved before keep their
  // bytes.
  if (scaling.ended != RoundsEnded::kAsked || scaling.rounds_to_decide > 0) {
    json["rounds_to_decide"] = scaling.rounds_to_decide;
    json["ended"] = RoundsEndedName(scaling.ended);
  }
  return json;
}


// The thread-count sweep: every field with its type and range; the
// saturation points saved beside it are found again from the points.
Scaling ScalingFromJson(const Json& j) {
  const std::string at = "scaling";
  Scaling s;
  s.basis = WorkingSetBasisFromJson(Member(j, "basis", at), at + ".basis");
  s.total_bytes = CountOrNull(j, "total_bytes", at, kMaxMemoryBytes);
  s.seconds = Number(Member(j, "seconds", at), at + ".seconds", kMaxSeconds);
  s.budget_seconds = Number(Member(j, "budget_seconds", at), at + ".budget_seconds", kMaxSeconds);
  s.rounds = static_cast<int>(Integer(Member(j, "rounds", at), at + ".rounds", 0, kMaxRounds));
  s.rounds_asked = static_cast<int>(
      Integer(Member(j, "rounds_asked", at), at + ".rounds_asked", 0, kMaxRounds));
  s.pinned = Boolean(Member(j, "pinned", at), at + ".pinned");
  // Absent from sweeps that made no round to decide.
  if (j.contains("ended")) {
    s.ended = RoundsEndedFromJson(j["ended"], at + ".ended");
    s.rounds_to_decide = static_cast<int>(
        Integer(Member(j, "rounds_to_decide", at), at + ".rounds_to_decide", 0, kMaxRounds));
  }
  // Null where the system does not tell; absent where not counted.
  s.other_share = ShareOrAbsent(j, "other_work_share", at);
  s.steal_share = ShareOrAbsent(j, "steal_share", at);
  const Json& counts =
      ListOf(Member(j, "counts", at), at + ".counts", 0, kMaxScalingCounts, "thread counts");
  for (size_t i = 0; i < counts.size(); ++i) {
    s.counts.push_back(static_cast<int>(
        Integer(counts[i], at + ".counts[" + std::to_string(i) + "]", 1, kMaxCpus)));
  }
  const Json& placements =
      ListOf(Member(j, "placements", at), at + ".placements", 1, kMaxPlacements, "placements");
  for (size_t i = 0; i < placements.size(); ++i) {
    const std::string p = at + ".placements[" + std::to_string(i) + "]";
    const std::string name = Text(placements[i], p);
    if (name.empty() || name.size() > kMaxPlacementName) throw BadField(p, "not a placement");
    s.placements.push_back(name);
  }
  const Json& points =
      ListOf(Member(j, "points", at), at + ".points", 1, kMaxScalingPoints, "points");
  for (size_t i = 0; i < points.size(); ++i) {
    const std::string p = at + ".points[" + std::to_string(i) + "]";
    const Json& q = points[i];
    ScalingPoint point;
    point.threads = static_cast<int>(Integer(Member(q, "threads", p), p + ".threads", 1, kMaxCpus));
    point.placement = Text(Member(q, "placement", p), p + ".placement");
    if (std::find(s.placements.begin(), s.placements.end(), point.placement) ==
        s.placements.end()) {
      throw BadField(p + ".placement", "not one of the placements listed");
    }
    point.round = static_cast<int>(Integer(Member(q, "round", p), p + ".round", 0, kMaxRounds));
    point.gbps = Number(Member(q, "gbps", p), p + ".gbps", kMaxGbps);
    const Json& cpus = Member(q, "cpus", p);
    if (!cpus.is_array() || cpus.size() != static_cast<size_t>(point.threads)) {
      throw BadField(p + ".cpus", "not a list of a CPU per thread");
    }
    point.cpus.reserve(cpus.size());
    for (size_t k = 0; k < cpus.size(); ++k) {
      point.cpus.push_back(CpuAt(cpus, k, p, ".cpus", false));
    }
    const Json& ran_on = Member(q, "ran_on", p);
    if (!ran_on.is_array() || ran_on.size() != 2 * cpus.size()) {
      throw BadField(p + ".ran_on", "not a list of two CPUs per thread");
    }
    point.ran_on.reserve(ran_on.size());
    for (size_t k = 0; k < ran_on.size(); ++k) {
      point.ran_on.push_back(CpuAt(ran_on, k, p, ".ran_on", true));
    }
    point.moved = Boolean(Member(q, "moved", p), p + ".moved");
    // Absent from sweeps saved before the repetitions' spread was kept.
    if (q.contains("slowest_gbps")) {
      point.slowest_gbps = Number(q["slowest_gbps"], p + ".slowest_gbps", kMaxGbps);
      if (point.slowest_gbps > point.gbps) {
        throw BadField(p + ".slowest_gbps", "faster than the point, its fastest repetition");
      }
    }
    // Absent from points made without a probe before their round; whether
    // the round was disturbed is judged again from the probes.
    if (q.contains("probe_gbps")) {
      point.probe_gbps = Number(q["probe_gbps"], p + ".probe_gbps", kMostProbeGbps);
    }
    s.points.push_back(std::move(point));
  }
  // Absent from sweeps saved before the pages were counted; null where the
  // system did not tell.
  if (j.contains("pages") && !j["pages"].is_null()) {
    const Json& pages = j["pages"];
    if (!pages.is_array() || pages.size() > s.placements.size()) {
      throw BadField(at + ".pages", "not a list of at most one count per placement");
    }
    for (size_t i = 0; i < pages.size(); ++i) {
      const std::string p = at + ".pages[" + std::to_string(i) + "]";
      PlacementPages counted;
      counted.placement = Text(Member(pages[i], "placement", p), p + ".placement");
      if (std::find(s.placements.begin(), s.placements.end(), counted.placement) ==
          s.placements.end()) {
        throw BadField(p + ".placement", "not one of the placements listed");
      }
      for (const PlacementPages& before : s.pages) {
        if (before.placement == counted.placement) {
          throw BadField(p + ".placement", counted.placement + " twice");
        }
      }
      counted.pages.sampled =
          Integer(Member(pages[i], "sampled", p), p + ".sampled", 0, kMaxMemoryBytes);
      counted.pages.elsewhere = Integer(Member(pages[i], "off_node", p), p + ".off_node", 0,
                                        counted.pages.sampled);
      s.pages.push_back(counted);
    }
  }
  return s;
}

}  // namespace saved
