// The headline and the busy findings in other words than the report's own:
// the link-time double of output/headline_words.cpp and
// output/busy_words.cpp, whose every function it defines, so that the
// linker never takes those files. What picks notes by their kind still
// finds them; what picked them by their words would not. Each function is
// held to its declaration first: a changed signature fails to compile here
// rather than leave the real words in.
#include <string>
#include <type_traits>
#include <vector>

#include "output/output.h"

static_assert(std::is_same<decltype(&HeadlineWords),
                           std::string (*)(const Finding&, const std::vector<Saturation>&)>::value,
              "HeadlineWords changed: change its double too");
static_assert(std::is_same<decltype(&SaturationWords), std::string (*)(const Saturation&)>::value,
              "SaturationWords changed: change its double too");
static_assert(std::is_same<decltype(&PinnedSaturation),
                           std::string (*)(const std::vector<Saturation>&)>::value,
              "PinnedSaturation changed: change its double too");
static_assert(std::is_same<decltype(&BusyWords),
                           std::string (*)(const Busy&, const std::string&)>::value,
              "BusyWords changed: change its double too");
static_assert(std::is_same<decltype(&BusyListWords),
                           std::string (*)(const std::vector<Busy>&)>::value,
              "BusyListWords changed: change its double too");
static_assert(std::is_same<decltype(&BusyFirstWords), std::string (*)(const BusyFirst&)>::value,
              "BusyFirstWords changed: change its double too");

std::string HeadlineWords(const Finding& finding, const std::vector<Saturation>&) {
  if (finding.growth == Growth::kNoFigure) return "";
  return "REWORDED ANSWER, N = " + std::to_string(finding.stop_n);
}

std::string SaturationWords(const Saturation& s) {
  return "REWORDED SATURATION, " + std::to_string(s.threads);
}

std::string PinnedSaturation(const std::vector<Saturation>& saturations) {
  return saturations.empty() ? "" : "REWORDED SWEEP";
}

std::string BusyWords(const Busy&, const std::string&) { return "REWORDED LOAD"; }

std::string BusyListWords(const std::vector<Busy>& busy) {
  return busy.empty() ? "" : "REWORDED LOAD";
}

std::string BusyFirstWords(const BusyFirst& busy) {
  return busy.busy ? "REWORDED FIRST" : "";
}
