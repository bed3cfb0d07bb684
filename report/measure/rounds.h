// The rounds of a measurement that repeats itself, and its budget: the
// policy the sweep and latency under load share. The rounds asked are made
// while the budget allows; where the caller decides, more, up to the most,
// while its answer is still open. Part of measure/'s offer, through
// measure.h.
#ifndef MEMSCALE_REPORT_MEASURE_ROUNDS_H
#define MEMSCALE_REPORT_MEASURE_ROUNDS_H

#include <functional>

// What ended the rounds a measurement made past those asked, while its
// answer was still open: the sweep's (measure.h) and latency's under load
// (latency.h).
enum class RoundsEnded {
  kAsked,       // the rounds asked: the answer was clear, or none more was asked
  kClear,       // more rounds, until the answer was no longer open: told, or past rounds' help
  kBudget,      // the budget, with the answer still open
  kMostRounds,  // the most rounds the measurement makes, with the answer still open
};

// The budget of a measurement on usable_cpus CPUs: least seconds on two,
// most on 192, and linear between; held at either end.
double BudgetForCpus(int usable_cpus, double least, double most);

// One measurement's rounds as they go.
struct RoundsController {
  int asked = 0;          // made unless the budget ends first
  int most = 0;           // the most made where the answer stays open
  bool deciding = false;  // more than asked while the answer is open; else asked at most
  double deadline = 0;    // seconds on the caller's clock past which no round may end
  int made = 0;           // the rounds made whole
  int past_asked = 0;     // of them, past those asked
  double round_cost = 0;  // the last round's seconds: what the next is taken to take
  bool short_of_asked = false;  // the budget ended before the rounds asked were made
  RoundsEnded ended = RoundsEnded::kAsked;
};

// Whether to begin the next round at now: not once the answer is clear
// past the rounds asked (open() says whether it still is), nor where the
// last round's cost would take the next past the deadline (the first round
// is always made), nor past the most. Says in r->ended what stopped it.
bool NextRound(RoundsController* r, double now, const std::function<bool()>& open);
// The round begun at began was made whole by ended.
void RoundMade(RoundsController* r, double began, double ended);
// After the last round: where the most were made, the last of them may
// have made the answer clear.
void RoundsDone(RoundsController* r, const std::function<bool()>& open);

#endif  // MEMSCALE_REPORT_MEASURE_ROUNDS_H
