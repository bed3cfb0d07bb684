// The rounds policy of rounds.h, for the sweep and latency under load.
#include "measure/rounds.h"

#include <algorithm>

double BudgetForCpus(int usable_cpus, double least, double most) {
  // The sizes the budgets are set for: the smallest machine, and one of
  // two sockets of 96 cores.
  constexpr int kSmall = 2, kLarge = 192;
  const double share = std::min(1.0, std::max(0.0, static_cast<double>(usable_cpus - kSmall) /
                                                       (kLarge - kSmall)));
  return least + share * (most - least);
}

bool NextRound(RoundsController* r, double now, const std::function<bool()>& open) {
  const int round = r->made;
  if (round >= (r->deciding ? r->most : r->asked)) return false;
  if (round >= r->asked && !open()) {
    if (round > r->asked) r->ended = RoundsEnded::kClear;
    return false;
  }
  if (round > 0 && now + r->round_cost > r->deadline) {
    if (round >= r->asked) {
      r->ended = RoundsEnded::kBudget;
    } else {
      r->short_of_asked = true;
    }
    return false;
  }
  if (r->deciding && round + 1 == r->most) r->ended = RoundsEnded::kMostRounds;
  return true;
}

void RoundMade(RoundsController* r, double began, double ended) {
  r->round_cost = ended - began;
  if (r->made >= r->asked) ++r->past_asked;
  ++r->made;
}

void RoundsDone(RoundsController* r, const std::function<bool()>& open) {
  if (r->ended == RoundsEnded::kMostRounds && !open()) r->ended = RoundsEnded::kClear;
}
