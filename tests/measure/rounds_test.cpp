// The rounds policy the sweep and latency under load share, on a clock of
// its own: rounds of a fixed cost, and an answer open for as many rounds as
// the case says.
#include <gtest/gtest.h>

#include "measure/rounds.h"

namespace {

struct RoundsCase {
  const char* name;
  int asked, most;
  bool deciding;
  double deadline, cost;  // seconds: the budget, and each round's
  int open_until;         // the answer is open until this many rounds are made
  int made;
  RoundsEnded ended;
  int past_asked;
  bool short_of_asked;
};

const RoundsCase kRoundsCases[] = {
    // Clear after the rounds asked: no more.
    {"ClearAtOnce", 5, 15, true, 100, 1, 0, 5, RoundsEnded::kAsked, 0, false},
    // Open for two rounds more: made, and the answer came clear.
    {"MoreUntilClear", 5, 15, true, 100, 1, 7, 7, RoundsEnded::kClear, 2, false},
    // Open throughout: the most, then still open.
    {"TheMostStillOpen", 5, 15, true, 100, 1, 99, 15, RoundsEnded::kMostRounds, 10, false},
    // The last of the most made it clear.
    {"TheLastOfTheMostMadeItClear", 5, 15, true, 100, 1, 15, 15, RoundsEnded::kClear, 10,
     false},
    // Open, and the budget ends at 8 s: the next round would end past it.
    {"TheBudgetEndsThem", 5, 15, true, 8.5, 1, 99, 8, RoundsEnded::kBudget, 3, false},
    // The budget ends before the rounds asked: said apart.
    {"ShortOfTheRoundsAsked", 5, 15, true, 3.5, 1, 99, 3, RoundsEnded::kAsked, 0, true},
    // The first round is made whatever it costs.
    {"TheFirstRoundAlways", 5, 15, true, 0.5, 10, 99, 1, RoundsEnded::kAsked, 0, true},
    // Not deciding: the rounds asked, however open.
    {"NotDecidingMakesTheAsked", 5, 15, false, 100, 1, 99, 5, RoundsEnded::kAsked, 0, false},
};

void PrintTo(const RoundsCase& c, std::ostream* os) { *os << c.name; }
class RoundsPolicy : public ::testing::TestWithParam<RoundsCase> {};

TEST_P(RoundsPolicy, MakesRoundsWhileTheAnswerIsOpenAndTheBudgetAllows) {
  const RoundsCase& c = GetParam();
  RoundsController r;
  r.asked = c.asked;
  r.most = c.most;
  r.deciding = c.deciding;
  r.deadline = c.deadline;
  double now = 0;
  const std::function<bool()> open = [&] { return r.made < c.open_until; };
  while (NextRound(&r, now, open)) {
    RoundMade(&r, now, now + c.cost);
    now += c.cost;
    ASSERT_LE(r.made, c.most);
  }
  if (r.deciding) RoundsDone(&r, open);
  EXPECT_EQ(r.made, c.made);
  EXPECT_EQ(r.ended, c.ended);
  EXPECT_EQ(r.past_asked, c.past_asked);
  EXPECT_EQ(r.short_of_asked, c.short_of_asked);
}

INSTANTIATE_TEST_SUITE_P(Cases, RoundsPolicy, ::testing::ValuesIn(kRoundsCases),
                         [](const ::testing::TestParamInfo<RoundsCase>& info) {
                           return std::string(info.param.name);
                         });

// Both measurements' budgets grow with the CPUs between the same sizes.
TEST(RoundsBudget, GrowsLinearlyFromTwoCpusTo192) {
  EXPECT_EQ(BudgetForCpus(1, 10, 30), 10);
  EXPECT_EQ(BudgetForCpus(2, 10, 30), 10);
  EXPECT_DOUBLE_EQ(BudgetForCpus(97, 10, 30), 20);
  EXPECT_EQ(BudgetForCpus(192, 10, 30), 30);
  EXPECT_EQ(BudgetForCpus(4096, 10, 30), 30);
}

}  // namespace
