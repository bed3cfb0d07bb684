// What 2 MiB pages change: the rounds paired by thread count, the median
// ratio with the interval the order statistics give it, and the verdict.
#include "judge/judge.h"
#include "judge/rules.h"

#include <algorithm>


namespace {

// The arrays count as in 2 MiB pages where at least kGrantedShare of them is.
bool InHugePages(long long granted, long long bytes) {
  return granted >= 0 && bytes > 0 &&
         static_cast<double>(granted) >= kGrantedShare * static_cast<double>(bytes);
}

PageSizeVerdict VerdictOf(const PageSizeRatio& r) {
  if (r.huge_granted >= 0 && !InHugePages(r.huge_granted, r.bytes)) {
    return PageSizeVerdict::kNotGranted;
  }
  if (InHugePages(r.system_granted, r.bytes)) return PageSizeVerdict::kBothHuge;
  if (!r.interval.known) return PageSizeVerdict::kUnclear;
  if (r.interval.low > 1 && r.ratio >= 1 + kPageSizeFloor) return PageSizeVerdict::kFaster;
  if (r.interval.high < 1 && r.ratio <= 1 - kPageSizeFloor) return PageSizeVerdict::kSlower;
  if (r.interval.low >= 1 - kPageSizeFloor && r.interval.high <= 1 + kPageSizeFloor) {
    return PageSizeVerdict::kWithinNoise;
  }
  return PageSizeVerdict::kUnclear;
}

}  // namespace

PageSizeEffect JudgePageSizes(const PageSizes& sizes, const std::string& thp) {
  PageSizeEffect effect;
  effect.why_not_huge = sizes.why_not_huge;
  effect.thp = thp;
  effect.thp_mode = ThpModeOf(thp);
  effect.system_page_bytes = sizes.system_page_bytes;
  std::vector<int> counts;
  for (const PageSizePoint& p : sizes.points) {
    if (std::find(counts.begin(), counts.end(), p.threads) == counts.end()) {
      counts.push_back(p.threads);
    }
  }
  std::sort(counts.begin(), counts.end());
  for (int t : counts) {
    PageSizeRatio r;
    r.threads = t;
    std::vector<double> system, huge, ratios;
    for (const PageSizePoint& p : sizes.points) {
      if (p.threads != t || p.page_bytes == kHugePageBytes) continue;
      system.push_back(p.gbps);
      r.system_granted = p.granted_bytes;
      r.bytes = p.bytes;
      // Its round's other page size, at the same threads.
      for (const PageSizePoint& q : sizes.points) {
        if (q.threads == t && q.round == p.round && q.page_bytes == kHugePageBytes &&
            p.gbps > 0 && q.gbps > 0) {
          huge.push_back(q.gbps);
          ratios.push_back(q.gbps / p.gbps);
          r.huge_granted = q.granted_bytes;
        }
      }
    }
    if (ratios.empty()) continue;
    r.system_gbps = Median(system);
    r.huge_gbps = Median(huge);
    r.rounds = static_cast<int>(ratios.size());
    r.ratio = Median(ratios);
    std::sort(ratios.begin(), ratios.end());
    // The widest interval the rounds give where they are too few for 95 %:
    // lowest to highest, at its own, lower, confidence.
    const int n = r.rounds;
    const int j = std::max(1, MedianIntervalRank(n, kIntervalLevel));
    if (n >= 2) {
      r.interval.known = true;
      r.interval.low = ratios[j - 1];
      r.interval.high = ratios[n - j];
      r.interval.level = MedianIntervalLevel(n, j);
    }
    r.verdict = VerdictOf(r);
    effect.ratios.push_back(r);
  }
  if (!effect.ratios.empty()) effect.verdict = effect.ratios.front().verdict;
  return effect;
}

void CountPageSize(const PageSizeEffect& effect, Limiter* limiter) {
  limiter->page_size_gain = 0;
  if (effect.verdict == PageSizeVerdict::kFaster && !effect.ratios.empty()) {
    limiter->page_size_gain = effect.ratios.front().ratio - 1;
  }
}

