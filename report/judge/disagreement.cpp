// Whether the last-level cache the system reports is one these runs could
// use: held against the knee of each confirmed memory level measured.
#include <algorithm>

#include "judge/judge.h"
#include "judge/rules.h"

CacheDisagreement JudgeReportedCache(const Machine& machine, const std::vector<Levels>& levels) {
  CacheDisagreement d;
  d.reported_bytes = LastLevelCacheTotal(machine, &d.one_instance);
  if (d.reported_bytes <= 0) {
    d.reported_bytes = 0;
    return d;
  }
  for (const Levels& l : levels) {
    // Only a confirmed memory level tells where memory begins.
    if (l.knee_bytes > 0 && l.confirmed) d.knee_bytes = std::max(d.knee_bytes, l.knee_bytes);
  }
  d.disagrees = d.knee_bytes > 0 && (d.reported_bytes > kDisagreement * d.knee_bytes ||
                                     d.reported_bytes * kDisagreement < d.knee_bytes);
  return d;
}
