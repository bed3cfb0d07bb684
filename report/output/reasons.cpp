// What measure/ found short of what it asked for, and what it took its
// sizes from, in words: the notes and the saved documents' words for
// people quote these.
#include <string>

#include "output/output.h"
#include "text/text.h"

// Maps enumerated reasons and size bases to English fragments through one switch per function.
// Each switch returns from its cases and lets one enumerator break to the return after it, so a
// value outside the enumeration still yields that closing text. No switch has a default, which
// lets a compiler warn when a new enumerator is left unhandled. The fragments carry no full stop,
// since callers set them inside longer sentences; nothing is shared between calls.
std::string PagesWhyWords(const PagesWhy& why) {
  switch (why.reason) {
    case NoHugePages::kSmallerThanPage:
      return "smaller than a 2 MiB page";
    case NoHugePages::kAdviceRefused:
      return "the system refused to advise 2 MiB pages (error " + std::to_string(why.error) + ")";
    case NoHugePages::kNotTold:
      return "the system does not tell its pages";
    case NoHugePages::kThpNever:
      return "transparent huge pages are never here";
    case NoHugePages::kPartlyGranted:
      // The shift by 20 rounds down to whole MiB: 7,340,032 bytes print as 7 MiB, and a grant
      // below 1 MiB prints as 0.
      return "the system granted 2 MiB pages for " + std::to_string(why.granted_bytes >> 20) +
             " MiB of " + std::to_string(why.bytes >> 20) + " MiB";
    case NoHugePages::kNoneGranted:
      return "the system granted no 2 MiB pages (memory fragmented, or a limit)";
    case NoHugePages::kNoLargePages:
      return "this Windows offers no large pages";
    case NoHugePages::kNoLockPrivilege:
      return "large pages need the lock-pages privilege (SeLockMemoryPrivilege), which this "
             "account does not hold";
    case NoHugePages::kLargePagesRefused:
      return "Windows refused large pages (error " + std::to_string(why.error) + ")";
    case NoHugePages::kNoMemory:
      return "no memory for the arrays advised for 2 MiB pages";
    case NoHugePages::kNone:
      break;
  }
  return "the system did not say why";
}

// Gives no size itself: ScalingNotes sets these words in brackets, after the total where there is
// one.
std::string SweepBasisWords(WorkingSetBasis basis) {
  switch (basis) {
    case WorkingSetBasis::kKnee:
      return "4 x the largest knee measured here";
    case WorkingSetBasis::kKneeAboveReported:
      return "4 x the largest knee measured here, above the reported last-level cache";
    case WorkingSetBasis::kReported:
      return "4 x the reported last-level cache, not measured";
    case WorkingSetBasis::kReportedAboveKnee:
      return "4 x the reported last-level cache, above the largest knee measured here";
    case WorkingSetBasis::kNothingTold:
      break;
  }
  // The 40 MiB is written out here and again in ScalingNotes' basis note; change both together.
  return "no cache size measured or told: memscale's 40 MiB per thread";
}

// Folds the two knee cases into one text and the two reported cases into another.
std::string LatencyBasisWords(WorkingSetBasis basis, long long bytes) {
  switch (basis) {
    case WorkingSetBasis::kKnee:
    case WorkingSetBasis::kKneeAboveReported:
      return "4 x the measured knee (" + SizeText(bytes) + ")";
    case WorkingSetBasis::kReported:
    case WorkingSetBasis::kReportedAboveKnee:
      return "4 x the reported last-level cache (" + SizeText(bytes) + ")";
    case WorkingSetBasis::kNothingTold:
      break;
  }
  // Here bytes is the figure that gets multiplied, so the text reads "4 x" and then the size.
  return "no cache size measured or told: 4 x " + SizeText(bytes);
}

std::string NotLoadedWords(NotLoaded why) {
  switch (why) {
    case NotLoaded::kOneCpu:
      return "one usable CPU: no other to load memory from";
    case NotLoaded::kNoArray:
      return "a load thread got no array";
    case NotLoaded::kLoaded:
      break;
  }
  // Empty when memory was loaded, so there is no reason to give.
  return "";
}

// The meaning of count depends on the kind: a chain count, a number of rounds out of left.of, or a
// size that SmallSizeText formats.
std::string LeftOutWords(const LeftOut& left) {
  switch (left.what) {
    case LeftOutKind::kChainsFrom:
      return "the chains from " + std::to_string(left.count) + " on";
    case LeftOutKind::kOneThreadNoMemory:
      return "one thread's bandwidth: no memory for its array";
    case LeftOutKind::kLoadedRounds:
      return "latency under load: " + std::to_string(left.count) + " of " +
             std::to_string(left.of) + " rounds (the budget)";
    case LeftOutKind::kSizesBudget:
      return "the sizes from " + SmallSizeText(left.count) + " on (the budget)";
    case LeftOutKind::kSizesNoMemory:
      return "the sizes from " + SmallSizeText(left.count) + " on: no memory for them";
    case LeftOutKind::kLoadedInterrupted:
      break;
  }
  return "latency under load (interrupted)";
}
