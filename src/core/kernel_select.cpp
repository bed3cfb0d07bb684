// Choosing the pass version by what this machine does: each available
// version times a few passes over one 40 MiB array prepared as the workers
// prepare theirs, in rounds that interleave the versions, and the median of
// each version's rounds decides.
#include "core/kernel_select.h"

#include <algorithm>
#include <random>

#include "core/memscale.h"

namespace {

// Rounds over all versions: the median of seven keeps a slow spell of a
// shared machine from deciding, and their quartiles tell the noise.
constexpr int kRounds = 7;
// Passes timed together in one round: a few milliseconds, long enough for
// the counter, short enough that the whole choice costs about 0.1 to 0.3 s.
constexpr int kPassesPerRound = 3;
// The shuffles of the rounds' order start from a fixed seed: the same
// orders in every run, so that runs differ only by what the machine does.
constexpr unsigned kOrderSeed = 20261213;
// Bytes a pass moves: every element read and written.
constexpr double kBytesPerPass = 2.0 * ELEMENT_COUNT * sizeof(int32_t);

// values sorted, and their median.
double Median(double values[], int count) {
  std::sort(values, values + count);
  return count % 2 == 1 ? values[count / 2] : (values[count / 2 - 1] + values[count / 2]) / 2;
}

// The interquartile range of sorted values as a share of their median.
double Spread(const double sorted[], int count, double median) {
  if (median <= 0) return 0;
  return (sorted[(3 * count) / 4] - sorted[count / 4]) / median;
}

}  // namespace

const char* PassVersionName(int version) {
  switch (version) {
    case PASS_SSE2:
      return "SSE2";
    case PASS_AVX2:
      return "AVX2";
    case PASS_AVX512:
      return "AVX-512";
    default:
      return "portable";
  }
}

int ChoosePassVersion(const double rates[PASS_VERSIONS], const bool available[PASS_VERSIONS],
                      int default_version, double tie_share) {
  int fastest = -1;
  for (int v = 0; v < PASS_VERSIONS; ++v) {
    if (available[v] && rates[v] > 0 && (fastest < 0 || rates[v] > rates[fastest])) fastest = v;
  }
  if (fastest < 0) return default_version;
  if (available[default_version] &&
      rates[default_version] >= (1 - tie_share) * rates[fastest]) {
    return default_version;
  }
  return fastest;
}

int SelectPassVersion(double rates[PASS_VERSIONS]) {
  double measured[PASS_VERSIONS] = {};
  bool available[PASS_VERSIONS];
  int candidates[PASS_VERSIONS];
  int count = 0;
  for (int v = 0; v < PASS_VERSIONS; ++v) {
    available[v] = PassVersionAvailable(v);
    if (available[v]) candidates[count++] = v;
  }
  const int default_version = DefaultPassVersion();
  double tie_share = PASS_TIE_SHARE;
  int32_t* array = count > 1 ? AllocWorkArray() : nullptr;
  LARGE_INTEGER frequency;
  if (array != nullptr) {
    if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0) {
      FreeWorkArray(array);
      return -1;
    }
    // As a worker prepares its array: every element, and so every page,
    // written before the first timed pass.
    PrepareArray(array, ELEMENT_COUNT);
    // One untimed pass each: the code and any change of clock that a vector
    // unit brings come before the timing.
    for (int k = 0; k < count; ++k) {
      RunPassVersion(candidates[k], array, ELEMENT_COUNT);
      EscapeAndClobber(array);
    }
    double samples[PASS_VERSIONS][kRounds];
    std::mt19937 order(kOrderSeed);
    for (int round = 0; round < kRounds; ++round) {
      // Each round runs the versions in another order, so that none always
      // runs first, or always after the same one.
      std::shuffle(candidates, candidates + count, order);
      for (int k = 0; k < count; ++k) {
        const int v = candidates[k];
        LARGE_INTEGER start, end;
        if (!QueryPerformanceCounter(&start)) {
          FreeWorkArray(array);
          return -1;
        }
        for (int pass = 0; pass < kPassesPerRound; ++pass) {
          RunPassVersion(v, array, ELEMENT_COUNT);
          EscapeAndClobber(array);
        }
        if (!QueryPerformanceCounter(&end)) {
          FreeWorkArray(array);
          return -1;
        }
        const double seconds = static_cast<double>(end.QuadPart - start.QuadPart) /
                               static_cast<double>(frequency.QuadPart);
        samples[v][round] = seconds > 0 ? kPassesPerRound * kBytesPerPass / seconds : 0;
      }
    }
    FreeWorkArray(array);
    for (int k = 0; k < count; ++k) {
      const int v = candidates[k];
      measured[v] = Median(samples[v], kRounds);
      tie_share = std::max(tie_share, Spread(samples[v], kRounds, measured[v]));
    }
  }
  // Without the array the trials will find no memory either; the default is
  // bound, unmeasured.
  const int chosen = ChoosePassVersion(measured, available, default_version, tie_share);
  BindPassVersion(chosen);
  if (rates != nullptr) std::copy(measured, measured + PASS_VERSIONS, rates);
  return chosen;
}
