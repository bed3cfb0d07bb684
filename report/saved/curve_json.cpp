// The measured curve in saved results: its points, and its levels for
// other readers; read back as points, the levels found again by the same
// rules.
#include "core/memscale.h"
#include "saved/types.h"

namespace saved {

namespace {

// The most points a measured curve may hold (a sweep takes a few dozen).
constexpr size_t kMaxCurvePoints = 1000;

}  // namespace

Json HierarchyObject(const Hierarchy& h, const std::vector<Levels>& levels_found,
                     const std::string& method) {
  if (!h.measured()) return nullptr;
  Json points = Json::array();
  for (const CurvePoint& p : h.points) {
    points.push_back({{"threads", p.threads},
                      {"bytes", p.bytes},
                      {"gbps", Rounded(p.gbps)},
                      {"discarded", p.discarded},
                      {"remeasured", p.remeasured}});
  }
  Json levels = Json::array();
  for (const Levels& l : levels_found) {
    levels.push_back({{"threads", l.threads},
                      {"memory_confirmed", l.confirmed},
                      {"memory_gbps", Rounded(l.memory_gbps)},
                      {"memory_from_bytes", Count(l.confirmed ? l.memory_from_bytes : 0)},
                      {"cache_gbps", FigureOrNull(l.cache_gbps > 0, l.cache_gbps)},
                      {"knee_bytes", Count(l.knee_bytes)},
                      {"largest_bytes", l.largest_bytes}});
  }
  return {{"method", Text(method)},
          {"measured_seconds", Rounded(h.seconds)},
          {"limit_bytes", Count(h.limit_bytes)},
          {"major_faults_checked", h.faults_checked},
          {"cpus", Count(h.cpus)},
          {"other_work_share", ShareOrNull(h.other_share)},
          {"steal_share", ShareOrNull(h.steal_share)},
          {"points", points},
          {"levels", levels}};
}

// The measured curve. The levels saved beside it are for other readers:
// they are found again from the points, by the same rules.
Hierarchy HierarchyFromJson(const Json& j) {
  const std::string at = "hierarchy";
  Hierarchy h;
  h.seconds = Number(Member(j, "measured_seconds", at), at + ".measured_seconds", kMaxSeconds);
  h.limit_bytes = CountOrNull(j, "limit_bytes", at, kMaxMemoryBytes);
  h.faults_checked = Boolean(Member(j, "major_faults_checked", at), at + ".major_faults_checked");
  h.cpus = static_cast<int>(CountOrNull(j, "cpus", at, kMaxCpus));
  // Absent from curves saved before they were counted.
  h.other_share = ShareOrAbsent(j, "other_work_share", at);
  h.steal_share = ShareOrAbsent(j, "steal_share", at);
  const Json& points =
      ListOf(Member(j, "points", at), at + ".points", 1, kMaxCurvePoints, "points");
  for (size_t i = 0; i < points.size(); ++i) {
    const std::string p = at + ".points[" + std::to_string(i) + "]";
    CurvePoint point;
    point.threads =
        static_cast<int>(Integer(Member(points[i], "threads", p), p + ".threads", 1, MAX_THREADS));
    point.bytes = Integer(Member(points[i], "bytes", p), p + ".bytes", 1, kMaxMemoryBytes);
    point.gbps = Number(Member(points[i], "gbps", p), p + ".gbps", kMaxGbps);
    point.discarded = Boolean(Member(points[i], "discarded", p), p + ".discarded");
    // Absent from curves saved before points were measured again.
    if (points[i].contains("remeasured")) {
      point.remeasured = Boolean(points[i]["remeasured"], p + ".remeasured");
    }
    h.points.push_back(point);
  }
  return h;
}

}  // namespace saved
