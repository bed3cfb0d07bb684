// The headline in words: where aggregate bandwidth stops growing and its
// likely cause, with the saturation points of the pinned sweep it rests on.
#include <cstdio>

#include "core/memscale.h"
#include "output/output.h"
#include "text/text.h"

std::string SaturationWords(const Saturation& s) {
  char figure[64];
  snprintf(figure, sizeof figure, "%.1f GB/s", s.gbps);
  // Follows the saturation point's own count; the interval in kDisagree chooses its singular by
  // its upper end instead.
  const std::string threads = s.threads == 1 ? " thread" : " threads";
  // Used where runs disagree: low 6 and high 6 give "6", low 5 and high 7 give "5-7".
  const std::string range =
      s.low == s.high ? std::to_string(s.low) : std::to_string(s.low) + "-" + std::to_string(s.high);
  // Each outcome uses the same figure differently: the bandwidth at saturation, at the most
  // threads measured, or of the plateau. kOneCount leaves the switch for the sentence at the end,
  // since one count shows neither growth nor its stop.
  switch (s.outcome) {
    case SaturationOutcome::kReached:
      return "saturates at " + std::to_string(s.threads) + threads + " (" +
             std::to_string(s.low) + "-" + std::to_string(s.high) + ") at " + figure + ", " +
             s.placement;
    case SaturationOutcome::kNotReached:
      return "still grew at " + std::to_string(s.most_threads) + " threads (" + figure + ", " +
             s.placement + "): not reached within the usable CPUs";
    case SaturationOutcome::kDisagree:
      return "saturation at " + range + (s.high == 1 ? " thread" : " threads") +
             ", or not reached within " + std::to_string(s.most_threads) +
             " threads: another run may find either (plateau " + figure + ", " + s.placement + ")";
    case SaturationOutcome::kOneCount:
      break;
  }
  return "one thread measured (" + std::string(figure) + ", " + s.placement +
         "): with one usable CPU there is no saturation to find";
}

std::string PinnedSaturation(const std::vector<Saturation>& saturations) {
  // One clause for each saturation, in the order given. An empty list gives "", which
  // HeadlineWords takes to mean that no pinned sweep was made.
  std::string text;
  for (const Saturation& s : saturations) {
    text += (text.empty() ? "" : "; ") + SaturationWords(s);
  }
  return text;
}

namespace {

// "N = 3-5"; "N = 4" where the interval is one count.
std::string TrialRange(int low, int high) {
  return "N = " + (low == high ? std::to_string(low)
                               : std::to_string(low) + "-" + std::to_string(high));
}

// kStops: where the figures come from: "" for the best of the runs, else
// the runs' curve, and where another run would stop.
std::string CurveBasis(const Finding& f) {
  if (f.runs == 0) return "";
  // Starts with a comma because it continues a bracket that HeadlineWords opened. With 5 runs, low
  // 3, high 5, either set and last_n 8: ", on the curve of 5 runs; another run: N = 3-5, or still
  // growing at N = 8".
  return ", on the curve of " + std::to_string(f.runs) + " runs; another run: " + TrialRange(f.low, f.high) +
         (f.either ? ", or still growing at N = " + std::to_string(f.last_n) : "");
}

}  // namespace

// The growth chooses the sentence. pinned is read only where the runs still grew; where the pinned
// sweep settled the matter, the finding's own f.pinned is used. An empty result means there is no
// headline.
std::string HeadlineWords(const Finding& f, const std::vector<Saturation>& pinned) {
  switch (f.growth) {
    case Growth::kNoFigure:
      return "";
    case Growth::kFlat: {
      char flat[200];
      // The band is a fraction, printed in per cent. Both figures are given, so a reader can check
      // that the highest lies within it of the first.
      snprintf(flat, sizeof flat,
               "the highest %s, %.2f GB/s at N = %d, is within %.0f %% of N = 1's "
               "%.2f GB/s",
               f.runs > 0 ? "bandwidth on the runs' curve" : "best bandwidth", f.highest_gbps,
               f.highest_n, 100 * f.band, f.first_gbps);
      return std::string("aggregate bandwidth did not grow with the workers: ") + flat;
    }
    case Growth::kStillGrew: {
      char grew[160];
      snprintf(grew, sizeof grew, "%.2f GB/s at N = %d", f.highest_gbps, f.highest_n);
      // Where a pinned sweep exists, its words replace the guess at the end of this sentence about
      // where the limit lies.
      const std::string sweep = PinnedSaturation(pinned);
      // Only the last trial within the share of the highest: it is the
      // highest.
      std::string highest = f.runs > 0 ? " (the highest on the curve of " +
                                             std::to_string(f.runs) + " runs is the last trial's, "
                                       : std::string(" (the highest best bandwidth is the last trial's, ");
      highest += std::string(grew) + ")";
      // Another run may stop, so the claim is softened twice: the interval is added here, and
      // below the limit "may lie" beyond instead of "lies" beyond.
      if (f.either) highest += ", or it stops at " + TrialRange(f.low, f.high) + " in another run";
      // The count after "beyond" is spelled out in words, so that text has to change together with
      // MAX_THREADS.
      return "aggregate bandwidth still grew through N = " + std::to_string(f.last_n) + highest +
             (!sweep.empty() ? "; measured here with threads pinned: " + sweep
                             : std::string(f.either ? ": the limit may lie beyond "
                                                    : ": the limit lies beyond ") +
                                   (f.last_n == MAX_THREADS ? "eight workers"
                                                            : "the trials that finished"));
    }
    case Growth::kGrewPinned: {
      char grew[200];
      // stop_n is where the runs came within the share of their highest; the pinned sweep, which
      // went past them, then says where growth ends.
      snprintf(grew, sizeof grew,
               "the runs grew to N = %d (%.2f GB/s), within %.0f %% of that from N = %d",
               f.highest_n, f.highest_gbps, 100 * kSaturationShare, f.stop_n);
      std::string note = std::string("aggregate bandwidth: ") + grew +
                         "; measured here with threads pinned, past them: " +
                         SaturationWords(f.pinned);
      // Tests whether there is a cause, not which one, so a finding with this growth must carry no
      // cause but measured main memory.
      if (!f.causes.empty()) note += "; likely cause: main memory bandwidth (measured)";
      return note;
    }
    case Growth::kStops:
      break;
  }
  // The stop is the first N near enough to the highest, so the two figures may differ. If the
  // share were 0.95 and the highest 20 GB/s at N = 8, an N = 5 with 19.2 GB/s would be the stop,
  // provided no smaller N reached 19.
  char figures[160];
  snprintf(figures, sizeof figures, "%.2f GB/s; the highest is %.2f GB/s at N = %d",
           f.stop_gbps, f.highest_gbps, f.highest_n);
  std::string note = "aggregate bandwidth stops growing at N = " + std::to_string(f.stop_n) +
                     " (the first N within " +
                     NumberText("%.0f %%", 100 * kSaturationShare) + " of the highest" + CurveBasis(f) + "): " + figures;
  // Causes keep the order of the finding: the first is introduced as likely, the others are joined
  // with "; and ". Without causes the note ends at the figures.
  for (size_t i = 0; i < f.causes.size(); ++i) {
    note += i == 0 ? "; likely cause: " : "; and ";
    switch (f.causes[i]) {
      case Cause::kSharedCpus:
        // The first N with more workers than CPUs: 6 usable CPUs give "from N = 7".
        note += "from N = " + std::to_string(f.cpus + 1) + " workers share the " +
                LogicalCpus(f.cpus) + " they could use";
        break;
      case Cause::kCacheMeasured:
        note += "the cache: the trial with N = " + std::to_string(f.stop_n) +
                " timed the cache, by the measured curve";
        break;
      case Cause::kMemoryMeasured:
        // The mark "(measured)" sets this apart from kMemoryReported below, whose words are
        // otherwise the same; without it the two could not be told apart.
        note += "main memory bandwidth (measured)";
        break;
      case Cause::kCacheReported:
        note += "the cache: the arrays of N = " + std::to_string(f.stop_n) +
                " lie within " + std::to_string(kMemoryFactor) + " x the last-level cache";
        break;
      case Cause::kMemoryReported:
        note += "main memory bandwidth";
        break;
    }
  }
  return note;
}

