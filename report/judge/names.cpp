// The names of the findings' kinds, as saved results, the exports and the
// charts give them: data names, fixed as the saved formats are.
#include "judge/findings.h"

// Two kinds share one name here: kNotJudged and kUnknown both leave the switch and come back as
// "unknown", so the name alone cannot tell them apart.
const char* TimedName(Timed timed) {
  switch (timed) {
    case Timed::kCache: return "cache";
    case Timed::kBetween: return "between";
    case Timed::kMemory: return "memory";
    case Timed::kNotJudged:
    case Timed::kUnknown: break;
  }
  return "unknown";
}

// The switch has no default, so a compiler that checks enum switches can point out a kind added
// without a name; until it gets one it would read "cannot tell".
const char* LimiterName(LimiterKind kind) {
  switch (kind) {
    case LimiterKind::kMemorySystem:
      return "memory system";
    case LimiterKind::kCoreConcurrency:
      return "core concurrency";
    case LimiterKind::kSharedCpus:
      return "shared CPUs";
    case LimiterKind::kPagesOffNode:
      return "pages off node";
    case LimiterKind::kCannotTell:
      break;
  }
  return "cannot tell";
}

// kNone gives an empty string, not a null pointer, so the result can be printed or compared as it
// is.
const char* UnclearName(Unclear unclear) {
  switch (unclear) {
    case Unclear::kNone:
      return "";
    case Unclear::kNotLoaded:
      return "not measured under load";
    case Unclear::kBusy:
      return "busy";
    case Unclear::kOverlap:
      return "ranges overlap";
    case Unclear::kSweepGrew:
      return "the sweep still grew";
    case Unclear::kStillGrowing:
      break;
  }
  return "bandwidth still grew";
}

// kNotMeasured, the value a PageSizeRatio or PageSizeEffect starts with, takes the return after
// the switch.
const char* PageSizeVerdictName(PageSizeVerdict verdict) {
  switch (verdict) {
    case PageSizeVerdict::kNotGranted:
      return "not granted";
    case PageSizeVerdict::kBothHuge:
      return "both in 2 MiB pages";
    case PageSizeVerdict::kFaster:
      return "faster";
    case PageSizeVerdict::kSlower:
      return "slower";
    case PageSizeVerdict::kWithinNoise:
      return "within noise";
    case PageSizeVerdict::kUnclear:
      return "unclear";
    case PageSizeVerdict::kNotMeasured:
      break;
  }
  return "not measured";
}
