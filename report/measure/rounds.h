// What ended the rounds a measurement made past those asked, while its
// answer was still open: the sweep's (measure.h) and latency's under load
// (latency.h). Part of measure/'s offer, through measure.h.
#ifndef MEMSCALE_REPORT_MEASURE_ROUNDS_H
#define MEMSCALE_REPORT_MEASURE_ROUNDS_H

enum class RoundsEnded {
  kAsked,       // the rounds asked: the answer was clear, or none more was asked
  kClear,       // more rounds, until the answer was no longer open: told, or past rounds' help
  kBudget,      // the budget, with the answer still open
  kMostRounds,  // the most rounds the measurement makes, with the answer still open
};

#endif  // MEMSCALE_REPORT_MEASURE_ROUNDS_H
