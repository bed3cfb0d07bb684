// The page sizes' note on synthetic figures: a clear gain with the setting
// that gives a program those pages, within noise, unclear, not granted.
#include <gtest/gtest.h>

#include <string>

#include "output/page_sizes.h"

namespace {

// The ratio is worked out from the two bandwidths, but interval and verdict are taken as given, so
// a row must pass ones that fit: 28.2 / 24.3 = 1.16 lies within 1.12-1.19.
PageSizeRatio Ratio(int threads, double system, double huge, double low, double high,
                    PageSizeVerdict verdict) {
  PageSizeRatio r;
  r.threads = threads;
  r.system_gbps = system;
  r.huge_gbps = huge;
  r.rounds = 6;
  r.ratio = huge / system;
  r.interval.known = true;
  r.interval.low = low;
  r.interval.high = high;
  // 1 - 2.0 / 64 is 0.96875, which the sentences round to 97 %.
  r.interval.level = 1 - 2.0 / 64;
  r.verdict = verdict;
  return r;
}

// The defaults are the clear gain; other rows override the one-thread figures. The two-thread
// ratio stays the same whatever the verdict: 52.0 / 47.1 = 1.10, hence the "+10 %".
PageSizeEffect Effect(PageSizeVerdict verdict, const std::string& thp, double huge = 28.2,
                      double low = 1.12, double high = 1.19) {
  PageSizeEffect e;
  e.verdict = verdict;
  e.thp = thp;
  // Derived from the same string, so that mode and text cannot disagree within a case.
  e.thp_mode = ThpModeOf(thp);
  e.system_page_bytes = 4096;
  e.ratios = {Ratio(1, 24.3, huge, low, high, verdict),
              Ratio(2, 47.1, 52.0, 1.05, 1.14, PageSizeVerdict::kFaster)};
  return e;
}

struct WordsCase {
  const char* name;
  PageSizeEffect effect;
  const char* words;
};

// The ratios keep their bandwidths although the verdict is kNotGranted; the expected sentence
// quotes none of them.
PageSizeEffect NotGranted() {
  PageSizeEffect e = Effect(PageSizeVerdict::kNotGranted, "never");
  e.ratios[0].huge_granted = 0;
  e.why_not_huge.reason = NoHugePages::kThpNever;
  return e;
}

// Whole sentences, rounding included: 24.5 / 24.3 = 1.008 reads as "+1 %" and "1.01". A default
// PageSizeEffect, nothing measured, gives an empty string.
const WordsCase kWords[] = {
    {"ClearGain", Effect(PageSizeVerdict::kFaster, "madvise"),
     "2 MiB pages: one thread moves 28.2 GB/s with them, 16 % more than on memscale's 4 KiB "
     "pages (ratio 1.16, 97 % interval 1.12-1.19, 6 rounds); all 2 threads 52.0 vs 47.1 GB/s "
     "(+10 %); transparent huge pages are madvise here: a program gets them with "
     "madvise(MADV_HUGEPAGE) or with THP set to always"},
    {"WithinNoise", Effect(PageSizeVerdict::kWithinNoise, "madvise", 24.5, 0.99, 1.02),
     "2 MiB pages: page size does not limit this machine: one thread 24.5 vs 24.3 GB/s (+1 %) "
     "(ratio 1.01, 97 % interval 0.99-1.02, 6 rounds); all 2 threads 52.0 vs 47.1 GB/s (+10 %)"},
    {"Unclear", Effect(PageSizeVerdict::kUnclear, "madvise", 26.5, 0.95, 1.21),
     "2 MiB pages: cannot tell what they change: the rounds spread too much; one thread 26.5 vs "
     "24.3 GB/s (+9 %) (ratio 1.09, 97 % interval 0.95-1.21, 6 rounds); all 2 threads 52.0 vs "
     "47.1 GB/s (+10 %)"},
    {"NotGranted", NotGranted(),
     "2 MiB pages: not compared: the arrays advised for them got none (transparent huge pages "
     "are never here); transparent huge pages are never here: THP set to madvise or always "
     "gives them"},
    {"BothHuge", Effect(PageSizeVerdict::kBothHuge, "always"),
     "2 MiB pages: not compared: memscale's own arrays got them as well; transparent huge pages "
     "are always here: programs get them unasked"},
    {"NotMeasured", PageSizeEffect(), ""},
};

// EXPECT_EQ lets the loop go on after a mismatch, and c.name tells which row failed.
TEST(PageSizesWords, NameTheEffectAndTheSetting) {
  for (const WordsCase& c : kWords) EXPECT_EQ(PageSizesWords(c.effect), c.words) << c.name;
}

}  // namespace
