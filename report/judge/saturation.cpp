// Where aggregate bandwidth stops growing with the threads, per placement,
// from every round of the thread-count sweep that was not disturbed. The
// curve is the rounds' logs with each round's own level taken out (Tukey's
// median polish: a round made faster or slower as a whole moves no point),
// the point is read off that curve, and its interval is what another run of
// as many rounds would read off its own, drawn from the spread of the points
// about the curve.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>

#include "core/memscale.h"
#include "judge/judge.h"
#include "judge/rules.h"
#include "measure/scaling.h"
#include "runs/interval.h"

namespace {

// Sweeps of median polish: the effects stop moving within a few; ten leave
// them still on any table a sweep makes.
constexpr int kPolishSweeps = 10;
// The standard error of a median over that of a mean, sqrt(pi / 2).
constexpr double kMedianError = 1.2533;
// The normal quantile of a two-sided 95 % interval.
constexpr double kZ95 = 1.96;
// The draws of another run's curve, and their fixed seed: the same interval
// for the same points on every run.
constexpr int kDraws = 2000;
constexpr unsigned kDrawSeed = 7;
// The interval holds the middle 95 % of the drawn saturation points.
constexpr double kTail = 0.025;
// Correlation of consecutive rounds beyond this is taken as this: the
// effective rounds then stay at least a ninth of those made.
constexpr double kMostCorrelation = 0.8;
// A count's own spread leaves its largest residual out from this many
// rounds on: with fewer, one point of three or five may be one round in
// three or five that finds another level, and the next run's median may
// find it too; with six or more, one point alone rarely moves a median.
constexpr size_t kTrimFrom = 6;
// The expected range of three normal draws over their sigma (d2 of
// quality control's range charts): a point's repetitions in its round.
constexpr double kRangeOfThree = 1.693;
static_assert(kScalingRepetitions == 3, "the range's factor is for three repetitions");
// A draw in which only its most threads came within the share.
constexpr int kNotReached = std::numeric_limits<int>::max();

// The curve of one placement, from its rounds.
struct Curve {
  std::vector<int> threads;   // ascending
  std::vector<double> level;  // log GB/s of each count, each round's own level taken out
  std::vector<double> best;   // GB/s, the best of the rounds
  std::vector<int> rounds;    // the rounds that measured each count
  double spread = 0;          // sigma of a point's log about the curve
  std::vector<double> count_spread;  // each count's own, where its rounds disagree more
  double correlation = 0;     // of consecutive rounds' residuals, pooled (0 to kMostCorrelation)
  int residuals = 0;          // degrees of freedom behind spread
  double within = -1;         // sigma of a point's log within its round (its repetitions); -1: not told
  std::vector<double> state;  // each count's spread between rounds beyond that within them
};

double MedianOfPresent(const std::vector<double>& values) {
  std::vector<double> present;
  for (double v : values) {
    if (!std::isnan(v)) present.push_back(v);
  }
  return present.empty() ? 0 : Median(present);
}

// The two-sided 95 % quantile of Student's t with df degrees of freedom, by
// its expansion about the normal's (within 1 % from df = 3): the spread is
// itself estimated from df residuals.
double T95(int df) {
  // No degrees of freedom (one round): nothing to widen by; the spread is
  // the floor's.
  if (df <= 0) return kZ95;
  const double z = kZ95, d = df;
  return z + (z * z * z + z) / (4 * d) + (5 * std::pow(z, 5) + 16 * z * z * z + 3 * z) / (96 * d * d);
}

// The curve of the rounds given, each round its points, in the order made.
Curve CurveOf(const std::vector<std::vector<const ScalingPoint*>>& by_round) {
  Curve c;
  std::map<int, size_t> column;
  // A count of no bandwidth (a saved 0) has no log: no column.
  for (const auto& round : by_round) {
    for (const ScalingPoint* p : round) {
      if (p->gbps > 0) column.emplace(p->threads, 0);
    }
  }
  for (auto& k : column) {
    k.second = c.threads.size();
    c.threads.push_back(k.first);
  }
  const size_t rows = by_round.size(), cols = c.threads.size();
  const double none = std::numeric_limits<double>::quiet_NaN();
  // The logs, a round a row; a round's repeated count keeps its faster.
  std::vector<std::vector<double>> x(rows, std::vector<double>(cols, none));
  c.best.assign(cols, 0);
  c.rounds.assign(cols, 0);
  for (size_t r = 0; r < rows; ++r) {
    for (const ScalingPoint* p : by_round[r]) {
      if (p->gbps <= 0) continue;
      const size_t k = column[p->threads];
      const double v = std::log(p->gbps);
      if (std::isnan(x[r][k])) ++c.rounds[k];
      x[r][k] = std::isnan(x[r][k]) ? v : std::max(x[r][k], v);
      c.best[k] = std::max(c.best[k], p->gbps);
    }
  }
  // Median polish: x = overall + round + count + residual.
  double overall = 0;
  std::vector<double> round(rows, 0), count(cols, 0);
  std::vector<double> line;
  for (int sweep = 0; sweep < kPolishSweeps; ++sweep) {
    for (size_t r = 0; r < rows; ++r) {
      line.assign(cols, none);
      for (size_t k = 0; k < cols; ++k) {
        if (!std::isnan(x[r][k])) line[k] = x[r][k] - overall - round[r] - count[k];
      }
      round[r] += MedianOfPresent(line);
    }
    const double shift_rounds = Median(round);
    for (double& a : round) a -= shift_rounds;
    overall += shift_rounds;
    for (size_t k = 0; k < cols; ++k) {
      line.assign(rows, none);
      for (size_t r = 0; r < rows; ++r) {
        if (!std::isnan(x[r][k])) line[r] = x[r][k] - overall - round[r] - count[k];
      }
      count[k] += MedianOfPresent(line);
    }
    const double shift_counts = Median(count);
    for (double& b : count) b -= shift_counts;
    overall += shift_counts;
  }
  for (size_t k = 0; k < cols; ++k) c.level.push_back(overall + count[k]);
  // The residuals: their spread, and how alike consecutive rounds' are.
  std::vector<double> residual;
  std::vector<std::vector<double>> e(rows, std::vector<double>(cols, none));
  for (size_t r = 0; r < rows; ++r) {
    for (size_t k = 0; k < cols; ++k) {
      if (std::isnan(x[r][k])) continue;
      e[r][k] = x[r][k] - overall - round[r] - count[k];
      residual.push_back(e[r][k]);
    }
  }
  const int fitted = static_cast<int>(rows + cols) - 1;
  c.residuals = std::max(0, static_cast<int>(residual.size()) - fitted);
  // Each count's spread, as the root mean square of its residuals over its
  // share of the degrees of freedom the fit left: the median polish fits
  // its effects to the points, and a median absolute deviation of what it
  // leaves falls a third short of a point's spread at five rounds (by
  // simulation). From kTrimFrom rounds a count's largest residual is left
  // out, so that one point slowed by something passing, which the median
  // then ignores, does not widen the count.
  const double left = residual.empty() ? 0 : static_cast<double>(c.residuals) / residual.size();
  std::vector<double> all_counts;
  for (size_t k = 0; k < cols && left > 0; ++k) {
    std::vector<double> squares;
    for (size_t r = 0; r < rows; ++r) {
      if (!std::isnan(e[r][k])) squares.push_back(e[r][k] * e[r][k]);
    }
    double sum = 0;
    for (double v : squares) sum += v;
    all_counts.push_back(std::sqrt(sum / (squares.size() * left)));
    if (squares.size() >= kTrimFrom) {
      std::sort(squares.begin(), squares.end());
      sum -= squares.back();
      squares.pop_back();
      c.count_spread.push_back(std::sqrt(sum / (squares.size() * left)));
    } else {
      c.count_spread.push_back(all_counts.back());
    }
  }
  if (all_counts.empty()) c.count_spread.assign(cols, 0);
  // The table's spread: the median count's, which one count whose rounds
  // disagree does not move; a count that disagrees more keeps its own (the
  // pooled spread is blind to two rounds of five that found another level
  // at one count).
  if (!all_counts.empty()) c.spread = Median(all_counts);
  for (double& own : c.count_spread) own = std::max(own, c.spread);
  if (c.residuals > 0) {
    double lagged = 0, squares = 0;
    for (size_t k = 0; k < cols; ++k) {
      for (size_t r = 0; r + 1 < rows; ++r) {
        if (!std::isnan(e[r][k]) && !std::isnan(e[r + 1][k])) lagged += e[r][k] * e[r + 1][k];
      }
    }
    // Residuals within the least spread taken say nothing of how alike
    // rounds are: the floor bounds the variance the lag is set against.
    for (double v : residual) squares += std::max(v * v, kPointSpreadFloor * kPointSpreadFloor);
    c.correlation = std::min(kMostCorrelation, std::max(0.0, lagged / squares));
  }
  // Within a round: the spread of each point's repetitions, made moments
  // apart. What the rounds spread beyond it is the machine's state, which
  // lasts longer than a point, and may last longer than the run.
  std::vector<double> ranges;
  for (const auto& points : by_round) {
    for (const ScalingPoint* p : points) {
      if (p->slowest_gbps > 0 && p->gbps >= p->slowest_gbps) {
        ranges.push_back(std::log(p->gbps / p->slowest_gbps));
      }
    }
  }
  if (!ranges.empty()) c.within = Median(ranges) / kRangeOfThree;
  for (double own : c.count_spread) {
    c.state.push_back(c.within >= 0 ? std::sqrt(std::max(0.0, own * own - c.within * c.within))
                                    : 0);
  }
  return c;
}

// The fewest threads within kSaturationShare of the curve's highest, or
// kNotReached where only the most threads are.
int PointOf(const std::vector<int>& threads, const std::vector<double>& level) {
  const double highest = *std::max_element(level.begin(), level.end());
  const double within = highest + std::log(1 - kSaturationShare);
  for (size_t k = 0; k < level.size(); ++k) {
    if (level[k] >= within) return k + 1 < level.size() ? threads[k] : kNotReached;
  }
  return kNotReached;
}

// The standard error of each count's level as another run of as many
// rounds would differ from this one's: both medians of rounds whose
// consecutive residuals correlate by c.correlation, so worth fewer, and
// each meeting a state of the machine as far apart as the rounds spread
// beyond the spread within a round.
std::vector<double> NextRunErrors(const Curve& c, std::vector<double>* averaged_part) {
  const double rho = c.correlation;
  // The spread measured is itself uncertain: widened by Student's t; the
  // floor is no estimate and is not.
  const double widen = T95(c.residuals) / kZ95;
  std::vector<double> error;
  for (size_t k = 0; k < c.rounds.size(); ++k) {
    const double effective = std::max(1.0, c.rounds[k] * (1 - rho) / (1 + rho));
    // The median of two rounds is their mean.
    const double median_error = c.rounds[k] > 2 ? kMedianError : 1;
    const double sigma = std::max(kPointSpreadFloor, c.count_spread[k] * widen);
    // The state's part is taken to last the run: another run may meet
    // another state, and no number of rounds averages that away.
    const double averaged = median_error * sigma / std::sqrt(effective);
    error.push_back(std::sqrt(2.0) * std::hypot(averaged, c.state[k] * widen));
    averaged_part->push_back(std::sqrt(2.0) * averaged);
  }
  return error;
}

// The rounds of placement among the points counted, in the order made.
std::vector<std::vector<const ScalingPoint*>> RoundsOf(const Scaling& scaling,
                                                      const std::vector<size_t>& counted,
                                                      const std::string& placement) {
  std::map<int, size_t> round_index;
  std::vector<std::vector<const ScalingPoint*>> by_round;
  for (size_t i : counted) {
    const ScalingPoint* p = &scaling.points[i];
    if (p->placement != placement) continue;
    const auto at = round_index.emplace(p->round, by_round.size());
    if (at.second) by_round.emplace_back();
    by_round[at.first->second].push_back(p);
  }
  return by_round;
}

// The saturation point of the rounds given, each its points: false where
// no point has a bandwidth.
bool SaturationOf(const std::vector<std::vector<const ScalingPoint*>>& by_round, Saturation* out) {
  if (by_round.empty()) return false;
  const Curve c = CurveOf(by_round);
  if (c.threads.empty()) return false;
  Saturation& s = *out;
  const size_t top = std::max_element(c.level.begin(), c.level.end()) - c.level.begin();
  s.gbps = std::exp(c.level[top]);
  s.top_threads = c.threads[top];
  s.best_gbps = *std::max_element(c.best.begin(), c.best.end());
  s.most_threads = c.threads.back();
  s.spread = std::max(c.spread, kPointSpreadFloor);
  s.within_spread = c.within;
  s.rounds = static_cast<int>(by_round.size());
  if (c.threads.front() == 1) s.one_thread_share = std::exp(c.level.front() - c.level[top]);
  const int point = PointOf(c.threads, c.level);
  s.threads = point == kNotReached ? s.most_threads : point;
  s.point_gbps = std::exp(c.level[std::find(c.threads.begin(), c.threads.end(), s.threads) -
                                   c.threads.begin()]);
  std::vector<double> averaged;
  const std::vector<double> error = NextRunErrors(c, &averaged);
  s.half_width = kZ95 * *std::max_element(error.begin(), error.end());
  s.rounds_width = kZ95 * *std::max_element(averaged.begin(), averaged.end());
  // The interval: the points of curves another run would measure.
  std::mt19937 draw(kDrawSeed);
  std::normal_distribution<double> normal(0, 1);
  std::vector<int> at;
  std::vector<double> drawn(c.level.size());
  for (int d = 0; d < kDraws && c.threads.size() > 1; ++d) {
    for (size_t k = 0; k < drawn.size(); ++k) drawn[k] = c.level[k] + error[k] * normal(draw);
    at.push_back(PointOf(c.threads, drawn));
  }
  at.push_back(point);
  std::sort(at.begin(), at.end());
  const size_t from = static_cast<size_t>(kTail * (at.size() - 1));
  const size_t to = static_cast<size_t>(std::ceil((1 - kTail) * (at.size() - 1)));
  // The draws within the interval that reached a saturation point, and
  // the point itself, which always lies within its own interval.
  int low = point, high = point == kNotReached ? 0 : point;
  for (size_t i = from; i <= to; ++i) {
    if (at[i] == kNotReached) continue;
    low = std::min(low, at[i]);
    high = std::max(high, at[i]);
  }
  if (c.threads.size() == 1) {
    s.outcome = SaturationOutcome::kOneCount;
  } else if (point != kNotReached && at[to] != kNotReached) {
    s.outcome = SaturationOutcome::kReached;
  } else if (point == kNotReached && at[from] == kNotReached) {
    s.outcome = SaturationOutcome::kNotReached;
  } else {
    s.outcome = SaturationOutcome::kDisagree;
  }
  if (low == kNotReached) low = high = s.most_threads;
  s.low = low;
  s.high = high;
  return true;
}

}  // namespace

std::vector<size_t> CountedPoints(const Scaling& scaling) {
  return CountedPoints(scaling, FindDisturbedRounds(scaling));
}

std::map<int, double> BestOf(const Scaling& scaling, const std::vector<size_t>& counted,
                             const std::string& placement) {
  std::map<int, double> best;
  for (size_t i : counted) {
    const ScalingPoint& p = scaling.points[i];
    if (p.placement == placement) best[p.threads] = std::max(best[p.threads], p.gbps);
  }
  return best;
}

std::map<int, double> MedianOf(const Scaling& scaling, const std::vector<size_t>& counted,
                               const std::string& placement) {
  std::map<int, std::vector<double>> rounds;
  for (size_t i : counted) {
    const ScalingPoint& p = scaling.points[i];
    if (p.placement == placement) rounds[p.threads].push_back(p.gbps);
  }
  std::map<int, double> median;
  for (auto& r : rounds) median[r.first] = Median(r.second);
  return median;
}

std::map<int, double> BestByThreads(const Scaling& scaling, const std::string& placement) {
  return BestOf(scaling, CountedPoints(scaling), placement);
}

Plateau FindPlateau(const Scaling& scaling, const std::string& placement) {
  Plateau p;
  const auto by_round = RoundsOf(scaling, CountedPoints(scaling), placement);
  if (by_round.empty()) return p;
  const Curve c = CurveOf(by_round);
  if (c.threads.empty()) return p;
  p.gbps = std::exp(*std::max_element(c.level.begin(), c.level.end()));
  const int at = PointOf(c.threads, c.level);
  if (at != kNotReached) p.threads = at;
  return p;
}

std::vector<AgainstPinned> TrialsAgainstPinned(const Scaling& scaling, const std::vector<Row>& rows,
                                               const std::vector<Verdict>& verdicts) {
  std::vector<AgainstPinned> against;
  if (scaling.placements.empty()) return against;
  const std::map<int, double> pinned = BestByThreads(scaling, scaling.placements.front());
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    const auto at = pinned.find(r.n);
    if (!r.best_resolved || at == pinned.end() || at->second <= 0) continue;
    AgainstPinned a;
    a.n = r.n;
    a.ratio = r.gbps_best / at->second;
    a.against = a.ratio > 1 + kAgainstBand   ? Against::kFaster
                : a.ratio < 1 - kAgainstBand ? Against::kSlower
                                             : Against::kWithin;
    a.cached = i < verdicts.size() &&
               (verdicts[i].timed == Timed::kCache || verdicts[i].timed == Timed::kBetween);
    against.push_back(a);
  }
  return against;
}

std::vector<Saturation> FindSaturation(const Scaling& scaling) {
  return FindSaturation(scaling, CountedPoints(scaling));
}

std::vector<Saturation> FindSaturation(const Scaling& scaling, const std::vector<size_t>& counted) {
  std::vector<Saturation> found;
  for (const std::string& placement : scaling.placements) {
    Saturation s;
    if (!SaturationOf(RoundsOf(scaling, counted, placement), &s)) continue;
    s.placement = placement;
    found.push_back(s);
  }
  return found;
}

Saturation FindRunsCurve(const std::vector<Run>& runs, const std::vector<Row>& rows) {
  Saturation s;
  std::vector<bool> counts(MAX_THREADS + 1, false);
  for (const Row& r : rows) {
    if (r.n <= MAX_THREADS) counts[r.n] = r.best_resolved && r.reach == Reach::kPlausible;
  }
  // Each run a round of trials; a trial shorter than the clock tells has
  // no bandwidth and no point.
  std::vector<std::vector<ScalingPoint>> points(runs.size());
  for (size_t k = 0; k < runs.size(); ++k) {
    for (size_t i = 0; i < runs[k].ms.size() && i < MAX_THREADS; ++i) {
      const int n = static_cast<int>(i) + 1;
      if (!counts[n] || runs[k].ms[i] <= 0) continue;
      ScalingPoint p;
      p.threads = n;
      p.round = static_cast<int>(k);
      p.gbps = TrialGBps(n, static_cast<double>(runs[k].ms[i]));
      points[k].push_back(p);
    }
  }
  std::vector<std::vector<const ScalingPoint*>> by_round;
  for (const auto& run : points) {
    if (run.empty()) continue;
    by_round.emplace_back();
    for (const ScalingPoint& p : run) by_round.back().push_back(&p);
  }
  if (!SaturationOf(by_round, &s)) s.rounds = 0;
  return s;
}
