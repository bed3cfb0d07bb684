// The measured levels checked against what memory allows: more threads
// lower neither level, and a cache level stands clearly above the memory
// level. A curve that fails was disturbed while it was measured, and no
// verdict rests on it.
#include <cstdio>

#include "judge/rules.h"
#include "judge/trust.h"

namespace {

std::string Threads(int threads) {
  return std::to_string(threads) + (threads == 1 ? " thread" : " threads");
}

}  // namespace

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
        return {LevelCheck::kMemoryFell, fewer.threads, more.threads, fewer.memory_gbps,
                more.memory_gbps};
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
        return {LevelCheck::kCacheFell, fewer.threads, more.threads, fewer.cache_gbps,
                more.cache_gbps};
      }
    }
  }
  for (const Levels& l : levels) {
    if (l.confirmed && l.cache_gbps > 0 && l.cache_gbps < l.memory_gbps * kCacheOverMemory) {
      return {LevelCheck::kLevelsClose, l.threads, l.threads, l.cache_gbps, l.memory_gbps};
    }
  }
  return check;
}

std::string LevelsCheckWords(const LevelsCheck& check) {
  char text[256];
  switch (check.failed) {
    case LevelCheck::kPassed:
      return "";
    case LevelCheck::kMemoryFell:
    case LevelCheck::kCacheFell:
      snprintf(text, sizeof text,
               "the %s level at %s (%.1f GB/s) lies below %s's (%.1f GB/s) by more than %.0f %%, "
               "where more threads never lower it",
               check.failed == LevelCheck::kMemoryFell ? "memory" : "cache",
               Threads(check.more).c_str(), check.more_gbps, Threads(check.fewer).c_str(),
               check.fewer_gbps, 100 * kLevelFall);
      return text;
    case LevelCheck::kLevelsClose:
      break;
  }
  snprintf(text, sizeof text,
           "the cache level at %s (%.1f GB/s) is only %.2f x the memory level (%.1f GB/s), "
           "where a cache gives at least %.2f x",
           Threads(check.fewer).c_str(), check.fewer_gbps, check.fewer_gbps / check.more_gbps,
           check.more_gbps, kCacheOverMemory);
  return text;
}
