// Why a measurement got less than it asked for, and what its sizes were
// taken from: the reasons as the measurement found them, held as data.
// output/ words them, saved/ names them; nothing here is a sentence. Part
// of measure/'s offer, through measure.h.
#ifndef MEMSCALE_REPORT_MEASURE_REASONS_H
#define MEMSCALE_REPORT_MEASURE_REASONS_H

#include <vector>

// A working set meant for memory is at least this many times the cache it
// must overflow, as for memscale's own trials.
constexpr long long kPastCache = 4;

// What the largest working set of the sweep or of latency was taken from.
enum class WorkingSetBasis {
  kNothingTold,        // no cache size measured or told: the measurement's own default
  kKnee,               // 4 x the largest knee measured, no cache reported
  kKneeAboveReported,  // 4 x the knee, larger than the reported cache
  kReported,           // 4 x the reported cache, nothing measured
  kReportedAboveKnee,  // 4 x the reported cache, larger than the knee
};

// Why memory asked for in 2 MiB pages got none, or too few of them.
enum class NoHugePages {
  kNone,              // it got them
  kSmallerThanPage,   // the memory is smaller than one 2 MiB page
  kAdviceRefused,     // the system refused the advice (madvise); error is its errno
  kNotTold,           // the system does not tell its pages
  kThpNever,          // transparent huge pages are off ("[never]")
  kPartlyGranted,     // granted_bytes of bytes were granted
  kNoneGranted,       // none granted: memory fragmented, or a limit
  kNoLargePages,      // Windows offers no large pages
  kNoLockPrivilege,   // the account does not hold SeLockMemoryPrivilege
  kLargePagesRefused, // Windows refused them; error is GetLastError's
  kNoMemory,          // no memory for the arrays advised
};
struct PagesWhy {
  NoHugePages reason = NoHugePages::kNone;
  long long error = 0;          // the system's error number, where it refused
  long long granted_bytes = 0;  // kPartlyGranted: what was in 2 MiB pages
  long long bytes = 0;          // kPartlyGranted: of this much memory
  bool any() const { return reason != NoHugePages::kNone; }
  bool operator==(const PagesWhy& o) const {
    return reason == o.reason && error == o.error && granted_bytes == o.granted_bytes &&
           bytes == o.bytes;
  }
};

// Why latency under load was not measured.
enum class NotLoaded {
  kLoaded,     // it was
  kOneCpu,     // one usable CPU: no other to load memory from
  kNoArray,    // a load thread got no array
};

// What latency's budget, the memory or an interrupt left out.
enum class LeftOutKind {
  kChainsFrom,          // the chains from count on
  kOneThreadNoMemory,   // one thread's bandwidth: no memory for its array
  kLoadedRounds,        // count of of the rounds under load (the budget)
  kSizesBudget,         // the sizes from count bytes on (the budget)
  kSizesNoMemory,       // the sizes from count bytes on: no memory for them
  kLoadedInterrupted,   // latency under load (an interrupt)
};
struct LeftOut {
  LeftOutKind what = LeftOutKind::kChainsFrom;
  long long count = 0;  // chains, rounds or bytes, as what says
  int of = 0;           // kLoadedRounds: the rounds asked
  bool operator==(const LeftOut& o) const {
    return what == o.what && count == o.count && of == o.of;
  }
};

#endif  // MEMSCALE_REPORT_MEASURE_REASONS_H
