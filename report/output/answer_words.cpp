// The answer in words: three lines, where bandwidth stops, why, and how
// sure, the same in the terminal, on the page and in Markdown.
#include "output/output.h"
#include "text/text.h"

namespace {

// "N = 6" of memscale's workers, or "12 threads" of the pinned sweep.
std::string At(const Answer& a, int at) {
  return a.threads ? ThreadCount(at) : "N = " + std::to_string(at);
}

// "N = 2-7", "10-14 threads".
std::string Between(const Answer& a) {
  // One number where the ends meet, so the singular below can test high alone: with low no greater
  // than high, a high of 1 means the range is just "1". Low 1 and high 4 give "1-4 threads", or "N
  // = 1-4" for the workers.
  const std::string range =
      a.low == a.high ? std::to_string(a.low) : std::to_string(a.low) + "-" + std::to_string(a.high);
  return a.threads ? range + (a.high == 1 ? " thread" : " threads") : "N = " + range;
}

// Most cases return a whole sentence of their own; kStops leaves the switch and is worded after
// it. The placement is named for the pinned sweep alone, as the workers' trials leave that suffix
// empty.
std::string WhereWords(const Answer& a) {
  const std::string pinned = a.threads ? " (pinned, " + a.placement + ")" : "";
  switch (a.where) {
    case AnswerWhere::kNotMeasured:
      return "bandwidth by threads not measured (--scaling measures where it stops)";
    case AnswerWhere::kNoFigure:
      return "no bandwidth that memory could give was measured";
    case AnswerWhere::kOneCount:
      return "one usable CPU: bandwidth has no threads to grow over";
    case AnswerWhere::kFlat:
      return "flat: one worker already moves " + GbpsText(a.gbps) + ", more workers move no more";
    case AnswerWhere::kStillGrew: {
      std::string words = "bandwidth still grew at " + At(a, a.at) + pinned + ", the most measured, " +
                          GbpsText(a.gbps);
      // A low of 0 stands for no interval, and then nothing is said of another run, here or in the
      // kStops words below.
      if (a.either && a.low > 0) words += "; another run may find it stop at " + Between(a);
      return words;
    }
    case AnswerWhere::kStops:
      break;
  }
  std::string words = "bandwidth stops growing at " + At(a, a.at) + pinned + ", " + GbpsText(a.gbps);
  // "The same" needs all three counts equal and no chance of growth going on. At 6 with low and
  // high 6 it reads "another run: the same"; with 5 and 7 it reads "another run: N = 5-7", and
  // with either set and most 8 it goes on ", or still growing at N = 8".
  if (a.low > 0 && a.low == a.high && a.low == a.at && !a.either) {
    words += "; another run: the same";
  } else if (a.low > 0) {
    words += "; another run: " + Between(a);
    if (a.either) words += ", or still growing at " + At(a, a.most);
  }
  return words;
}

std::string WhyWords(const Answer& a) {
  // Tells a verdict drawn from the measured curve from one drawn from the reported cache size. The
  // cases that do not rest on that choice leave it out or name their own source.
  const std::string basis = a.measured ? " (measured)" : " (by the cache size the system reports)";
  switch (a.why) {
    case AnswerWhy::kNotJudged:
      return "not judged: no cache was measured or told to tell memory from cache";
    case AnswerWhy::kMemory:
      return "main memory's bandwidth" + basis;
    case AnswerWhy::kCache:
      return "the trial timed a cache, not main memory" + basis;
    case AnswerWhy::kBetween:
      return "the trial's bandwidth lies between the cache's and main memory's" + basis;
    case AnswerWhy::kSharedCpus:
      // One more than the usable CPUs is the first count at which two workers must share one: with
      // 4 CPUs, from N = 5.
      return "from N = " + std::to_string(a.cpus + 1) + " the workers share the " +
             LogicalCpus(a.cpus) + " they could use (as the system tells)";
    case AnswerWhy::kNotToldApart:
      return "main memory's bandwidth at the memory level; the memory system and the cores' "
             "concurrency not told apart";
    case AnswerWhy::kLimiter:
      break;
  }
  // Reached for kLimiter alone. A limiter that could not be told has no name to print, so the
  // reason it stayed unclear is given in its place.
  if (a.limiter == LimiterKind::kCannotTell) {
    return "cannot tell what limits it (measured under load: " + std::string(UnclearName(a.unclear)) +
           ")";
  }
  return std::string("the ") + LimiterName(a.limiter) + " (measured: latency under load)";
}

std::string SureWords(const Answer& a) {
  // The count comes first, as rounds or as runs, singular for one: "5 runs (1 disturbed, left
  // out), quiet". What was left out is mentioned only above zero.
  std::string words = std::to_string(a.count) +
                      (a.rounds ? (a.count == 1 ? " round" : " rounds") : (a.count == 1 ? " run" : " runs"));
  if (a.left_out > 0) words += " (" + std::to_string(a.left_out) + " disturbed, left out)";
  words += a.busy ? ", busy while measured" : ", quiet";
  // What would make the answer surer follows a colon as advice; kNothing ends the line without
  // any, and kLatency is worded after the switch.
  switch (a.settle) {
    case Settle::kNothing:
      return words;
    case Settle::kQuiet:
      return words + ": measure again with the machine quiet";
    case Settle::kMoreRuns:
      return words + ": the medians' intervals take " + std::to_string(a.runs_needed) +
             " runs (--repeat auto)";
    case Settle::kMoreRounds:
      return words + ": more rounds would settle it (a larger --budget)";
    case Settle::kLatency:
      break;
  }
  return words + ": --latency tells what limits it";
}

}  // namespace

// The order is fixed: where, why, how sure. CurveAnswer in curve.cpp starts its lines with the
// same leads, so a change to them belongs in both.
std::vector<std::string> AnswerLines(const Answer& a) {
  return {"where: " + WhereWords(a), "why: " + WhyWords(a), "how sure: " + SureWords(a)};
}
