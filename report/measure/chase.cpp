// The chase: one pseudo-random cycle through every cache line of an array,
// laid into the array itself, and the loops that follow it. Each load's address
// is the value the load before it read, so no load can start before the one
// before it has ended: the time per load is the latency.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/units.h"
#include "measure/latency.h"

namespace {

// splitmix64: a small, fast generator of well-mixed 64-bit values, enough
// to shuffle the lines; the same seed gives the same cycle on every system.
uint64_t NextRandom(uint64_t* state) {
  uint64_t z = (*state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// Rounds of the Feistel network that orders the lines: four make a keyed
// pseudo-random permutation of a balanced network.
constexpr int kFeistelRounds = 4;
// Loads a chase makes per turn of its loop: the loop's own counting stays
// small beside them.
constexpr size_t kUnroll = 8;

inline void* Load(void* p) { return *static_cast<void**>(p); }

// rounds rounds of K chains at once, each chain in a register where the
// processor has enough of them.
template <int K>
void ChaseK(void** at, size_t rounds) {
  void* p[K];
  for (int k = 0; k < K; ++k) p[k] = at[k];
  for (size_t r = 0; r < rounds; ++r) {
    for (int k = 0; k < K; ++k) p[k] = Load(p[k]);
  }
  for (int k = 0; k < K; ++k) at[k] = p[k];
}

}  // namespace

void LayChase(void* memory, size_t lines, uint64_t seed) {
  if (lines == 0) return;
  // The order of the lines: a keyed bijection of [0, lines), a balanced
  // Feistel network on the smallest even number of bits that holds lines,
  // walked again from values past the end (at most 4x the domain, so few
  // steps). Each line points at the next in that order and the last at the
  // first: one cycle through them all, by construction. Its stores go
  // straight into the array and never wait on each other, unlike a
  // shuffle's swaps, so that large arrays are laid in a fraction of the
  // time.
  int half = 1;
  while ((1ULL << (2 * half)) < lines) ++half;
  const uint64_t mask = (1ULL << half) - 1;
  uint64_t state = seed, keys[kFeistelRounds];
  for (uint64_t& key : keys) key = NextRandom(&state);
  const auto order = [&](uint64_t x) {
    do {
      uint64_t left = x >> half, right = x & mask;
      for (uint64_t key : keys) {
        uint64_t mixed = right ^ key;
        const uint64_t next = left ^ (NextRandom(&mixed) & mask);
        left = right;
        right = next;
      }
      x = (left << half) | right;
    } while (x >= lines);
    return x;
  };
  char* base = static_cast<char*>(memory);
  const uint64_t first = order(0);
  uint64_t previous = first;
  for (uint64_t k = 1; k < lines; ++k) {
    const uint64_t line = order(k);
    void* to = base + line * kChaseLineBytes;
    std::memcpy(base + previous * kChaseLineBytes, &to, sizeof to);
    previous = line;
  }
  void* to = base + first * kChaseLineBytes;
  std::memcpy(base + previous * kChaseLineBytes, &to, sizeof to);
}

// Kept out of line: measured and compared the same wherever it is called.
__attribute__((noinline)) void* Chase(void* start, size_t loads) {
  void* p = start;
  for (size_t n = loads / kUnroll; n > 0; --n) {
    p = Load(p); p = Load(p); p = Load(p); p = Load(p);
    p = Load(p); p = Load(p); p = Load(p); p = Load(p);
  }
  for (size_t n = loads % kUnroll; n > 0; --n) p = Load(p);
  return p;
}

std::vector<double> TimeChaseLoads(void* start, size_t warm, size_t least, double seconds,
                                   int repetitions, const std::function<double()>& now,
                                   void** end) {
  // Below a clock's resolution: the warm-up is never timed as nothing.
  constexpr double kLeastEstimate = 1e-12;
  const double t0 = now();
  void* p = Chase(start, warm);
  const double estimate = std::max((now() - t0) / warm, kLeastEstimate);
  const size_t loads = std::max(least, static_cast<size_t>(seconds / estimate));
  std::vector<double> ns;
  for (int r = 0; r < repetitions; ++r) {
    const double t = now();
    p = Chase(p, loads);
    ns.push_back((now() - t) / loads * kNsPerSecond);
  }
  *end = p;
  return ns;
}

__attribute__((noinline)) void ChaseChains(void** at, int chains, size_t rounds) {
  switch (chains) {
    case 1: return ChaseK<1>(at, rounds);
    case 2: return ChaseK<2>(at, rounds);
    case 4: return ChaseK<4>(at, rounds);
    case 8: return ChaseK<8>(at, rounds);
    case 16: return ChaseK<16>(at, rounds);
    case 32: return ChaseK<32>(at, rounds);
    default: break;
  }
  // Other counts: the same interleaving, the chains kept in memory.
  for (size_t r = 0; r < rounds; ++r) {
    for (int k = 0; k < chains && k < kMostChains; ++k) at[k] = Load(at[k]);
  }
}

std::vector<SmapsMapping> ParseSmaps(const std::string& smaps) {
  // Each mapping begins "start-end perms ..." in hexadecimal; its fields
  // follow, AnonHugePages among them, in kB.
  std::vector<SmapsMapping> mappings;
  size_t at = 0;
  while (at < smaps.size()) {
    size_t end = smaps.find('\n', at);
    if (end == std::string::npos) end = smaps.size();
    const std::string line = smaps.substr(at, end - at);
    at = end + 1;
    unsigned long long from = 0, to = 0;
    char dash = 0;
    if (std::sscanf(line.c_str(), "%llx%c%llx", &from, &dash, &to) == 3 && dash == '-' &&
        line.find(':') > line.find(' ')) {
      mappings.push_back({from, to, 0});
      continue;
    }
    long long kb = 0;
    if (!mappings.empty() && std::sscanf(line.c_str(), "AnonHugePages: %lld kB", &kb) == 1) {
      mappings.back().huge_bytes = kb << 10;
    }
  }
  std::sort(mappings.begin(), mappings.end(),
            [](const SmapsMapping& a, const SmapsMapping& b) { return a.low < b.low; });
  return mappings;
}

long long HugeBytesIn(const std::vector<SmapsMapping>& mappings, uint64_t address,
                      uint64_t bytes) {
  // The last mapping that starts at or below address.
  auto after = std::upper_bound(
      mappings.begin(), mappings.end(), address,
      [](uint64_t a, const SmapsMapping& m) { return a < m.low; });
  if (after == mappings.begin()) return -1;
  const SmapsMapping& m = *(after - 1);
  // A range that runs past its mapping lies in several: not told.
  if (address >= m.high || bytes == 0 || bytes > m.high - address) return -1;
  // The mapping tells its huge pages in all, not where they lie: the range
  // holds at most all of them, and at least those that cannot lie in the
  // rest of the mapping.
  const long long rest = static_cast<long long>(m.high - m.low - bytes);
  const long long most = std::min(m.huge_bytes, static_cast<long long>(bytes));
  const long long least = std::max(0LL, m.huge_bytes - rest);
  return most - least <= kHugeRangeSlack ? most : -1;
}

long long ParseHugeBytes(const std::string& smaps, uint64_t address, uint64_t bytes) {
  return HugeBytesIn(ParseSmaps(smaps), address, bytes);
}

PagesWhy HugePagesWhy(long long granted, long long bytes, const std::string& thp_enabled) {
  PagesWhy why;
  if (granted >= kGrantedShare * static_cast<double>(bytes)) return why;
  if (thp_enabled.find("[never]") != std::string::npos) {
    why.reason = NoHugePages::kThpNever;
  } else if (granted > 0) {
    why.reason = NoHugePages::kPartlyGranted;
    why.granted_bytes = granted;
    why.bytes = bytes;
  } else {
    why.reason = NoHugePages::kNoneGranted;
  }
  return why;
}
