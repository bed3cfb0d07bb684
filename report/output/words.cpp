// Each finding of judge/ in words, one function per finding: the limiter,
// the levels' checks, what each trial timed, disturbed runs and rounds; and
// the names saved results and the charts give the findings' kinds. The
// headline is headline_words.cpp; a busy machine, busy_words.cpp.
#include <cstdio>

#include "core/memscale.h"
#include "output/output.h"
#include "text/text.h"

namespace {




}  // namespace

// ---- the limiter ----

namespace {

// One decimal is kept, so a ratio of 3.46 reads 3.5x.
std::string Times(double ratio) { return NumberText("%.1fx", ratio); }

// The load those levels offered more, where told.
std::string LoadGrowthWords(const Limiter& l) {
  // The growth is a fraction, 0.25 reading as 25 %. Zero or less means there is none to tell, and
  // the empty string lets callers append the result without a test of their own.
  if (l.load_growth <= 0) return "";
  return " as the load offered grew " + NumberText("%.0f", 100 * l.load_growth) + " %";
}

// The limiter's verdict with its evidence.
std::string LimiterVerdictWords(const Limiter& l) {
  // Built before the switch because several verdicts, clear and unclear, rest on the same
  // evidence: the ratio, the two latencies behind it, and the load that raised the second.
  const std::string rise = "latency under the heaviest load " + Times(l.ratio) + " at rest (" +
                           NsText(l.rest_ns) + " to " + NsText(l.loaded_ns) + ", " +
                           LoadThreadCount(l.load_threads) + " moving " + GbpsText(l.loaded_gbps) + ")";
  // Each kind but kCannotTell returns its sentence from here; that one breaks out to the second
  // switch, which gives the reason.
  switch (l.kind) {
    case LimiterKind::kMemorySystem:
      return "the memory system: " + rise + ", while bandwidth grew " +
             NumberText("%.0f", 100 * l.last_growth) + " % over the last load levels" +
             LoadGrowthWords(l) +
             ": its controllers and channels are busy; more threads do not help, more "
             "populated channels, another NUMA node or interleaving do";
    // The braces give words a scope of its own. Without them the later case labels would jump past
    // its initialization, which C++ does not allow.
    case LimiterKind::kCoreConcurrency: {
      std::string words = "one core's concurrency: " + rise + ", near its resting value";
      // Bytes per nanosecond equal decimal GB/s, so the printed equation needs no further factor:
      // 20 lines x 64 B / 100 ns = 12.8 GB/s. The result shown is core_gbps as handed in, not
      // worked out here, so it must come from the same lines and resting latency. With no count of
      // lines the whole explanation is left out.
      if (l.lines_in_flight > 0) {
        words += "; one core keeps " + NumberText("%.1f", l.lines_in_flight) +
                 " lines in flight: " + NumberText("%.1f", l.lines_in_flight) + " x 64 B / " +
                 NsText(l.rest_ns) + " = " + GbpsText(l.core_gbps) +
                 " per core by Little's law; each more core could add about that, and wider or "
                 "prefetch-friendly loops more per core";
      }
      // Prefetchers stop at a page's edge: larger pages keep more lines in flight.
      if (l.page_size_gain > 0) {
        // The gain is a fraction over the bandwidth with the smaller pages: 0.12 reads as 12 %
        // more.
        words += "; page size is among the causes: with 2 MiB pages one thread moved " +
                 NumberText("%.0f", 100 * l.page_size_gain) + " % more here";
      }
      return words;
    }
    case LimiterKind::kSharedCpus:
      return "shared CPUs: " + std::to_string(l.moved_points) +
             (l.moved_points == 1 ? " point" : " points") +
             " of the sweep had a thread the system moved onto another's CPU";
    case LimiterKind::kPagesOffNode:
      return "pages off their node: " + std::to_string(l.off_node) + " of " +
             std::to_string(l.sampled) +
             " pages asked about lay on another NUMA node than their thread";
    case LimiterKind::kCannotTell:
      break;
  }
  // Reached when no limiter could be named. The first two reasons leave out the latency ratio, as
  // it was not measured or other work got in its way; the next three give it and then say what
  // keeps it from deciding.
  switch (l.unclear) {
    case Unclear::kNotLoaded:
      return "cannot tell: latency under load was not measured";
    case Unclear::kBusy:
      return "cannot tell: other work took the CPUs while latency was measured";
    case Unclear::kOverlap:
      // A range of 1.3 to 1.8 has ends on both sides of the bound, so the repetitions support both
      // answers. The 1.5 is written out in this text and does not follow the rule by itself:
      // changing the rule's bound means changing it here too.
      return "cannot tell: " + rise + ", but its range over the repetitions (" +
             NumberText("%.1f", l.ratio_low) + "-" + NumberText("%.1f", l.ratio_high) +
             "x) spans the rule's bound (1.5x: below it one core's concurrency, above it the "
             "memory system's queues)";
    // The same growth figures back the memory system's verdict above; here they speak against it,
    // since bandwidth that still rises has not met its ceiling.
    case Unclear::kStillGrowing:
      return "cannot tell: " + rise + ", but bandwidth still grew " +
             NumberText("%.0f", 100 * l.last_growth) + " % over the last load levels" +
             LoadGrowthWords(l);
    case Unclear::kSweepGrew:
      return "cannot tell: " + rise + ", but the sweep by threads, pinned, still grew at its "
             "most threads";
    // With no reason given, the plain words after the switch are the whole verdict.
    case Unclear::kNone:
      break;
  }
  return "cannot tell";
}

// The rounds under load made past those asked, and what ended them; ""
// where none were needed.
std::string LimiterRoundsWords(const Limiter& l) {
  // This counts all rounds made under load, those asked for included, while rounds_to_decide
  // counts the extra ones. With 8 and 3 the text reads "8 rounds under load, 3 more than those
  // asked".
  const std::string rounds = std::to_string(l.loaded_rounds) + " rounds under load";
  switch (l.ended) {
    // Nothing was added to what was asked, so the verdict stands without a suffix.
    case RoundsEnded::kAsked:
      break;
    case RoundsEnded::kClear:
      // No longer open: told, or past what more rounds could tell.
      if (l.kind == LimiterKind::kCannotTell) {
        return "; after " + rounds + ", " + std::to_string(l.rounds_to_decide) +
               " more than those asked, no more rounds would decide it";
      }
      return "; decided after " + rounds + ", " + std::to_string(l.rounds_to_decide) +
             " more than those asked";
    // This ending and the next both leave the question open; they differ in what stopped the
    // rounds, the time budget or the cap on their number.
    case RoundsEnded::kBudget:
      return "; still open after " + rounds + ": the budget of " +
             NumberText("%.0f", l.budget_seconds) + " s ended them, and more rounds would decide it";
    case RoundsEnded::kMostRounds:
      return "; still open after " + rounds + ", the most latency makes";
  }
  return "";
}

}  // namespace

// The second part is either empty or begins with its own "; ", so the two join without a separator
// here.
std::string LimiterWords(const Limiter& l) { return LimiterVerdictWords(l) + LimiterRoundsWords(l); }

// ---- the levels and what each trial timed ----

std::string LevelsCheckWords(const LevelsCheck& check) {
  char text[256];
  // A passed check gives an empty string, which callers can take as nothing to say.
  switch (check.failed) {
    case FailedLevelsCheck::kPassed:
      return "";
    case FailedLevelsCheck::kMemoryFell:
    case FailedLevelsCheck::kCacheFell:
      // Both falls share one sentence. In it limit is a fraction, so 0.10 reads as 10 %. The level
      // at more threads comes first because it is the one out of line: 8 threads at 30 GB/s
      // against 4 threads at 40 is a fall of 25 %.
      snprintf(text, sizeof text,
               "the %s level at %s (%.1f GB/s) lies below %s's (%.1f GB/s) by more than %.0f %%, "
               "where more threads never lower it",
               check.failed == FailedLevelsCheck::kMemoryFell ? "memory" : "cache",
               ThreadCount(check.more).c_str(), check.more_gbps, ThreadCount(check.fewer).c_str(),
               check.fewer_gbps, 100 * check.limit);
      return text;
    case FailedLevelsCheck::kLevelsClose:
      break;
  }
  // The fields change meaning for this check. Both levels are at the same thread count, fewer;
  // fewer_gbps holds the cache level and more_gbps the memory level, and limit is a ratio, not a
  // fraction. Levels of 60 and 50 GB/s read as 1.20 x.
  snprintf(text, sizeof text,
           "the cache level at %s (%.1f GB/s) is only %.2f x the memory level (%.1f GB/s), "
           "where a cache gives at least %.2f x",
           ThreadCount(check.fewer).c_str(), check.fewer_gbps, check.fewer_gbps / check.more_gbps,
           check.more_gbps, check.limit);
  return text;
}

// The phrases are put together first and the switch then picks those its reason needs. Some are
// therefore built from fields that mean nothing for the reason at hand, and are dropped unseen.
std::string VerdictWords(const Verdict& v) {
  std::string at = " at " + ThreadCount(v.at_threads);
  // When the curve has no point at the trial's own thread count, the levels come from its
  // neighbours and the text says so: 6 threads, interpolated between 4 and 8. A between_fewer of 0
  // means no interpolation.
  if (v.between_fewer > 0) {
    at += " (levels interpolated between " + std::to_string(v.between_fewer) + " and " +
          std::to_string(v.between_more) + ")";
  }
  const std::string arrays = "its arrays (" + SizeText(v.working_set) + ")";
  const std::string speed = GbpsText(v.gbps);
  // Bounded levels are limits, not values, and they point opposite ways: the true cache level may
  // be higher than the figure, the true memory level lower.
  const std::string levels = std::string("the cache level ") + (v.bounded ? "at least " : "") +
                             GbpsText(v.cache_gbps) + ", the memory level " +
                             (v.bounded ? "at most " : "") + GbpsText(v.memory_gbps) + at;
  const std::string knee = "the knee (" + SizeText(v.knee_bytes) + ")";
  // At the knee, the drop is known just to lie between two measured sizes, so both are named;
  // within or past it, knee_bytes alone is enough.
  const std::string where = v.side == KneeSide::kWithin ? " lie within " + knee
                            : v.side == KneeSide::kPast ? " lie past " + knee
                                                        : " lie at the knee (between " +
                                                              SizeText(v.knee_bytes) + " and " +
                                                              SizeText(v.past_knee_bytes) + ")";
  switch (v.why) {
    case VerdictWhy::kNotMeasured:
      return "the hierarchy was not measured";
    case VerdictWhy::kNoTime:
      return "the trial took 0 ms: no bandwidth to judge";
    case VerdictWhy::kAllDiscarded:
      return "every point of the measured curve" + at +
             " was discarded (the system paged during each)";
    case VerdictWhy::kNoDrop:
      return "the measured curve shows no drop from a cache level" + at + " up to " +
             SizeText(v.largest_bytes);
    // The shared levels phrase is not used here because it would state a memory level that this
    // verdict calls unconfirmed. The cache level is written out alone, with the same "at least"
    // when bounded.
    case VerdictWhy::kCacheUnconfirmed:
      return speed + " is at the cache level (" + (v.bounded ? "at least " : "") +
             GbpsText(v.cache_gbps) + at + ") and " + arrays + " lie well below the knee (" +
             SizeText(v.knee_bytes) + "), though the memory level is not confirmed";
    case VerdictWhy::kNotConfirmed:
      return "memory level not confirmed (largest size tried: " + SizeText(v.largest_bytes) + at +
             ")";
    case VerdictWhy::kAtLevel:
      return speed + " is at " + levels + "; " + arrays + where;
    case VerdictWhy::kBetweenLevels:
      return speed + " lies between " + levels;
    case VerdictWhy::kCacheSpeedYet:
      return speed + " is at the cache speed (" + levels + "), yet " + arrays + where;
    // Two measurements disagree here. With a curve's memory level of 40 GB/s, a trial at 44 looks
    // too fast for memory, but a pinned sweep reaching 45 at the same threads shows that memory
    // can give it, so the sweep's answer is taken.
    case VerdictWhy::kMemoryBySweep:
      return speed + " lies above the measured curve's memory level (" +
             (v.bounded ? "at most " : "") + GbpsText(v.memory_gbps) + at +
             "), but within the pinned sweep's at the same threads (" + GbpsText(v.sweep_gbps) +
             ", repeated over its rounds), and " + arrays + where +
             ": the sweep decides, main memory";
    case VerdictWhy::kMemorySpeedYet:
      return speed + " is at the memory speed (" + levels + "), yet " + arrays + where;
    // The check must be a failed one: a passed check has no words, and the sentence would end at
    // its colon.
    case VerdictWhy::kCurveDisturbed:
      return "the measured curve was disturbed: " + LevelsCheckWords(v.check);
    case VerdictWhy::kReportedCache:
      return kReportedBasis;
    case VerdictWhy::kCacheUnknown:
      break;
  }
  return "the last-level cache is unknown";
}

// Bandwidths are compared exactly, not as printed, so two verdicts whose figures differ past the
// shown decimals count as different reasons. The trial's own bandwidth is among the fields, so
// trials at different speeds do not match.
bool SameReason(const Verdict& a, const Verdict& b) {
  return a.why == b.why && a.at_threads == b.at_threads && a.between_fewer == b.between_fewer &&
         a.between_more == b.between_more && a.gbps == b.gbps && a.cache_gbps == b.cache_gbps &&
         a.memory_gbps == b.memory_gbps && a.bounded == b.bounded &&
         a.working_set == b.working_set && a.knee_bytes == b.knee_bytes &&
         a.past_knee_bytes == b.past_knee_bytes && a.largest_bytes == b.largest_bytes &&
         a.side == b.side && a.check.failed == b.check.failed && a.check.fewer == b.check.fewer &&
         a.check.more == b.check.more && a.check.fewer_gbps == b.check.fewer_gbps &&
         a.check.more_gbps == b.check.more_gbps;
}

// ---- disturbed runs and rounds ----

namespace {

// Entry k of labels, of d.runs and of d.run_gbps all describe the same run, so labels must be at
// least as long as d.runs. The words one and many let runs and rounds share the sentence.
std::string DisturbedText(const DisturbedRuns& d, const std::vector<std::string>& labels,
                          const std::string& one, const std::string& many) {
  // Nothing disturbed means no sentence at all, not one that counts zero.
  if (d.runs.empty()) return "";
  char text[160];
  std::string which;
  for (size_t k = 0; k < d.runs.size(); ++k) {
    snprintf(text, sizeof text, " %.1f GB/s", d.run_gbps[k]);
    // Each entry is a label and its probe's bandwidth, joined by commas: "run 2 12.3 GB/s, run 5
    // 11.9 GB/s".
    which += (which.empty() ? "" : ", ") + labels[k] + text;
  }
  // The buffer is free again, as each entry has been copied into which. The closing bracket here
  // matches the one opened in the returned text before "one thread's memory bandwidth", so the two
  // pieces must change together.
  snprintf(text, sizeof text,
           " against %.1f GB/s at rest, the median of the %d highest of %d probes; below %.1f "
           "GB/s counts)",
           d.rest_gbps, d.quiet, d.probed, d.limit_gbps);
  return "disturbed, left out of best and median: " + std::to_string(d.runs.size()) + " of " +
         std::to_string(d.total) + " " + (d.total == 1 ? one : many) +
         ": the memory was busier than at rest: something outside this system (another tenant) "
         "used it (one thread's memory bandwidth probed just before each " + one + ": " + which +
         text;
}

}  // namespace

// Runs are held by index from 0 and named from 1, as in the table's list of incomplete runs: index
// 0 is run 1.
std::string DisturbedWords(const DisturbedRuns& d) {
  std::vector<std::string> labels;
  for (size_t i : d.runs) labels.push_back("run " + std::to_string(i + 1));
  return DisturbedText(d, labels, "run", "runs");
}

// The judged indices point into d.rounds, which mixes placements, so an index is no round number.
// The label takes the round's own number plus 1: an entry with round 2 is called round 3 of its
// placement.
std::string DisturbedRoundsWords(const DisturbedRounds& d) {
  std::vector<std::string> labels;
  for (size_t i : d.judged.runs) {
    labels.push_back(d.rounds[i].placement + " round " + std::to_string(d.rounds[i].round + 1));
  }
  return DisturbedText(d.judged, labels, "round", "rounds");
}

// ---- how the figures were made ----

std::string CurveMethodWords() {
  return "the pass memscale times, over a private array per thread, released together; the "
         "fastest of the repetitions of each point";
}

std::string SweepMethodWords() {
  return "memscale's pass, a private array per thread made where it runs, threads pinned and "
         "released together; each point the fastest repetition of a round; the curve is every "
         "round's points with each round's own level taken out, and the saturation point is "
         "read off it";
}

// The two repetition counts come from the constants and follow them. The rest of the method is
// fixed text, which has to be changed by hand when the way of measuring changes.
std::string LatencyMethodWords() {
  return "one thread chases one random cycle through every line of a private array made where "
         "it runs; chains interleaved in that thread; under load, memscale's pass on the other "
         "CPUs paused between blocks, the bytes they moved counted over the chase; each figure "
         "the median of " + std::to_string(kLatencyRepetitions) + " repetitions, the chains the "
         "fastest of " + std::to_string(kChainRepetitions);
}

// ---- whose the machine is ----

std::string ProvenanceWords(const Provenance& p) {
  std::string words;
  // Each origin but kSaved is settled in this switch. For a saved one the sentence is built up
  // below, from what was saved, where, and which curve gave the caches.
  switch (p.origin) {
    case Origin::kMeasuredHere:
      return "measured here";
    case Origin::kDocument:
      return p.told;
    case Origin::kRanHere:
      words = "measured where memscale-report ran the runs";
      // Without configs the sentence ends at where the runs were made. With them, an empty command
      // is spelled out as memscale run alone, so that the text does not end in a blank.
      if (p.configs) {
        words += ", in shuffled rounds, under " +
                 (p.command.empty() ? std::string("no command: memscale alone")
                                    : "the command " + p.command);
      }
      return words;
    case Origin::kAssumedFiles:
      return "assumed: this machine, though the files may have been made on another";
    case Origin::kAssumedStdin:
      return "assumed: this machine, as standard input is most likely memscale run here";
    case Origin::kMeasureSays:
      return "made on this machine, as --measure says";
    case Origin::kSaved:
      break;
  }
  // Each phrase ends in "in " because the source is appended straight after the switch.
  switch (p.holds) {
    case SavedHolds::kSweep:
      words = "as saved with the sweep in ";
      break;
    case SavedHolds::kLatency:
      words = "as saved with latency in ";
      break;
    case SavedHolds::kCurve:
      words = "as saved with the curve in ";
      break;
    case SavedHolds::kRuns:
      words = "as saved with the runs in ";
      break;
  }
  words += p.source;
  if (p.others_assumed) words += "; the other inputs are assumed to come from the same machine";
  if (!p.curve_source.empty()) {
    words += "; the caches as measured with " + p.curve_source;
    // A choice among several curves has to be told: the newest when they carry dates, otherwise
    // the first. With a single curve there was no choice, and nothing is added.
    if (p.curves > 1) {
      words += p.curves_dated ? ", the newest of the curves saved"
                              : ", the first of the curves saved (none dated)";
    }
  }
  return words;
}

// Order and count are kept, so text i belongs to note i; the kind and subject of a note are not
// carried over.
std::vector<std::string> NoteTexts(const std::vector<Note>& notes) {
  std::vector<std::string> texts;
  for (const Note& note : notes) texts.push_back(note.text);
  return texts;
}

// Words i belong to verdict i, and so to the same row; equal verdicts are not merged here.
std::vector<std::string> VerdictsWords(const std::vector<Verdict>& verdicts) {
  std::vector<std::string> words;
  for (const Verdict& v : verdicts) words.push_back(VerdictWords(v));
  return words;
}
