// The answer in words, three lines in every format; and the notes ranked,
// a few of them by default, the method's behind --verbose.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "output/output.h"

namespace {

Answer Stopping() {
  Answer a;
  a.where = AnswerWhere::kStops;
  a.at = 6;
  a.gbps = 73.13;
  a.low = 2;
  a.high = 7;
  a.either = true;
  a.most = 8;
  a.why = AnswerWhy::kMemory;
  a.measured = true;
  a.count = 3;
  a.settle = Settle::kMoreRuns;
  a.runs_needed = 6;
  return a;
}

struct WordsCase {
  const char* name;
  Answer answer;
  std::vector<std::string> said;  // in order, one per line
};

Answer With(Answer a, void (*change)(Answer*)) {
  change(&a);
  return a;
}

const WordsCase kWords[] = {
    {"StopsWithWhereAnotherRunWould", Stopping(),
     {"where: bandwidth stops growing at N = 6, 73.1 GB/s; another run: N = 2-7, or still "
      "growing at N = 8",
      "why: main memory's bandwidth (measured)",
      "how sure: 3 runs, quiet: the medians' intervals take 6 runs (--repeat auto)"}},
    // What the system claims is said to be a claim.
    {"ByTheReportedCache", With(Stopping(), [](Answer* a) { a->measured = false; }),
     {"where: ", "why: main memory's bandwidth (by the cache size the system reports)",
      "how sure: "}},
    // The pinned sweep's threads, its placement named.
    {"ThePinnedSweep", With(Stopping(), [](Answer* a) {
       a->threads = true;
       a->placement = "spread";
       a->at = 12;
       a->low = 10;
       a->high = 14;
       a->either = false;
       a->why = AnswerWhy::kNotToldApart;
       a->rounds = true;
       a->count = 15;
       a->left_out = 4;
       a->settle = Settle::kLatency;
     }),
     {"where: bandwidth stops growing at 12 threads (pinned, spread), 73.1 GB/s; another run: "
      "10-14 threads",
      "why: main memory's bandwidth at the memory level; the memory system and the cores' "
      "concurrency not told apart",
      "how sure: 15 rounds (4 disturbed, left out), quiet: --latency tells what limits it"}},
    {"BusyAndTheLimiter", With(Stopping(), [](Answer* a) {
       a->why = AnswerWhy::kLimiter;
       a->limiter = LimiterKind::kMemorySystem;
       a->busy = true;
       a->settle = Settle::kQuiet;
     }),
     {"where: ", "why: the memory system (measured: latency under load)",
      "how sure: 3 runs, busy while measured: measure again with the machine quiet"}},
    {"CannotTell", With(Stopping(), [](Answer* a) {
       a->why = AnswerWhy::kLimiter;
       a->limiter = LimiterKind::kCannotTell;
       a->unclear = Unclear::kOverlap;
     }),
     {"where: ", "why: cannot tell what limits it (measured under load: ranges overlap)",
      "how sure: "}},
    {"StillGrew", With(Stopping(), [](Answer* a) {
       a->where = AnswerWhere::kStillGrew;
       a->at = 8;
       a->low = 0;
       a->either = false;
     }),
     {"where: bandwidth still grew at N = 8, the most measured, 73.1 GB/s", "why: ",
      "how sure: "}},
    {"SharedCpus", With(Stopping(), [](Answer* a) {
       a->why = AnswerWhy::kSharedCpus;
       a->cpus = 2;
     }),
     {"where: ", "why: from N = 3 the workers share the 2 logical CPUs they could use (as the "
                 "system tells)",
      "how sure: "}},
};

void PrintTo(const WordsCase& c, std::ostream* os) { *os << c.name; }

class AnswerWords : public ::testing::TestWithParam<WordsCase> {};

TEST_P(AnswerWords, SayWhereWhyAndHowSure) {
  const WordsCase& c = GetParam();
  const std::vector<std::string> lines = AnswerLines(c.answer);
  ASSERT_EQ(lines.size(), 3u);
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].rfind(c.said[i], 0), 0u) << lines[i];
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, AnswerWords, ::testing::ValuesIn(kWords),
                         [](const ::testing::TestParamInfo<WordsCase>& info) {
                           return std::string(info.param.name);
                         });

// The notes ranked: what qualifies the answer first, the machine last, the
// method and the evidence after it; brief, at most five, the machine's
// among them, and none of the method's, with one line that says how many
// more there are.
TEST(Notes, RankedAndFewByDefault) {
  const std::vector<Note> notes = {
      {NoteKind::kHeadline, "headline"},     {NoteKind::kMachine, "machine"},
      {NoteKind::kLevels, "levels"},         {NoteKind::kIntervals, "intervals"},
      {NoteKind::kScaling, "scaling"},       {NoteKind::kBusy, "busy"},
      {NoteKind::kPageSizes, "page sizes"},  {NoteKind::kReach, "reach"},
      {NoteKind::kBusyFirst, "busy first"},  {NoteKind::kSweep, "sweep"},
  };
  std::vector<std::string> ranked;
  for (const Note& note : RankedNotes(notes)) ranked.push_back(note.text);
  EXPECT_EQ(ranked, (std::vector<std::string>{"busy first", "reach", "busy", "scaling",
                                              "page sizes", "intervals", "machine", "headline",
                                              "levels", "sweep"}));
  std::ostringstream brief, full;
  WriteNoteLines(brief, notes, Detail::kBrief);
  WriteNoteLines(full, notes, Detail::kFull);
  // The machine keeps the last of the five places.
  EXPECT_EQ(brief.str(),
            "note: busy first\nnote: reach\nnote: busy\nnote: scaling\nnote: machine\n"
            "note: 5 more notes, with the method and the evidence behind each verdict: "
            "--verbose\n");
  size_t lines = 0;
  for (char c : full.str()) lines += c == '\n';
  EXPECT_EQ(lines, notes.size()) << full.str();
  // Few notes, none of the method's: nothing more to say.
  std::ostringstream few;
  WriteNoteLines(few, {{NoteKind::kBusy, "busy"}}, Detail::kBrief);
  EXPECT_EQ(few.str(), "note: busy\n");
}

}  // namespace
