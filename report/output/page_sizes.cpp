// The page sizes' note: the verdict of one thread leads, all threads
// follow, then how a program gets 2 MiB pages on this system.
#include "output/page_sizes.h"

#include <cmath>

#include "text/text.h"

namespace {

// "one thread", "all 2 threads".
std::string Whose(const PageSizeRatio& r) {
  // Any count other than 1 is worded as all the threads, so an entry measured at some lesser count
  // would be misdescribed.
  return r.threads == 1 ? "one thread" : "all " + std::to_string(r.threads) + " threads";
}

// "(ratio 1.16, 95 % interval 1.12-1.19, 6 rounds)".
std::string RatioWords(const PageSizeRatio& r) {
  std::string words = "ratio " + NumberText("%.2f", r.ratio);
  if (r.interval.known) {
    // The level is held as a fraction, so 0.95 prints as "95 %". Without a known interval the
    // words go straight from the ratio to the rounds.
    words += ", " + NumberText("%.0f", 100 * r.interval.level) + " % interval " +
             NumberText("%.2f", r.interval.low) + "-" + NumberText("%.2f", r.interval.high);
  }
  return words + ", " + std::to_string(r.rounds) + (r.rounds == 1 ? " round" : " rounds");
}

// "52.0 vs 47.1 GB/s (+10 %)".
std::string VersusWords(const PageSizeRatio& r) {
  // The ratio becomes a signed percentage: 1.10 gives "+10 %", 0.93 gives "-7 %". Only the plus is
  // added by hand, since a negative number prints its own sign.
  const double change = 100 * (r.ratio - 1);
  return NumberText("%.1f", r.huge_gbps) + " vs " + NumberText("%.1f", r.system_gbps) +
         " GB/s (" + (change >= 0 ? "+" : "") + NumberText("%.0f", change) + " %)";
}

// How a program gets 2 MiB pages here, from the mode the system tells.
std::string SettingWords(const PageSizeEffect& effect) {
  switch (effect.thp_mode) {
    case ThpMode::kMadvise:
      return "transparent huge pages are madvise here: a program gets them with "
             "madvise(MADV_HUGEPAGE) or with THP set to always";
    case ThpMode::kAlways:
      return "transparent huge pages are always here: programs get them unasked";
    case ThpMode::kNever:
      return "transparent huge pages are never here: THP set to madvise or always gives them";
    case ThpMode::kNotTold:
      return "a program gets large pages with VirtualAlloc(MEM_LARGE_PAGES) where the account "
             "holds the lock-pages privilege, or with transparent huge pages on Linux";
    // A mode with no advice of its own leaves the switch, and the system's own word for it is
    // quoted below.
    case ThpMode::kOther:
      break;
  }
  return "transparent huge pages are " + effect.thp + " here";
}

}  // namespace

std::string PageSizesWords(const PageSizeEffect& effect) {
  if (effect.verdict == PageSizeVerdict::kNotMeasured) return "";
  // Every verdict past this point needs at least one ratio, since front() on an empty vector is
  // undefined. The first entry is the one the verdict's sentence is built on.
  const PageSizeRatio& one = effect.ratios.front();
  // A page size of zero or less counts as unknown and is worded as 4096 bytes.
  const std::string page = WholeSizeText(effect.system_page_bytes > 0 ? effect.system_page_bytes
                                                                      : 4096);
  std::string words = "2 MiB pages: ";
  switch (effect.verdict) {
    // With nothing to compare, this case and the next return at once, so the figures for further
    // thread counts are not added.
    case PageSizeVerdict::kNotGranted:
      return words + "not compared: the arrays advised for them got " +
             (one.huge_granted > 0 ? "too few" : "none") + " (" +
             PagesWhyWords(effect.why_not_huge) +
             "); " + SettingWords(effect);
    case PageSizeVerdict::kBothHuge:
      return words + "not compared: memscale's own arrays got them as well; " +
             SettingWords(effect);
    // Both verdicts share one sentence: "more" or "less" carries the direction, so fabs drops the
    // sign. A ratio of 0.93 reads "7 % less".
    case PageSizeVerdict::kFaster:
    case PageSizeVerdict::kSlower:
      words += Whose(one) + " moves " + NumberText("%.1f", one.huge_gbps) +
               " GB/s with them, " + NumberText("%.0f", std::fabs(100 * (one.ratio - 1))) + " % " +
               (effect.verdict == PageSizeVerdict::kFaster ? "more" : "less") + " than on memscale's " +
               page + " pages (" + RatioWords(one) + ")";
      break;
    case PageSizeVerdict::kWithinNoise:
      words += "page size does not limit this machine: " + Whose(one) + " " +
               VersusWords(one) + " (" + RatioWords(one) + ")";
      break;
    case PageSizeVerdict::kUnclear:
      words += "cannot tell what they change: the rounds spread too much; " + Whose(one) + " " +
               VersusWords(one) + " (" + RatioWords(one) + ")";
      break;
    case PageSizeVerdict::kNotMeasured:
      break;
  }
  // Starts at 1 because the first ratio is already in words; a single entry adds nothing.
  for (size_t k = 1; k < effect.ratios.size(); ++k) {
    words += "; " + Whose(effect.ratios[k]) + " " + VersusWords(effect.ratios[k]);
  }
  // Of the verdicts that reach here, only a gain makes it worth telling how to get the pages.
  if (effect.verdict == PageSizeVerdict::kFaster) words += "; " + SettingWords(effect);
  return words;
}
