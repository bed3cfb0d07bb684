// The measured levels checked against what memory allows: more threads
// lower neither level, and a cache level stands clearly above the memory
// level. A curve that fails was disturbed while it was measured, and no
// verdict rests on it.
#include <cstdio>

#include "judge/rules.h"
#include "judge/judge.h"


LevelsCheck CheckLevels(const std::vector<Levels>& levels) {
  LevelsCheck check;
  // Each pair of thread counts, fewer first: a level of more threads may
  // stay where fewer left it, as threads share it, but not fall below.
  for (size_t a = 0; a < levels.size(); ++a) {
    for (size_t b = a + 1; b < levels.size(); ++b) {
      const Levels& fewer = levels[a];
      const Levels& more = levels[b];
      if (fewer.threads >= more.threads) continue;
      if (fewer.confirmed && more.confirmed &&
          more.memory_gbps < fewer.memory_gbps * (1 - kLevelFall)) {
        return {FailedLevelsCheck::kMemoryFell, fewer.threads, more.threads, fewer.memory_gbps,
                more.memory_gbps, kLevelFall};
      }
    }
  }
  for (size_t a = 0; a < levels.size(); ++a) {
    for (size_t b = a + 1; b < levels.size(); ++b) {
      const Levels& fewer = levels[a];
      const Levels& more = levels[b];
      if (fewer.threads >= more.threads) continue;
      if (fewer.cache_gbps > 0 && more.cache_gbps > 0 &&
          more.cache_gbps < fewer.cache_gbps * (1 - kLevelFall)) {
        return {FailedLevelsCheck::kCacheFell, fewer.threads, more.threads, fewer.cache_gbps,
                more.cache_gbps, kLevelFall};
      }
    }
  }
  for (const Levels& l : levels) {
    if (l.confirmed && l.cache_gbps > 0 && l.cache_gbps < l.memory_gbps * kCacheOverMemory) {
      return {FailedLevelsCheck::kLevelsClose, l.threads, l.threads, l.cache_gbps, l.memory_gbps,
              kCacheOverMemory};
    }
  }
  return check;
}

