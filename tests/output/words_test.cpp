// Each finding in words: a finding made by hand in, its sentence out (busy
// findings, the levels' checks, the limiter).
// What the rules find is judge/'s tests; that a report says it in its place
// is the golden files'.
#include <gtest/gtest.h>

#include <string>

#include "judge/findings.h"
#include "output/output.h"

namespace {

// Share and threshold are fractions, not percentages: 0.23 is printed as "23.0 %". Both the
// other-processes and the hypervisor findings are made here, since they need the same four fields.
Busy Shared(BusyKind kind, BusyDuring during, double share, double threshold) {
  Busy b;
  b.kind = kind;
  b.during = during;
  b.share = share;
  b.threshold = threshold;
  return b;
}

Busy Spread(int n, double spread, double median) {
  Busy b;
  b.kind = BusyKind::kSpread;
  b.n = n;
  b.spread = spread;
  b.median_spread = median;
  return b;
}

// Sizes are in bytes. Their count chooses the grammar as well as the number: one size gives "1
// point" and "slowed it", two give "2 points" and "slowed them".
Busy Remeasured(int threads, std::vector<long long> sizes) {
  Busy b;
  b.kind = BusyKind::kRemeasured;
  b.during = BusyDuring::kCaches;
  b.threads = threads;
  b.sizes = sizes;
  return b;
}

// The figures are those written out in kRise, so change both together. The rise is 33 / 22 = 1.5,
// more than two points within 15 % of one level can differ: at most 1.15 / 0.85 = 1.35. The
// parameters vary just what the sentence adds between kRise and kRiseMeaning.
Busy Rose(int more, bool remeasured) {
  Busy b;
  b.kind = BusyKind::kRose;
  b.during = BusyDuring::kCaches;
  b.threads = 1;
  b.low_gbps = 22;
  b.low_bytes = 128LL << 20;
  b.high_gbps = 33;
  b.high_bytes = 181LL << 20;
  b.more_rises = more;
  b.remeasured = remeasured;
  b.band = 0.15;
  return b;
}

// The subject is the name of an input, put right after "busy: " as in "busy: a.txt: the hypervisor
// took"; an empty one leaves no gap or extra colon. The wanted text is the whole sentence.
struct WordsCase {
  const char* name;
  Busy busy;
  const char* subject;
  const char* want;
};

// Split from kRiseMeaning because the count of further rises and the note of a repeat go between
// the two halves.
const char kRise[] =
    "busy while measuring: at 1 thread the bandwidth rose from 22.0 GB/s at 128 MiB to 33.0 "
    "GB/s at 181 MiB";
// Begins with its own comma, so it joins directly to kRise or to whatever was put after it. The 15
// % is the band of 0.15 set in Rose.
const char kRiseMeaning[] =
    ", more than two points within 15 % of one level differ: something slowed the smaller "
    "working set";

const WordsCase kWordsCases[] = {
    {"OtherWork", Shared(BusyKind::kOtherProcesses, BusyDuring::kRuns, 0.23, 0.10), "",
     "busy: other processes took 23.0 % of the CPU time while the runs went on: other work ran "
     "beside them"},
    // As many decimals as it takes not to read as the threshold itself.
    {"OtherWorkJustAbove", Shared(BusyKind::kOtherProcesses, BusyDuring::kRuns, 0.10004, 0.10), "",
     "busy: other processes took 10.004 % of the CPU time while the runs went on: other work "
     "ran beside them"},
    {"StealJustAbove", Shared(BusyKind::kHypervisor, BusyDuring::kRuns, 0.0201, 0.02), "",
     "busy: the hypervisor took 2.01 % of the CPU time while the runs went on (steal time): "
     "other guests shared the CPUs"},
    {"NamedInput", Shared(BusyKind::kHypervisor, BusyDuring::kRuns, 0.034, 0.02), "a.txt",
     "busy: a.txt: the hypervisor took 3.4 % of the CPU time while the runs went on (steal "
     "time): other guests shared the CPUs"},
    {"WhileTheCaches", Shared(BusyKind::kOtherProcesses, BusyDuring::kCaches, 0.2, 0.10), "",
     "busy while measuring: other processes took 20.0 % of the CPU time while the caches were "
     "measured: other work ran beside them"},
    {"WhileTheSweep", Shared(BusyKind::kHypervisor, BusyDuring::kSweep, 0.05, 0.02), "",
     "busy while measuring: the hypervisor took 5.0 % of the CPU time while bandwidth by threads "
     "was measured (steal time): other guests shared the CPUs"},
    {"WhileLatency", Shared(BusyKind::kOtherProcesses, BusyDuring::kLatency, 0.5, 0.10), "",
     "busy while measuring: other processes took 50.0 % of the CPU time while latency was "
     "measured: other work ran beside them"},
    {"Spread", Spread(4, 1.6, 1.0), "",
     "busy: N = 4: its slowest run took 1.60 x its fastest, far beyond the other trials "
     "(1.00 x at the median): something else ran during some runs"},
    {"MeasuredAgain", Remeasured(1, {128LL << 20}), "",
     "busy while measuring: at 1 thread 1 point (128 MiB) ran slower than a larger working set, "
     "so something slowed it: measured again, the faster kept"},
    {"MeasuredAgainTwo", Remeasured(2, {64LL << 20, 128LL << 20}), "",
     "busy while measuring: at 2 threads 2 points (64 MiB, 128 MiB) ran slower than a larger "
     "working set, so something slowed them: measured again, the faster kept"},
};

// An empty fixture: it ties the table's rows to the test below and holds no state between them.
class BusyWordsTest : public ::testing::TestWithParam<WordsCase> {};

// Compares the whole sentence, so a change of wording, spacing or rounding in BusyWords has to be
// made in the table too.
TEST_P(BusyWordsTest, SayTheFindingWithItsFigures) {
  const WordsCase& c = GetParam();
  EXPECT_EQ(BusyWords(c.busy, c.subject), c.want);
}

// The row's name becomes the end of the test's name, as in
// Findings/BusyWordsTest.SayTheFindingWithItsFigures/OtherWork. GoogleTest wants such names unique
// and made of letters, digits and underscores, so a new row's name must have no spaces or hyphens.
INSTANTIATE_TEST_SUITE_P(Findings, BusyWordsTest, ::testing::ValuesIn(kWordsCases),
                         [](const ::testing::TestParamInfo<WordsCase>& info) {
                           return std::string(info.param.name);
                         });

// Zero further rises add nothing, one takes the singular "rise" and two the plural "rises". The
// note that the point was measured again comes before the meaning, not at the sentence's end.
TEST(BusyWords, ARiseSaysHowManyMoreAndWhetherMeasuredAgain) {
  EXPECT_EQ(BusyWords(Rose(0, false)), std::string(kRise) + kRiseMeaning);
  EXPECT_EQ(BusyWords(Rose(0, true)), std::string(kRise) + ", measured again too" + kRiseMeaning);
  EXPECT_EQ(BusyWords(Rose(1, false)), std::string(kRise) + " (and 1 more such rise)" + kRiseMeaning);
  EXPECT_EQ(BusyWords(Rose(2, false)), std::string(kRise) + " (and 2 more such rises)" + kRiseMeaning);
}

// ---- the saturation point ----

Saturation Saturated(SaturationOutcome outcome, int threads, int low, int high, double gbps,
                     int most) {
  // The placement is fixed, which is why the wanted sentences all name "spread". Low and high
  // bound the interval in threads around the point, and most is the highest count the sweep
  // reached.
  Saturation s;
  s.placement = "spread";
  s.outcome = outcome;
  s.threads = threads;
  s.low = low;
  s.high = high;
  s.gbps = gbps;
  s.most_threads = most;
  return s;
}

// Pairs a hand-made outcome with its full sentence; nothing here runs the search for the
// saturation point.
struct SaturationWordsCase {
  const char* name;
  Saturation saturation;
  const char* want;
};

// Which fields are spoken depends on the outcome. kReached gives the point and its interval, "4
// threads (4-8)". kDisagree gives the interval and the most threads but not the point: threads is
// 2 in the first such row, yet the sentence says 1. An interval with equal ends shrinks to one
// number, 1-1 to "1 thread", while 2-4 stays a range.
const SaturationWordsCase kSaturationWords[] = {
    {"Reached", Saturated(SaturationOutcome::kReached, 4, 4, 8, 40, 16),
     "saturates at 4 threads (4-8) at 40.0 GB/s, spread"},
    {"NotReached", Saturated(SaturationOutcome::kNotReached, 16, 16, 16, 50, 16),
     "still grew at 16 threads (50.0 GB/s, spread): not reached within the usable CPUs"},
    {"DisagreeAtOneThread", Saturated(SaturationOutcome::kDisagree, 2, 1, 1, 30, 2),
     "saturation at 1 thread, or not reached within 2 threads: another run may find either (plateau "
     "30.0 GB/s, spread)"},
    {"DisagreeOverARange", Saturated(SaturationOutcome::kDisagree, 4, 2, 4, 40, 8),
     "saturation at 2-4 threads, or not reached within 8 threads: another run may find either (plateau "
     "40.0 GB/s, spread)"},
    {"OneCount", Saturated(SaturationOutcome::kOneCount, 1, 1, 1, 20, 1),
     "one thread measured (20.0 GB/s, spread): with one usable CPU there is no saturation to "
     "find"},
};

class SaturationWordsTest : public ::testing::TestWithParam<SaturationWordsCase> {};

// An exact match, so the singular "thread" and the one decimal of the bandwidth are checked along
// with the outcome.
TEST_P(SaturationWordsTest, SayWhereBandwidthStopsGrowing) {
  EXPECT_EQ(SaturationWords(GetParam().saturation), GetParam().want);
}

// Row names serve as test names here too, so a failure names the outcome, such as NotReached,
// instead of an index.
INSTANTIATE_TEST_SUITE_P(Outcomes, SaturationWordsTest, ::testing::ValuesIn(kSaturationWords),
                         [](const ::testing::TestParamInfo<SaturationWordsCase>& info) {
                           return std::string(info.param.name);
                         });

// ---- a machine busy first ----

TEST(BusyFirstWords, SayTheShareWithAsManyDecimalsAsItTakes) {
  // The leading flag says whether the machine was busy; when it is false the words are empty. The
  // share and the threshold follow, both as fractions.
  EXPECT_EQ(BusyFirstWords({false, 0.05, 0.10}), "");
  EXPECT_EQ(BusyFirstWords({true, 0.63, 0.10}),
            "measured while other work took 63.0 % of the CPU time: these figures are lower "
            "bounds");
  // Calling rfind with position 0 can match just at the start, so this checks how the sentence
  // begins and leaves its end to the case above. A share of 0.1004 would read 10.0 % with one
  // decimal, the same as the threshold, so a second is expected.
  EXPECT_EQ(BusyFirstWords({true, 0.1004, 0.10}).rfind("measured while other work took 10.04 %", 0),
            0u);
}

// ---- disturbed rounds ----

TEST(DisturbedRoundsWords, NameEachRoundWithItsProbe) {
  // Rounds count from zero in the data and from one in the words: the entry with round 2 is
  // reported as "round 3". The verdict is filled in by hand to agree with the probes: the three
  // highest are 20.1, 20 and 20, their median is 20, and 11.4 is the one below the limit of 18.
  DisturbedRounds d;
  d.rounds = {{"spread", 0, 20.1}, {"spread", 1, 19.9}, {"spread", 2, 11.4}, {"spread", 3, 20},
              {"spread", 4, 20}};
  d.judged.probed = 5;
  d.judged.judged = true;
  d.judged.rest_gbps = 20;
  d.judged.quiet = 3;
  d.judged.limit_gbps = 18;
  d.judged.total = 5;
  // These two lists run side by side: the first names the disturbed round, the second holds the
  // bandwidth probed before it.
  d.judged.runs = {2};
  d.judged.run_gbps = {11.4};
  EXPECT_EQ(DisturbedRoundsWords(d),
            "disturbed, left out of best and median: 1 of 5 rounds: the memory was busier than "
            "at rest: something outside this system (another tenant) used it (one thread's memory "
            "bandwidth probed just before each round: spread round 3 11.4 GB/s against 20.0 GB/s "
            "at rest, the median of the 3 highest of 5 probes; below 18.0 GB/s counts)");
  // Both lists are emptied together to keep them in step. The probes and the judged flag stay set,
  // which shows that having judged the rounds is not enough for a sentence: one must have been
  // disturbed.
  d.judged.runs.clear();
  d.judged.run_gbps.clear();
  EXPECT_EQ(DisturbedRoundsWords(d), "");
}

// ---- the levels' checks ----

struct CheckWordsCase {
  const char* name;
  // Filled by position in the table: what failed, two thread counts, two bandwidths in GB/s, then
  // the bound.
  LevelsCheck check;
  const char* want;
};

// The last number is read by the kind of failure. For a fall it is a fraction, 0.15 giving "15 %";
// for levels too close it is a factor, 1.3225 giving "1.32 x". The bandwidths change meaning too:
// fewer against more threads for a fall, cache against memory at one count for kLevelsClose, where
// 52.3 / 43.9 = 1.19. A passed check gives no words.
const CheckWordsCase kCheckWords[] = {
    {"Passed", {FailedLevelsCheck::kPassed, 0, 0, 0, 0, 0}, ""},
    {"MemoryFell", {FailedLevelsCheck::kMemoryFell, 1, 2, 43.9, 22.3, 0.15},
     "the memory level at 2 threads (22.3 GB/s) lies below 1 thread's (43.9 GB/s) by more than "
     "15 %, where more threads never lower it"},
    {"CacheFell", {FailedLevelsCheck::kCacheFell, 1, 2, 52.3, 35.6, 0.15},
     "the cache level at 2 threads (35.6 GB/s) lies below 1 thread's (52.3 GB/s) by more than "
     "15 %, where more threads never lower it"},
    {"LevelsClose", {FailedLevelsCheck::kLevelsClose, 1, 1, 52.3, 43.9, 1.3225},
     "the cache level at 1 thread (52.3 GB/s) is only 1.19 x the memory level (43.9 GB/s), "
     "where a cache gives at least 1.32 x"},
};

// Has no setup of its own; the row reaches the test through GetParam.
class CheckWords : public ::testing::TestWithParam<CheckWordsCase> {};

// Equality also holds the passed row to an empty string, which a search for a part could not do,
// as an empty part is found in any text.
TEST_P(CheckWords, SayWhichLevelFailedAndBy) {
  EXPECT_EQ(LevelsCheckWords(GetParam().check), GetParam().want);
}

// Names the tests after the rows, so the kind of failed check can be picked with a test filter.
INSTANTIATE_TEST_SUITE_P(Checks, CheckWords, ::testing::ValuesIn(kCheckWords),
                         [](const ::testing::TestParamInfo<CheckWordsCase>& info) {
                           return std::string(info.param.name);
                         });

// ---- the limiter ----

Limiter Limited(LimiterKind kind, Unclear unclear) {
  // The common starting point for the limiter cases: a loaded latency well above rest and a
  // bandwidth that has nearly stopped growing. The helpers below change the fields their own
  // verdict speaks of and leave the rest.
  Limiter l;
  l.kind = kind;
  l.unclear = unclear;
  l.rest_ns = 110;
  l.loaded_ns = 290;
  l.ratio = 290.0 / 110;
  // Low and high are set apart from the ratio: 110 / 130 = 0.85 and 250 / 80 = 3.13, printed as
  // 0.8-3.1x. That range takes in 1.5, as the overlap case needs, while the ratio itself, 290 /
  // 110, prints as 2.6x.
  l.ratio_low = 110.0 / 130;
  l.ratio_high = 250.0 / 80;
  l.load_threads = 95;
  l.loaded_gbps = 182;
  l.last_growth = 0.01;
  return l;
}

// Unlike the tables above, this one holds a part of the sentence, so a case can check its own
// evidence without repeating the rest.
struct LimiterWordsCase {
  const char* name;
  Limiter limiter;
  const char* evidence;  // within the words
};

// Little's law by hand: 12.5 lines of 64 bytes in 90 ns are 800 / 90 = 8.9 bytes per ns, which is
// 8.9 GB/s. Rest latency is replaced because the sentence shows it in that sum; a change to one
// factor must be carried into core_gbps and the wanted text.
Limiter CoreBound() {
  Limiter l = Limited(LimiterKind::kCoreConcurrency, Unclear::kNone);
  l.rest_ns = 90;
  l.lines_in_flight = 12.5;
  l.core_gbps = 12.5 * 64 / 90;
  return l;
}

// The count is of points in the sweep, not of threads: "2 points of the sweep had a thread the
// system moved".
Limiter Moved() {
  Limiter l = Limited(LimiterKind::kSharedCpus, Unclear::kNone);
  l.moved_points = 2;
  return l;
}

// Both counts are pages, and they are printed as they stand, "250 of 1000", not as a share.
Limiter OffNode() {
  Limiter l = Limited(LimiterKind::kPagesOffNode, Unclear::kNone);
  l.off_node = 250;
  l.sampled = 1000;
  return l;
}

Limiter Growing() {
  Limiter l = Limited(LimiterKind::kCannotTell, Unclear::kStillGrowing);
  l.last_growth = 0.25;
  return l;
}

// Differs from CoreBound by the gain alone, so the pair shows that this field brings in the remark
// on page size. The gain is a fraction: 0.22 reads as "22 % more".
Limiter PagesCount() {
  Limiter l = CoreBound();
  l.page_size_gain = 0.22;
  return l;
}

// Three rounds were asked for in either case: 9 less 6 when the budget ended them, 5 less 2
// otherwise. Keep that difference when changing the numbers, as the sentences give the total and
// the extra rounds side by side.
Limiter Rounds(RoundsEnded ended, LimiterKind kind, Unclear unclear) {
  Limiter l = Limited(kind, unclear);
  l.loaded_rounds = ended == RoundsEnded::kBudget ? 9 : 5;
  l.rounds_to_decide = ended == RoundsEnded::kBudget ? 6 : 2;
  l.ended = ended;
  l.budget_seconds = 10;
  return l;
}

// The verdict and what ended the rounds are told separately. With kClear, a limiter that was found
// reads "decided after 5 rounds", but kCannotTell reads "no more rounds would decide it": the
// rounds ended clear without naming a limiter.
const LimiterWordsCase kLimiterWords[] = {
    {"MemorySystem", Limited(LimiterKind::kMemorySystem, Unclear::kNone),
     "the memory system: latency under the heaviest load 2.6x at rest (110.0 ns to 290.0 ns, 95 "
     "load threads moving 182.0 GB/s), while bandwidth grew 1 %"},
    {"CoreConcurrency", CoreBound(),
     "one core keeps 12.5 lines in flight: 12.5 x 64 B / 90.0 ns = 8.9 GB/s per core by "
     "Little's law; each more core could add about that"},
    {"PageSizeAmongTheCauses", PagesCount(),
     "page size is among the causes: with 2 MiB pages one thread moved 22 % more here"},
    {"SharedCpus", Moved(), "shared CPUs: 2 points of the sweep had a thread the system moved"},
    {"PagesOffNode", OffNode(), "250 of 1000 pages asked about lay on another NUMA node"},
    {"Overlap", Limited(LimiterKind::kCannotTell, Unclear::kOverlap),
     "its range over the repetitions (0.8-3.1x) spans the rule's bound (1.5x"},
    {"StillGrowing", Growing(), "but bandwidth still grew 25 % over the last load levels"},
    {"SweepGrew", Limited(LimiterKind::kCannotTell, Unclear::kSweepGrew),
     "but the sweep by threads, pinned, still grew at its most threads"},
    {"Busy", Limited(LimiterKind::kCannotTell, Unclear::kBusy),
     "other work took the CPUs while latency was measured"},
    {"NotLoaded", Limited(LimiterKind::kCannotTell, Unclear::kNotLoaded),
     "latency under load was not measured"},
    // What ended the rounds made to decide, after the verdict.
    {"BudgetEndedTheRounds", Rounds(RoundsEnded::kBudget, LimiterKind::kCannotTell, Unclear::kOverlap),
     "; still open after 9 rounds under load: the budget of 10 s ended them, and more rounds "
     "would decide it"},
    {"DecidedByMoreRounds", Rounds(RoundsEnded::kClear, LimiterKind::kMemorySystem, Unclear::kNone),
     "; decided after 5 rounds under load, 2 more than those asked"},
    {"NoMoreRoundsWouldDecide",
     Rounds(RoundsEnded::kClear, LimiterKind::kCannotTell, Unclear::kStillGrowing),
     "; after 5 rounds under load, 2 more than those asked, no more rounds would decide it"},
};

class LimiterWordsTest : public ::testing::TestWithParam<LimiterWordsCase> {};

// Looks for the evidence anywhere in the sentence and prints all of it on failure, since the part
// that is missing says little by itself.
TEST_P(LimiterWordsTest, SayTheLimiterWithItsEvidence) {
  const std::string words = LimiterWords(GetParam().limiter);
  EXPECT_NE(words.find(GetParam().evidence), std::string::npos) << words;
}

// Keeps the same naming by row, so a failure points to the verdict or the reason for doubt at
// once.
INSTANTIATE_TEST_SUITE_P(Limiters, LimiterWordsTest, ::testing::ValuesIn(kLimiterWords),
                         [](const ::testing::TestParamInfo<LimiterWordsCase>& info) {
                           return std::string(info.param.name);
                         });

// Page size is named among the causes only where 2 MiB pages were faster.
TEST(LimiterWords, NamePageSizeOnlyWhereItGained) {
  // The counterpart of PageSizeAmongTheCauses: the same core-bound limiter with its gain left
  // unset must not mention page size at all.
  EXPECT_EQ(LimiterWords(CoreBound()).find("page size"), std::string::npos);
}

}  // namespace

// Each reason measure/ gives has words of its own, with its figures in
// them: a reason the words forgot would read as another's.
namespace {

// Holds finished words, not the input, because the reasons are of different types and go through
// five different functions; one table and one loop can then check them together.
struct ReasonWordsCase {
  const char* name;
  std::string words;
  const char* says;
};
std::vector<ReasonWordsCase> ReasonWordsCases() {
  constexpr long long kMiB = 1LL << 20;
  // Takes the figures in a fixed order: error code, bytes granted, bytes asked for. Rows whose
  // reason has no figure pass zeros.
  const auto pages = [](NoHugePages r, long long error, long long granted, long long bytes) {
    PagesWhy why;
    why.reason = r;
    why.error = error;
    why.granted_bytes = granted;
    why.bytes = bytes;
    return PagesWhyWords(why);
  };
  // The numbers after a LeftOutKind are read by kind: a chain count for kChainsFrom, rounds made
  // and rounds wanted for kLoadedRounds, bytes for the sizes, so 724 * kMiB comes out as "724
  // MiB". Rows with figures look for them in the words, such as "error 1450" or "32 MiB of 128
  // MiB", so a dropped or swapped number fails. A new reason needs its own row here, as the loop
  // below knows just these.
  return {
      {"Small", pages(NoHugePages::kSmallerThanPage, 0, 0, 0), "smaller than a 2 MiB page"},
      {"AdviceRefused", pages(NoHugePages::kAdviceRefused, 22, 0, 0), "refused to advise 2 MiB pages (error 22)"},
      {"NotTold", pages(NoHugePages::kNotTold, 0, 0, 0), "does not tell its pages"},
      {"ThpNever", pages(NoHugePages::kThpNever, 0, 0, 0), "transparent huge pages are never here"},
      {"Partly", pages(NoHugePages::kPartlyGranted, 0, 32 * kMiB, 128 * kMiB), "for 32 MiB of 128 MiB"},
      {"NoneGranted", pages(NoHugePages::kNoneGranted, 0, 0, 0), "granted no 2 MiB pages"},
      {"NoLargePages", pages(NoHugePages::kNoLargePages, 0, 0, 0), "offers no large pages"},
      {"NoPrivilege", pages(NoHugePages::kNoLockPrivilege, 0, 0, 0), "SeLockMemoryPrivilege"},
      {"WindowsRefused", pages(NoHugePages::kLargePagesRefused, 1450, 0, 0), "refused large pages (error 1450)"},
      {"NoMemory", pages(NoHugePages::kNoMemory, 0, 0, 0), "no memory for the arrays advised"},
      {"NoneSaid", pages(NoHugePages::kNone, 0, 0, 0), "did not say why"},
      {"SweepKnee", SweepBasisWords(WorkingSetBasis::kKnee), "4 x the largest knee measured here"},
      {"SweepKneeAbove", SweepBasisWords(WorkingSetBasis::kKneeAboveReported), "knee measured here, above the reported"},
      {"SweepReported", SweepBasisWords(WorkingSetBasis::kReported), "last-level cache, not measured"},
      {"SweepReportedAbove", SweepBasisWords(WorkingSetBasis::kReportedAboveKnee), "cache, above the largest knee"},
      {"SweepNothing", SweepBasisWords(WorkingSetBasis::kNothingTold), "40 MiB per thread"},
      {"LatencyKnee", LatencyBasisWords(WorkingSetBasis::kKneeAboveReported, 45 * kMiB), "4 x the measured knee (45 MiB)"},
      {"LatencyReported", LatencyBasisWords(WorkingSetBasis::kReported, 32 * kMiB), "last-level cache (32 MiB)"},
      {"LatencyNothing", LatencyBasisWords(WorkingSetBasis::kNothingTold, 64 * kMiB), "told: 4 x 64 MiB"},
      {"OneCpu", NotLoadedWords(NotLoaded::kOneCpu), "one usable CPU"},
      {"NoArray", NotLoadedWords(NotLoaded::kNoArray), "a load thread got no array"},
      {"Chains", LeftOutWords({LeftOutKind::kChainsFrom, 16, 0}), "the chains from 16 on"},
      {"OneThread", LeftOutWords({LeftOutKind::kOneThreadNoMemory, 0, 0}), "one thread's bandwidth"},
      {"Rounds", LeftOutWords({LeftOutKind::kLoadedRounds, 2, 3}), "2 of 3 rounds (the budget)"},
      {"SizesBudget", LeftOutWords({LeftOutKind::kSizesBudget, 724 * kMiB, 0}), "from 724 MiB on (the budget)"},
      {"SizesMemory", LeftOutWords({LeftOutKind::kSizesNoMemory, 724 * kMiB, 0}), "724 MiB on: no memory"},
      {"Interrupted", LeftOutWords({LeftOutKind::kLoadedInterrupted, 0, 0}), "(interrupted)"},
  };
}

TEST(ReasonWords, EachReasonSaysItselfWithItsFigures) {
  const std::vector<ReasonWordsCase> cases = ReasonWordsCases();
  for (const ReasonWordsCase& c : cases) {
    // Fails for the row alone and goes on, so one run lists the reasons whose words went wrong,
    // with the full text each gave.
    EXPECT_NE(c.words.find(c.says), std::string::npos) << c.name << ": " << c.words;
  }
}

}  // namespace
