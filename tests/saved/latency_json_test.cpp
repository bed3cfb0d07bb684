// Latency in saved results: written and read back with every figure, in a
// document of its own (--latency --json) and beside a sweep; and refused
// where a field has the wrong type or lies out of its range.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "judge/judge.h"
#include "output/latency.h"
#include "saved/saved.h"

namespace {

constexpr long long kMiB = 1LL << 20;

// The one set of figures the tests below start from. The table of refused cases looks for text
// such as "ns": 95.5 in the document written from it, so changing a figure here means changing the
// cases that quote it.
Latency Measured32() {
  Latency l;
  l.page_bytes = 4096;
  l.pages_why.reason = NoHugePages::kThpNever;
  l.basis = WorkingSetBasis::kReported;
  l.basis_bytes = 32 * kMiB;
  // Each latency is the figure, then the low and high ends of its range: 94.25 <= 95.5 <= 99.125.
  // The reader refuses a figure outside its range, so the order and the bounds matter.
  l.at_rest = {{16 << 10, {1.2, 1.1, 1.25}}, {128 * kMiB, {95.5, 94.25, 99.125}}};
  l.memory_bytes = 128 * kMiB;
  l.chains = {{1, 95}, {2, 96}, {4, 98}};
  l.one_thread_gbps = 14.25;
  l.chase_cpu = 0;
  l.load_cpus = {2, 1, 3};
  // Throttle, load threads, GB/s, then the latency under that load. The last entry is the idle
  // end: throttle 1, no load threads and no bandwidth.
  l.loaded = {{0, 3, 40.5, {250, 240, 260}}, {0.2, 3, 40, {200, 195, 205}},
              {1, 0, 0, {96, 95, 97}}};
  // These agree with the figures above: chains were measured at 1, 2 and 4, so they are missing
  // from 8 on, and 2 of the 3 rounds under load were not made.
  l.left_out = {{LeftOutKind::kChainsFrom, 8, 0}, {LeftOutKind::kLoadedRounds, 2, 3}};
  l.pinned = false;
  l.seconds = 7.5;
  l.budget_seconds = 10;
  l.other_share = 0.01;
  // A share of -1 has to come back as -1, neither refused as negative nor turned into 0.
  l.steal_share = -1;
  return l;
}

// Judges the latency afresh at each call, against an empty sweep, and writes notes and limiter
// from that judgement. Two equal documents therefore show that the figures led to the same report,
// not only that the fields were copied.
std::string LatencyDocument(const Latency& latency) {
  Measured measured;
  measured.latency = latency;
  const LatencyReport report = JudgeLatency(latency, Scaling());
  std::ostringstream out;
  WriteLatencyJson(out, Machine(), measured, report,
                   {NoteTexts(LatencyNotes(latency, report)), {}, LimiterWords(report.limiter)},
                   "measured here");
  return out.str();
}

// Reads a document that holds latency and no runs. The check on runs does not end the test, so the
// reader's own answer still reaches the caller, which may expect a refusal.
bool Read(const std::string& json, Measured* measured, std::string* why) {
  std::vector<Run> runs;
  Machine machine;
  const bool read = ReadSavedResults(json, &runs, &machine, measured, why);
  EXPECT_TRUE(runs.empty());
  return read;
}

// Figures are compared exactly, without a tolerance: what is written must read back as the same
// double.
TEST(SavedLatency, RoundTripKeepsEveryFigure) {
  const Latency want = Measured32();
  Measured measured;
  std::string why;
  ASSERT_TRUE(Read(LatencyDocument(want), &measured, &why)) << why;
  const Latency& got = measured.latency;
  EXPECT_EQ(got.page_bytes, want.page_bytes);
  EXPECT_EQ(got.pages_why, want.pages_why);
  EXPECT_EQ(got.basis, want.basis);
  EXPECT_EQ(got.basis_bytes, want.basis_bytes);
  // Fatal on purpose: the loop indexes both lists by the size of the wanted one, and a shorter
  // list read back would be read past its end.
  ASSERT_EQ(got.at_rest.size(), want.at_rest.size());
  for (size_t i = 0; i < want.at_rest.size(); ++i) {
    EXPECT_EQ(got.at_rest[i].bytes, want.at_rest[i].bytes);
    EXPECT_EQ(got.at_rest[i].latency.ns, want.at_rest[i].latency.ns);
    EXPECT_EQ(got.at_rest[i].latency.ns_low, want.at_rest[i].latency.ns_low);
    EXPECT_EQ(got.at_rest[i].latency.ns_high, want.at_rest[i].latency.ns_high);
  }
  ASSERT_EQ(got.chains.size(), want.chains.size());
  EXPECT_EQ(got.chains[2].chains, 4);
  EXPECT_EQ(got.chains[2].ns, 98);
  EXPECT_EQ(got.one_thread_gbps, want.one_thread_gbps);
  EXPECT_EQ(got.chase_cpu, 0);
  EXPECT_EQ(got.load_cpus, want.load_cpus);
  ASSERT_EQ(got.loaded.size(), want.loaded.size());
  EXPECT_EQ(got.loaded[0].gbps, 40.5);
  EXPECT_EQ(got.loaded[0].load_threads, 3);
  EXPECT_EQ(got.loaded[2].throttle, 1);
  EXPECT_EQ(got.left_out, want.left_out);
  EXPECT_EQ(got.pinned, want.pinned);
  EXPECT_EQ(got.seconds, 7.5);
  EXPECT_EQ(got.other_share, 0.01);
  EXPECT_EQ(got.steal_share, -1);
  // The limiter is judged again from the figures: the same.
  const Limiter before = JudgeLatency(want, Scaling()).limiter;
  // Only the words of the limiter are handed to the writer beside the report, so the judgement is
  // compared twice: by its kind and by the sentence made from it.
  const Limiter after = JudgeLatency(got, Scaling()).limiter;
  EXPECT_EQ(after.kind, before.kind);
  EXPECT_EQ(LimiterWords(after), LimiterWords(before));
  // And written again, byte for byte.
  EXPECT_EQ(LatencyDocument(got), LatencyDocument(want));
}

// The rounds under load made to decide, and what ended them, read back;
// latency that made none writes no field for them.
TEST(SavedLatency, KeepsTheRoundsMadeToDecide) {
  // Measured32 leaves the three fields set here at their defaults. That makes it the
  // counterexample at the end of the test, where the field's name must not occur in the document
  // at all.
  Latency want = Measured32();
  want.loaded_rounds = 7;
  want.rounds_to_decide = 4;
  want.ended = RoundsEnded::kClear;
  Measured got;
  std::string why;
  const std::string document = LatencyDocument(want);
  ASSERT_TRUE(Read(document, &got, &why)) << why;
  EXPECT_EQ(got.latency.ended, RoundsEnded::kClear);
  EXPECT_EQ(got.latency.loaded_rounds, 7);
  EXPECT_EQ(got.latency.rounds_to_decide, 4);
  EXPECT_EQ(LatencyDocument(got.latency), document);
  EXPECT_EQ(LatencyDocument(Measured32()).find("rounds_to_decide"), std::string::npos);
}

// Every reason measure/ gives is saved by a name of its own, with its
// figures, and read back as the same reason: a reason missing from the
// names would come back as another.
TEST(SavedLatency, EveryReasonReadsBackAsItself) {
  // Each case is Measured32 with one thing changed, so that a failure points at one reason, basis
  // or list of parts left out. A new enumerator has to be added to these lists by hand; nothing
  // here finds it by itself.
  std::vector<Latency> cases;
  for (NoHugePages r :
       {NoHugePages::kSmallerThanPage, NoHugePages::kAdviceRefused, NoHugePages::kNotTold,
        NoHugePages::kThpNever, NoHugePages::kPartlyGranted, NoHugePages::kNoneGranted,
        NoHugePages::kNoLargePages, NoHugePages::kNoLockPrivilege,
        NoHugePages::kLargePagesRefused, NoHugePages::kNoMemory, NoHugePages::kNone}) {
    Latency l = Measured32();
    // Cleared first, so that a reason carries only the figures set for it below.
    l.pages_why = PagesWhy();
    l.pages_why.reason = r;
    // Only the two refusals carry an error number; it is compared as part of pages_why after
    // reading.
    if (r == NoHugePages::kAdviceRefused || r == NoHugePages::kLargePagesRefused) {
      l.pages_why.error = 1450;
    }
    // Partly granted needs both sizes: here 32 MiB of the 128 MiB were granted.
    if (r == NoHugePages::kPartlyGranted) {
      l.pages_why.granted_bytes = 32 * kMiB;
      l.pages_why.bytes = 128 * kMiB;
    }
    cases.push_back(l);
  }
  for (WorkingSetBasis b :
       {WorkingSetBasis::kNothingTold, WorkingSetBasis::kKnee, WorkingSetBasis::kKneeAboveReported,
        WorkingSetBasis::kReported, WorkingSetBasis::kReportedAboveKnee}) {
    Latency l = Measured32();
    l.basis = b;
    cases.push_back(l);
  }
  Latency left = Measured32();
  // What the two numbers mean depends on the kind: chains from 16 on, 1 of 3 rounds, sizes from 64
  // MiB. Kinds without figures hold zeros.
  left.left_out = {{LeftOutKind::kChainsFrom, 16, 0},     {LeftOutKind::kOneThreadNoMemory, 0, 0},
                   {LeftOutKind::kLoadedRounds, 1, 3},    {LeftOutKind::kSizesBudget, 64 * kMiB, 0},
                   {LeftOutKind::kSizesNoMemory, kMiB, 0}, {LeftOutKind::kLoadedInterrupted, 0, 0}};
  cases.push_back(left);
  for (NotLoaded n : {NotLoaded::kOneCpu, NotLoaded::kNoArray}) {
    Latency l = Measured32();
    // A reason for no load goes with an empty list of loaded rounds, so the rounds of Measured32
    // are dropped before it is set.
    l.loaded.clear();
    l.not_loaded = n;
    cases.push_back(l);
  }
  for (const Latency& want : cases) {
    Measured measured;
    std::string why;
    ASSERT_TRUE(Read(LatencyDocument(want), &measured, &why)) << why;
    // The reason is printed as its number, since the loop has no case name to tell which of them
    // failed.
    EXPECT_EQ(measured.latency.pages_why, want.pages_why) << static_cast<int>(want.pages_why.reason);
    EXPECT_EQ(measured.latency.basis, want.basis);
    EXPECT_EQ(measured.latency.left_out, want.left_out);
    EXPECT_EQ(measured.latency.not_loaded, want.not_loaded);
  }
}

// The rounds under load the figures rest on read back, and so do those of
// latency saved before they were kept: the rounds asked, less those the
// budget left out. A report of latency measured now is made from its saved
// form, and said "0 rounds" before.
TEST(SavedLatency, KeepsTheRoundsUnderLoadItRestsOn) {
  // Makes the older form of a document by cutting the field out of a new one. The checks inside
  // are EXPECTs because gtest's fatal ASSERTs cannot be used in a function that returns a value.
  const auto without_rounds = [](std::string json) {
    const size_t at = json.find("\"loaded_rounds\": ");
    EXPECT_NE(at, std::string::npos);
    // The last member: its comma before it goes with it.
    if (at != std::string::npos) {
      // Erases from the comma before the field up to the end of its line. This leaves valid JSON
      // only while the field is the last member: were another to follow, its separating comma
      // would be cut as well.
      const size_t comma = json.rfind(',', at);
      json.erase(comma, json.find('\n', at) - comma);
    }
    return json;
  };
  struct Case {
    const char* name;
    std::vector<LeftOut> left_out;
    int rounds;
  };
  // The expected count is the rounds asked less those missing: 3 - 0 = 3, and 3 - 2 = 1.
  const Case kCases[] = {
      {"AllAsked", {}, 3},
      {"TwoLeftOutByTheBudget", {{LeftOutKind::kLoadedRounds, 2, 3}}, 1},
  };
  for (const Case& c : kCases) {
    Latency l = Measured32();
    l.left_out = c.left_out;
    l.loaded_rounds = c.rounds;
    Measured measured;
    std::string why;
    ASSERT_TRUE(Read(LatencyDocument(l), &measured, &why)) << why;
    EXPECT_EQ(measured.latency.loaded_rounds, c.rounds) << c.name;
    ASSERT_TRUE(Read(without_rounds(LatencyDocument(l)), &measured, &why)) << why;
    EXPECT_EQ(measured.latency.loaded_rounds, c.rounds) << c.name << ", saved before";
  }
}

// With a single CPU there is none left to make load, so both the loaded rounds and the CPUs for
// them are empty. The judge must then call the limiter unclear for that reason instead of naming
// one.
TEST(SavedLatency, OneUsableCpuSaysWhyNotLoaded) {
  Latency l = Measured32();
  l.loaded.clear();
  l.load_cpus.clear();
  l.not_loaded = NotLoaded::kOneCpu;
  Measured measured;
  std::string why;
  ASSERT_TRUE(Read(LatencyDocument(l), &measured, &why)) << why;
  EXPECT_EQ(measured.latency.not_loaded, l.not_loaded);
  EXPECT_EQ(JudgeLatency(measured.latency, Scaling()).limiter.unclear, Unclear::kNotLoaded);
}

// Replaces the first place where the text occurs, and only that one; a case meant for a later
// entry must quote a figure that first appears there. Text that is not found fails the test, so a
// change in the writer's format cannot turn a case into a check of an unspoiled document.
std::string Spoiled(const std::string& from, const std::string& to) {
  std::string json = LatencyDocument(Measured32());
  const size_t at = json.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) json.replace(at, from.size(), to);
  return json;
}

// from is text of the written document, to what replaces it, and why a part of the message
// expected, with the path of the field at fault.
struct RefusedLatencyCase {
  const char* name;
  const char* from;
  const char* to;
  const char* why;
};
// Every replacement keeps the JSON well formed, so that the field's check refuses it and not the
// parser. Where a list or object is swapped out, its old content moves under an unused key "x".
// Limits come from Measured32: 90.0 lies below the low end 94.25, and 4 rounds missing exceed the
// 3 asked.
const RefusedLatencyCase kRefusedLatencyCases[] = {
    {"MedianBelowItsRange", "\"ns\": 95.5", "\"ns\": 90.0", "latency.at_rest[1]: ns not within"},
    {"NegativeLatency", "\"ns_low\": 1.1", "\"ns_low\": -1", "latency.at_rest[0].ns_low"},
    {"LatencyAsText", "\"ns\": 1.2", "\"ns\": \"fast\"", "latency.at_rest[0].ns: not a number"},
    {"SizeOfNothing", "\"bytes\": 16384", "\"bytes\": 0", "latency.at_rest[0].bytes"},
    {"NoSizes", "\"at_rest\": [", "\"at_rest\": [], \"x\": [", "latency.at_rest: empty"},
    {"TooManyChains", "\"chains\": 4", "\"chains\": 64", "latency.chains[2].chains"},
    {"ThrottleAboveIdle", "\"throttle\": 0.2", "\"throttle\": 2", "latency.loaded[1].throttle"},
    {"LoadThreadsNegative", "\"load_threads\": 3", "\"load_threads\": -3",
     "latency.loaded[0].load_threads"},
    {"BandwidthAsText", "\"gbps\": 40.5", "\"gbps\": null", "latency.loaded[0].gbps"},
    {"PageOfNoSize", "\"page_bytes\": 4096", "\"page_bytes\": \"4 KiB\"", "latency.page_bytes"},
    {"UnknownLimiter", "\"kind\": \"memory system\"", "\"kind\": \"the moon\"",
     "latency.limiter.kind: not a limiter this program names"},
    {"LeftOutNotAnObject", "\"left_out\": [", "\"left_out\": [1, ", "latency.left_out[0]"},
    {"LeftOutUnnamed", "\"what\": \"chains_from\"", "\"what\": \"the chains from 8 on\"",
     "latency.left_out[0].what: not a part of latency left out"},
    {"LeftOutRoundsPastAsked", "\"missing\": 2", "\"missing\": 4", "latency.left_out[1].missing"},
    {"ReasonAsSentence", "\"pages_why\": {", "\"pages_why\": \"never\", \"x\": {",
     "latency.pages_why: not an object"},
    {"ReasonUnnamed", "\"reason\": \"thp_never\"", "\"reason\": \"transparent huge pages are never here\"",
     "latency.pages_why.reason: not a reason for no 2 MiB pages"},
    {"BasisUnnamed", "\"basis\": \"reported\"", "\"basis\": \"4 x the reported last-level cache\"",
     "latency.basis: not a basis of a working set"},
    {"BasisOfNothing", "\"basis_bytes\": 33554432", "\"basis_bytes\": 0", "latency.basis_bytes"},
    {"NegativeCpu", "\"chase_cpu\": 0", "\"chase_cpu\": -2", "latency.chase_cpu"},
    {"PinnedAsNumber", "\"pinned\": false", "\"pinned\": 1", "latency.pinned: not true or false"},
};
class RefusedLatency : public ::testing::TestWithParam<RefusedLatencyCase> {};
// A refusal alone is not enough: the message must name the field, or a case could pass because
// something else was refused.
TEST_P(RefusedLatency, NamesTheField) {
  const RefusedLatencyCase& c = GetParam();
  Measured measured;
  std::string why;
  EXPECT_FALSE(Read(Spoiled(c.from, c.to), &measured, &why));
  EXPECT_NE(why.find(c.why), std::string::npos) << why;
}
// The names become parts of test names, so each must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Fields, RefusedLatency, ::testing::ValuesIn(kRefusedLatencyCases),
                         [](const ::testing::TestParamInfo<RefusedLatencyCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
