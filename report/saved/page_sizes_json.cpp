// The memory level on both page sizes in saved results: every round's
// figure with what the system granted, and the effect as judged, for other
// readers; read back as the rounds, the effect judged again.
#include "judge/findings.h"
#include "saved/types.h"

namespace saved {

namespace {

// A page the system states: 4 KiB to 1 GiB on the machines there are.
constexpr long long kMostPageBytes = 1LL << 30;
// Rounds of two page sizes at two thread counts: ten times that is refused.
constexpr size_t kMostPageSizePoints = 10 * kPageSizeRounds * 2 * 2;
constexpr long long kMostRound = 1000;

}  // namespace

Json PageSizesObject(const PageSizes& sizes, const PageSizeEffect& effect) {
  Json points = Json::array();
  for (const PageSizePoint& p : sizes.points) {
    points.push_back({{"page_bytes", p.page_bytes},
                      {"threads", p.threads},
                      {"round", p.round},
                      {"gbps", Rounded(p.gbps)},
                      {"bytes", p.bytes},
                      {"granted_bytes", p.granted_bytes < 0 ? Json(nullptr) : Json(p.granted_bytes)}});
  }
  Json ratios = Json::array();
  for (const PageSizeRatio& r : effect.ratios) {
    ratios.push_back({{"threads", r.threads},
                      {"system_gbps", Rounded(r.system_gbps)},
                      {"huge_gbps", Rounded(r.huge_gbps)},
                      {"ratio", Rounded(r.ratio)},
                      {"ratio_low", FigureOrNull(r.interval.known, r.interval.low)},
                      {"ratio_high", FigureOrNull(r.interval.known, r.interval.high)},
                      {"level", FigureOrNull(r.interval.known, r.interval.level)},
                      {"rounds", r.rounds},
                      {"verdict", PageSizeVerdictName(r.verdict)}});
  }
  return {{"system_page_bytes", sizes.system_page_bytes},
          {"why_not_huge", PagesWhyObject(sizes.why_not_huge)},
          {"seconds", Rounded(sizes.seconds)},
          {"points", points},
          {"verdict", PageSizeVerdictName(effect.verdict)},
          {"ratios", ratios}};
}

PageSizes PageSizesFromJson(const Json& j, std::vector<std::string>* mended) {
  const std::string at = "page_sizes";
  if (!j.is_object()) throw BadField(at, "not an object");
  PageSizes sizes;
  sizes.system_page_bytes =
      Integer(Member(j, "system_page_bytes", at), at + ".system_page_bytes", 1, kMostPageBytes);
  sizes.why_not_huge = PagesWhyFromJson(j, "why_not_huge", at);
  sizes.seconds = Number(Member(j, "seconds", at), at + ".seconds", kMaxSeconds);
  const Json& points =
      ListOf(Member(j, "points", at), at + ".points", 1, kMostPageSizePoints, "points");
  for (size_t i = 0; i < points.size(); ++i) {
    const std::string p = at + ".points[" + std::to_string(i) + "]";
    const Json& q = points[i];
    PageSizePoint point;
    point.page_bytes = Integer(Member(q, "page_bytes", p), p + ".page_bytes", 1, kMostPageBytes);
    if (point.page_bytes != sizes.system_page_bytes && point.page_bytes != kHugePageBytes) {
      throw BadField(p + ".page_bytes", "neither the system's page nor 2 MiB");
    }
    point.threads = static_cast<int>(Integer(Member(q, "threads", p), p + ".threads", 1, kMaxCpus));
    point.round = static_cast<int>(Integer(Member(q, "round", p), p + ".round", 0, kMostRound));
    point.gbps = Number(Member(q, "gbps", p), p + ".gbps", kMaxGbps);
    point.bytes = Integer(Member(q, "bytes", p), p + ".bytes", 1, kMaxMemoryBytes);
    const Json& granted = Member(q, "granted_bytes", p);
    point.granted_bytes =
        granted.is_null() ? -1 : Integer(granted, p + ".granted_bytes", 0, kMaxMemoryBytes);
    // Written so by versions whose advice could reach a neighbouring
    // array, and which counted a mapping that held more than the point:
    // no more than all of the point's bytes can lie in 2 MiB pages.
    if (point.granted_bytes > point.bytes) {
      mended->push_back(p + ".granted_bytes: " + std::to_string(point.granted_bytes) +
                        " is more than the point's " + std::to_string(point.bytes) +
                        " bytes: read as " + std::to_string(point.bytes));
      point.granted_bytes = point.bytes;
    }
    sizes.points.push_back(point);
  }
  return sizes;
}

}  // namespace saved
