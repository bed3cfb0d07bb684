// The synthetic sweeps and latency curves of confidence_sim.h: a true
// curve, rounds drawn about it under a noise model, judged by the report's
// rules as a measurement here would be, with as many rounds as the rounds
// controller would make.
#include "confidence_sim.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "core/memscale.h"
#include "judge/judge.h"
#include "judge/rules.h"
#include "measure/latency.h"
#include "measure/measure.h"
#include "measure/scaling.h"

namespace {

// A repetition's noise, quiet and noisy (sigma of its log): what moves
// each timing of a point, moments apart.
constexpr double kQuietNoise = 0.03;
constexpr double kNoisyNoise = 0.10;
// The correlated model's: the machine's state, carried from round to
// round, and the little left to each repetition.
constexpr double kStateNoise = 0.03;
constexpr double kStateFastNoise = 0.01;
// The host step: every point after it this much slower.
constexpr double kStepSlower = 0.20;
// An outlier round: this share of rounds, this much off as a whole.
constexpr double kOutlierShare = 0.2;
constexpr double kOutlierOff = 0.25;
// The correlated model: each count's noise carried into the next round.
constexpr double kCarried = 0.7;
// Milliseconds in a second.
constexpr double kMsPerSecond = 1e3;
// The share within which a true curve is saturated: the report's own.
constexpr double kShare = 0.05;
// The rounds latency under load asks for, and the most it makes.
constexpr int kLatencyRounds = 3;
constexpr int kMostLatencyRounds = 3 * kLatencyRounds;
// The load levels: the share of time the load threads pause; 1 is idle.
constexpr double kThrottles[] = {0, 0.2, 0.5, 1};

// The machine sizes drawn: the thread counts a sweep measures on each.
const std::vector<std::vector<int>> kMachines = {
    {1, 2, 3, 4},
    {1, 2, 3, 4, 6, 8},
    {1, 2, 3, 4, 6, 8, 11, 15},
    {1, 2, 4, 6, 8, 12, 16, 24, 32},
    {1, 2, 4, 8, 12, 16, 24, 32, 48, 64}};

// A true curve: a soft rise to a plateau at n0 threads, its knee as sharp
// as k, and past it a slight fall as contention grows.
struct TrueCurve {
  double plateau, n0, sharpness, fall;
  double At(int n) const {
    const double x = n / n0;
    return plateau * x / std::pow(1 + std::pow(x, sharpness), 1 / sharpness) / (1 + fall * (n - 1));
  }
};

// The fewest counts within kShare of the true highest; 0: only the most.
int TruePoint(const TrueCurve& c, const std::vector<int>& counts) {
  double highest = 0;
  for (int n : counts) highest = std::max(highest, c.At(n));
  for (size_t k = 0; k < counts.size(); ++k) {
    if (c.At(counts[k]) >= (1 - kShare) * highest) return k + 1 < counts.size() ? counts[k] : 0;
  }
  return 0;
}

// The noise of one measurement, round by round, in the order measured.
class Noise {
 public:
  Noise(NoiseModel model, int slots, int points_in_all, std::mt19937* draw)
      : model_(model), carried_(slots, 0), draw_(draw) {
    std::uniform_int_distribution<int> at(0, std::max(0, points_in_all - 1));
    step_at_ = at(*draw);
  }
  // Called at the start of each round.
  void NewRound() {
    round_factor_ = 1;
    if (model_ == NoiseModel::kOutlierRound && Uniform() < kOutlierShare) {
      round_factor_ = Uniform() < 0.5 ? 1 + kOutlierOff : 1 - kOutlierOff;
    }
  }
  // The machine's state for the next point, measured for slot (its count
  // or level): what its repetitions share.
  double Next(int slot) {
    double factor = round_factor_;
    if (model_ == NoiseModel::kCorrelated) {
      carried_[slot] = kCarried * carried_[slot] +
                       std::sqrt(1 - kCarried * kCarried) * kStateNoise * Normal();
      factor *= std::exp(carried_[slot]);
    }
    if (model_ == NoiseModel::kHostStep && made_ >= step_at_) factor *= 1 - kStepSlower;
    ++made_;
    return factor;
  }
  // One repetition's own noise.
  double Repetition() {
    const double sigma = model_ == NoiseModel::kNoisy        ? kNoisyNoise
                         : model_ == NoiseModel::kCorrelated ? kStateFastNoise
                                                             : kQuietNoise;
    return std::exp(sigma * Normal());
  }

 private:
  double Uniform() { return std::uniform_real_distribution<double>(0, 1)(*draw_); }
  double Normal() { return std::normal_distribution<double>(0, 1)(*draw_); }
  NoiseModel model_;
  std::vector<double> carried_;
  std::mt19937* draw_;
  int step_at_ = 0, made_ = 0;
  double round_factor_ = 1;
};

// One run of the sweep of curve over counts: the rounds asked, then more
// while the first placement's answer is open, as the rounds controller
// asks it, up to the most a sweep makes.
Scaling SweepRun(const TrueCurve& curve, const std::vector<int>& counts, NoiseModel model,
                 std::mt19937* draw) {
  Scaling s;
  s.counts = counts;
  s.placements = {"spread"};
  s.rounds_asked = kScalingRounds;
  Noise noise(model, static_cast<int>(counts.size()),
              kMostScalingRounds * static_cast<int>(counts.size()), draw);
  // The sweep's own fixed shuffle of the counts in each round.
  std::mt19937 shuffle(20261214);
  for (int round = 0; round < kMostScalingRounds; ++round) {
    if (round >= kScalingRounds) {
      const std::vector<Saturation> found = JudgeScaling(s).saturations;
      if (found.empty() || !SaturationOpen(found.front())) break;
    }
    noise.NewRound();
    std::vector<size_t> order(counts.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::shuffle(order.begin(), order.end(), shuffle);
    for (size_t k : order) {
      ScalingPoint p;
      p.threads = counts[k];
      p.placement = "spread";
      p.round = round;
      // The fastest of the point's repetitions, and its slowest.
      const double state = curve.At(counts[k]) * noise.Next(static_cast<int>(k));
      for (int r = 0; r < kScalingRepetitions; ++r) {
        const double gbps = state * noise.Repetition();
        p.gbps = r == 0 ? gbps : std::max(p.gbps, gbps);
        p.slowest_gbps = r == 0 ? gbps : std::min(p.slowest_gbps, gbps);
      }
      s.points.push_back(p);
    }
    s.rounds = round + 1;
  }
  return s;
}

TrueCurve DrawCurve(const std::vector<int>& counts, std::mt19937* draw) {
  std::uniform_real_distribution<double> unit(0, 1);
  TrueCurve c;
  c.plateau = 20 + 280 * unit(*draw);
  // The knee anywhere from one thread to past the most, on a log scale.
  c.n0 = std::exp(std::log(1.0) + unit(*draw) * std::log(1.5 * counts.back()));
  c.sharpness = 2 + 6 * unit(*draw);
  c.fall = unit(*draw) < 0.3 ? 0.01 * unit(*draw) : 0;
  return c;
}

// The index of a point among the counts, with "not reached" past the last.
size_t IndexOf(int point, const std::vector<int>& counts) {
  if (point == 0) return counts.size();
  return std::lower_bound(counts.begin(), counts.end(), point) - counts.begin();
}

// Whether the saturation's interval holds point (0: not reached).
bool Holds(const Saturation& s, int point) {
  if (point == 0) return s.outcome != SaturationOutcome::kReached;
  return s.outcome != SaturationOutcome::kNotReached && s.low <= point && point <= s.high;
}

// The saturation's point, 0 where not reached: where only the most threads
// come within the share, the point is the most threads.
int PointOf(const Saturation& s) {
  return s.outcome == SaturationOutcome::kNotReached || s.threads == s.most_threads ? 0
                                                                                    : s.threads;
}

// The measured counts an interval spans, "not reached" one more.
int WidthOf(const Saturation& s, const std::vector<int>& counts) {
  if (s.outcome == SaturationOutcome::kNotReached) return 1;
  int width = 0;
  for (int n : counts) width += s.low <= n && n <= s.high;
  return width + (s.outcome == SaturationOutcome::kDisagree);
}

}  // namespace

const char* NoiseModelName(NoiseModel model) {
  switch (model) {
    case NoiseModel::kQuiet: return "quiet, 3 %";
    case NoiseModel::kNoisy: return "noisy, 10 %";
    case NoiseModel::kHostStep: return "host step, 20 % slower";
    case NoiseModel::kOutlierRound: return "outlier round, 1 in 5 +-25 %";
    case NoiseModel::kCorrelated: return "correlated rounds, AR(1) 0.7";
  }
  return "";
}

SweepScore ScoreSweeps(NoiseModel model, int sweeps, unsigned seed) {
  std::mt19937 draw(seed);
  SweepScore score;
  std::vector<int> widths;
  int covered = 0, next = 0, close_by = 0, rounds = 0;
  for (int i = 0; i < sweeps; ++i) {
    const std::vector<int>& counts = kMachines[i % kMachines.size()];
    const TrueCurve curve = DrawCurve(counts, &draw);
    const int truth = TruePoint(curve, counts);
    const Scaling run = SweepRun(curve, counts, model, &draw);
    const Scaling again = SweepRun(curve, counts, model, &draw);
    const Saturation s = JudgeScaling(run).saturations.front();
    const Saturation t = JudgeScaling(again).saturations.front();
    covered += Holds(s, truth);
    next += Holds(s, PointOf(t));
    const long apart = static_cast<long>(IndexOf(PointOf(s), counts)) -
                       static_cast<long>(IndexOf(truth, counts));
    close_by += std::labs(apart) <= 1;
    widths.push_back(WidthOf(s, counts));
    rounds += run.rounds;
  }
  std::sort(widths.begin(), widths.end());
  score.sweeps = sweeps;
  score.coverage = static_cast<double>(covered) / sweeps;
  score.next_run = static_cast<double>(next) / sweeps;
  score.within_one = static_cast<double>(close_by) / sweeps;
  score.median_width = widths.empty() ? 0 : widths[widths.size() / 2];
  score.rounds = static_cast<double>(rounds) / sweeps;
  return score;
}

namespace {

// One set of memscale's runs of curve: each run times each trial once, in
// order, 1 to 8 workers, whole milliseconds.
std::vector<Run> RunsOf(const TrueCurve& curve, int runs, NoiseModel model, std::mt19937* draw) {
  Noise noise(model, MAX_THREADS, runs * MAX_THREADS, draw);
  std::vector<Run> made;
  for (int r = 0; r < runs; ++r) {
    noise.NewRound();
    Run run{};
    run.source = "simulated";
    run.end = RunEnd::kComplete;
    for (int n = 1; n <= MAX_THREADS; ++n) {
      const double gbps = curve.At(n) * noise.Next(n - 1) * noise.Repetition();
      const double ms = TrialBytes(n) / (gbps * kBytesPerGB) * kMsPerSecond;
      run.ms.push_back(std::max<Millis>(1, std::llround(ms)));
    }
    made.push_back(run);
  }
  return made;
}

}  // namespace

SweepScore ScoreRuns(NoiseModel model, int sets, int runs, unsigned seed) {
  std::mt19937 draw(seed);
  const std::vector<int> counts = {1, 2, 3, 4, 5, 6, 7, 8};
  SweepScore score;
  std::vector<int> widths;
  int covered = 0, next = 0, close_by = 0;
  for (int i = 0; i < sets; ++i) {
    const TrueCurve curve = DrawCurve(counts, &draw);
    const int truth = TruePoint(curve, counts);
    const std::vector<Run> set = RunsOf(curve, runs, model, &draw);
    const std::vector<Run> again = RunsOf(curve, runs, model, &draw);
    const Saturation s = FindRunsCurve(set, Summarize(set));
    const Saturation t = FindRunsCurve(again, Summarize(again));
    covered += Holds(s, truth);
    next += Holds(s, PointOf(t));
    const long apart = static_cast<long>(IndexOf(PointOf(s), counts)) -
                       static_cast<long>(IndexOf(truth, counts));
    close_by += std::labs(apart) <= 1;
    widths.push_back(WidthOf(s, counts));
  }
  std::sort(widths.begin(), widths.end());
  score.sweeps = sets;
  score.coverage = static_cast<double>(covered) / sets;
  score.next_run = static_cast<double>(next) / sets;
  score.within_one = static_cast<double>(close_by) / sets;
  score.median_width = widths.empty() ? 0 : widths[widths.size() / 2];
  score.rounds = runs;
  return score;
}

namespace {

// A loaded-latency curve, limited by the memory system (latency climbs as
// the load's bandwidth flattens) or by one core's concurrency (latency
// stays near rest, bandwidth grows with the load).
struct TrueLatency {
  bool memory;
  double rest_ns, ratio, plateau_gbps;
  double knee;  // the memory system's: the load's busy share where it bends
  double Gbps(double throttle) const {
    if (throttle >= 1) return 0;
    const double busy = 1 - throttle;
    if (!memory) return plateau_gbps * busy;
    // A soft bend to the plateau, as measured loaded-latency curves show.
    const double x = busy / knee;
    return plateau_gbps * std::min(1.0, x / std::pow(1 + std::pow(x, 4), 0.25));
  }
  double Ns(double throttle) const {
    if (throttle >= 1) return rest_ns;
    const double load = Gbps(throttle) / plateau_gbps;
    return rest_ns * (1 + (ratio - 1) * (memory ? std::pow(load, 4) : load));
  }
};

LatencyFigure FigureOf(std::vector<double> ns) {
  std::sort(ns.begin(), ns.end());
  LatencyFigure f;
  f.ns = ns.size() % 2 ? ns[ns.size() / 2] : (ns[ns.size() / 2 - 1] + ns[ns.size() / 2]) / 2;
  f.ns_low = ns.front();
  f.ns_high = ns.back();
  return f;
}

// The latency as measured over rounds so far.
Latency LatencyOf(const std::vector<std::vector<double>>& ns,
                  const std::vector<std::vector<double>>& gbps) {
  Latency l;
  l.at_rest.push_back({1LL << 30, FigureOf(ns.back())});
  l.memory_bytes = 1LL << 30;
  for (size_t k = 0; k < std::size(kThrottles); ++k) {
    LoadedLatency x;
    x.throttle = kThrottles[k];
    x.load_threads = 7;
    x.latency = FigureOf(ns[k]);
    std::vector<double> moved = gbps[k];
    std::sort(moved.begin(), moved.end());
    x.gbps = moved[moved.size() / 2];
    l.loaded.push_back(x);
  }
  l.loaded_rounds = static_cast<int>(ns.front().size());
  return l;
}

// A sweep that agrees with the limiter: saturated where the memory system
// limits, still rising where one core does.
Scaling SweepFor(bool memory) {
  Scaling s;
  s.counts = {1, 2, 4, 8};
  s.placements = {"spread"};
  const double gbps[2][4] = {{10, 20, 38, 40}, {10, 20, 40, 80}};
  for (int round = 0; round < kScalingRounds; ++round) {
    for (size_t k = 0; k < s.counts.size(); ++k) {
      ScalingPoint p;
      p.threads = s.counts[k];
      p.placement = "spread";
      p.round = round;
      p.gbps = gbps[memory ? 0 : 1][k];
      s.points.push_back(p);
    }
  }
  s.rounds = kScalingRounds;
  return s;
}

}  // namespace

LimiterScore ScoreLimiters(NoiseModel model, int curves, unsigned seed) {
  std::mt19937 draw(seed);
  std::uniform_real_distribution<double> unit(0, 1);
  const Scaling sweeps[2] = {SweepFor(false), SweepFor(true)};
  int right = 0, wrong = 0, cannot = 0;
  for (int i = 0; i < curves; ++i) {
    TrueLatency truth;
    truth.memory = i % 2 == 0;
    truth.rest_ns = 80 + 50 * unit(draw);
    // Memory systems queue to 1.7-3 times rest on the published curves;
    // a core short of lines in flight stays within a quarter of rest.
    truth.ratio = truth.memory ? 1.7 + 1.3 * unit(draw) : 1 + 0.25 * unit(draw);
    truth.plateau_gbps = 20 + 280 * unit(draw);
    truth.knee = 0.4 + 0.4 * unit(draw);
    const int levels = static_cast<int>(std::size(kThrottles));
    Noise noise(model, levels, kMostLatencyRounds * levels, &draw);
    std::vector<std::vector<double>> ns(levels), gbps(levels);
    const Scaling& sweep = sweeps[truth.memory];
    Limiter limiter;
    for (int round = 0; round < kMostLatencyRounds; ++round) {
      if (round >= kLatencyRounds && !LimiterOpen(limiter)) break;
      noise.NewRound();
      for (int k = 0; k < levels; ++k) {
        // A slower host makes the loads slower and the load lighter.
        const double factor = noise.Next(k) * noise.Repetition();
        ns[k].push_back(truth.Ns(kThrottles[k]) / factor);
        gbps[k].push_back(truth.Gbps(kThrottles[k]) * factor);
      }
      if (round + 1 >= kLatencyRounds) {
        limiter = JudgeLatency(LatencyOf(ns, gbps), sweep).limiter;
      }
    }
    const LimiterKind expected =
        truth.memory ? LimiterKind::kMemorySystem : LimiterKind::kCoreConcurrency;
    if (limiter.kind == LimiterKind::kCannotTell) {
      ++cannot;
    } else if (limiter.kind == expected) {
      ++right;
    } else {
      ++wrong;
    }
  }
  LimiterScore score;
  score.curves = curves;
  score.right = static_cast<double>(right) / curves;
  score.wrong = static_cast<double>(wrong) / curves;
  score.cannot_tell = static_cast<double>(cannot) / curves;
  return score;
}
