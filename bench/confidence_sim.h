// Synthetic sweeps and loaded-latency curves with a known saturation point
// and a known limiter, drawn under several noise models, judged by the
// report's own rules: how often the 95 % interval holds the truth and the
// next run's point, how wide it is, and how often the limiter is right.
// Shared by confidence_bench (which prints the table) and the test that
// holds the same on a fixed seed.
#ifndef MEMSCALE_BENCH_CONFIDENCE_SIM_H
#define MEMSCALE_BENCH_CONFIDENCE_SIM_H

enum class NoiseModel {
  kQuiet,         // 3 % lognormal noise a repetition, rounds independent
  kNoisy,         // 10 %
  kHostStep,      // 3 %, and from a random moment every point after it 20 % slower
  kOutlierRound,  // 3 %, and one round in five 25 % faster or slower as a whole
  kCorrelated,    // the machine's state, 3 % a count carried from round to round
                  // (AR(1), 0.7), and 1 % a repetition
};
constexpr NoiseModel kNoiseModels[] = {NoiseModel::kQuiet, NoiseModel::kNoisy,
                                       NoiseModel::kHostStep, NoiseModel::kOutlierRound,
                                       NoiseModel::kCorrelated};
const char* NoiseModelName(NoiseModel model);

struct SweepScore {
  int sweeps = 0;
  double coverage = 0;      // share whose interval holds the true point
  double next_run = 0;      // share whose interval holds another run's point
  double within_one = 0;    // share whose point lies within one measured count of the truth
  double median_width = 0;  // the median interval, in measured counts it spans
  double rounds = 0;        // the mean rounds made (more while the interval is not settled)
};
// sweeps synthetic sweeps under model, from seed.
SweepScore ScoreSweeps(NoiseModel model, int sweeps, unsigned seed);

// sets synthetic sets of memscale runs under model, from seed: runs runs
// a set, each timing trials of 1 to 8 workers once; the headline's point
// read off their curve, judged, then another set drawn.
SweepScore ScoreRuns(NoiseModel model, int sets, int runs, unsigned seed);

struct LimiterScore {
  int curves = 0;
  double right = 0, wrong = 0, cannot_tell = 0;  // shares
};
// curves synthetic loaded-latency curves, half limited by the memory
// system and half by one core's concurrency, under model, from seed.
LimiterScore ScoreLimiters(NoiseModel model, int curves, unsigned seed);

#endif  // MEMSCALE_BENCH_CONFIDENCE_SIM_H
