// A busy machine in words: what took the CPUs, or slowed a measurement,
// with its share and its threshold.
#include <cstdio>
#include <cstring>

#include "output/output.h"
#include "text/text.h"

namespace {

// share in per cent: one decimal, or as many more (up to four) as it takes
// not to read as the threshold it was found above.
std::string Percent(double share, double threshold) {
  // Both figures are fractions and are printed at the same number of decimals, so that the
  // comparison is of what a reader would see, not of the doubles.
  char text[32], limit[32];
  // A share of 0.0502 over a threshold of 0.05 gives "5.0" against "5.0", then "5.02" against
  // "5.00", and stops there. If four decimals still do not part them, the text with four is
  // returned.
  for (int decimals = 1; decimals <= 4; ++decimals) {
    snprintf(text, sizeof text, "%.*f", decimals, 100 * share);
    snprintf(limit, sizeof limit, "%.*f", decimals, 100 * threshold);
    if (strcmp(text, limit) != 0) break;
  }
  return text;
}

// What slowed it, without the lead that says while what.
std::string BusyBody(const Busy& b);

}  // namespace

std::string BusyFirstWords(const BusyFirst& busy) {
  // Empty means there is nothing to warn of.
  if (!busy.busy) return "";
  return "measured while other work took " + Percent(busy.share, busy.threshold) +
         " % of the CPU time: these figures are lower bounds";
}

// The subject is optional and stands between the lead and the body: "busy while measuring: " plus
// the subject, then what took the time. An empty one leaves out its colon too.
std::string BusyWords(const Busy& b, const std::string& subject) {
  const char* const prefix = b.during == BusyDuring::kRuns ? "busy" : "busy while measuring";
  return std::string(prefix) + (subject.empty() ? "" : ": " + subject) + ": " + BusyBody(b);
}

std::string BusyListWords(const std::vector<Busy>& busy) {
  std::string words;
  for (size_t i = 0; i < busy.size(); ++i) {
    // The lead is said once, by the first entry; the later ones add their bodies alone. It
    // therefore speaks for the first entry's kind of measuring, while each body of other processes
    // or the hypervisor names its own. An empty list gives "".
    words += i == 0 ? BusyWords(busy[i]) : "; and " + BusyBody(busy[i]);
  }
  return words;
}

namespace {

std::string BusyBody(const Busy& b) {
  const std::string lead;
  // Indexed by the value of BusyDuring, so the phrases must stand in the order of its enumerators,
  // counted from 0. A new enumerator needs a phrase here, or the index runs past the array.
  static const char* const kDuring[] = {"the runs went on", "the caches were measured",
                                        "bandwidth by threads was measured",
                                        "latency was measured"};
  const char* const during = kDuring[static_cast<int>(b.during)];
  // Ends in a space, as the texts below put the next word straight after it.
  const std::string at = "at " + std::to_string(b.threads) + (b.threads == 1 ? " thread " : " threads ");
  char text[320];
  switch (b.kind) {
    case BusyKind::kOtherProcesses:
      return lead + "other processes took " + Percent(b.share, b.threshold) +
             " % of the CPU time while " + during + ": other work ran beside them";
    case BusyKind::kHypervisor:
      return lead + "the hypervisor took " + Percent(b.share, b.threshold) +
             " % of the CPU time while " + during + " (steal time): other guests shared the CPUs";
    case BusyKind::kSpread:
      snprintf(text, sizeof text,
               "N = %d: its slowest run took %.2f x its fastest, far beyond the other "
               "trials (%.2f x at the median): something else ran during some runs",
               b.n, b.spread, b.median_spread);
      return lead + text;
    case BusyKind::kRemeasured: {
      std::string again;
      // The separator goes before each size but the first, so the list needs no trimming.
      for (long long bytes : b.sizes) again += (again.empty() ? "" : ", ") + SizeText(bytes);
      const size_t count = b.sizes.size();
      return lead + at + std::to_string(count) + (count == 1 ? " point (" : " points (") + again +
             ") ran slower than a larger working set, so something slowed " +
             (count == 1 ? "it" : "them") + ": measured again, the faster kept";
    }
    case BusyKind::kRose:
      break;
  }
  // The strings made inside this call live until the whole call has ended, so their c_str()
  // pointers hold while snprintf reads them. Two more rises add " (and 2 more such rises)", one "
  // (and 1 more such rise)". snprintf cuts a text longer than the buffer rather than writing past
  // it.
  snprintf(text, sizeof text,
           "%sthe bandwidth rose from %.1f GB/s at %s to %.1f GB/s at "
           "%s%s%s, more than two points within %.0f %% of one level differ: something slowed "
           "the smaller working set",
           at.c_str(), b.low_gbps, SizeText(b.low_bytes).c_str(), b.high_gbps,
           SizeText(b.high_bytes).c_str(),
           b.more_rises > 0 ? (" (and " + std::to_string(b.more_rises) + " more such rise" +
                               (b.more_rises > 1 ? "s)" : ")")).c_str()
                            : "",
           b.remeasured ? ", measured again too" : "", 100 * b.band);
  return lead + text;
}

}  // namespace
