// What the tests of memscale-report's parts share: runs of given times,
// machines of given caches, the hierarchy an Intel guest measured, and a
// file of given text.
#ifndef MEMSCALE_TESTS_REPORT_PARTS_H
#define MEMSCALE_TESTS_REPORT_PARTS_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cmath>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "judge/judge.h"
#include "machine/machine.h"
#include "measure/measure.h"
#include "runs/runs.h"

// Found by argument-dependent lookup: Cache lives in the global namespace,
// so this must too.
inline std::ostream& operator<<(std::ostream& os, const Cache& c) {
  return os << "L" << c.level << " " << c.type << " " << c.bytes << " bytes /" << c.shared_cpus;
}


// One trial with one worker moves 100 passes x 10485760 elements x 4 bytes x 2.
inline constexpr double kOneWorkerBytes = 8388608000.0;
inline constexpr double kTolerance = 1e-9;

inline ::Run Times(std::vector<Millis> ms) {
  return ::Run{"t", 1, ms, RunEnd::kInterrupted, 0, {}, Failure::kNone, ""};
}

inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path) << text << "\n";
}

// How a note on the cache starts where the caches were not measured.
inline const std::string kReported = "by the reported cache size, not measured: ";

// Times that give 83.9, 152.5, 157.3, 159.8, 161.3, 157.3, 158.7, 159.8
// GB/s: the highest at N = 5; the first within 5 % of it (153.2) is N = 3.
inline const std::vector<::Run> kPlateauRun = {Times({100, 110, 160, 210, 260, 320, 370, 420})};

// What the pass-version race measured: the version bound, each one's rate.
inline Measured BoundPass(const char* bound, std::vector<PassRate> rates) {
  Measured m;
  m.pass_kernel = bound;
  m.pass_rates = rates;
  return m;
}

inline Machine WithCaches(int cpus, std::vector<Cache> caches, const char* governor = "") {
  Machine m;
  m.cpus = cpus;
  m.caches = caches;
  m.cache_source = caches.empty() ? "" : "sysfs";
  m.governor = governor;
  return m;
}

inline Machine WithUsable(int cpus, int usable, std::vector<Cache> caches) {
  Machine m = WithCaches(cpus, caches);
  m.usable_cpus = usable;
  return m;
}

// The hierarchy an Intel guest with 2 CPUs measured: one thread at 108 GB/s
// to 2 MiB, 54 to 32 MiB, 35 at 45 MiB (still above the middle of the two
// levels, so the knee), memory at 22 from 64 MiB; two threads at 110 to
// 64 MiB, memory at 40 from 128 MiB.
inline Hierarchy IntelGuest() {
  Hierarchy h;
  h.seconds = 6.5;
  h.cpus = 2;
  h.faults_checked = true;
  const double kMiB = 1 << 20;
  for (int k = 0; k <= 19; ++k) {
    const double mib = std::pow(std::sqrt(2.0), k);
    const double one = mib <= 2 ? 108 : mib <= 33 ? 54 : mib < 60 ? 35 : 22;
    const double two = mib <= 65 ? 110 : mib < 120 ? 60 : 40;
    if (mib <= 400) h.points.push_back({1, static_cast<long long>(mib * kMiB), one, false});
    h.points.push_back({2, static_cast<long long>(mib * kMiB), two, false});
  }
  std::stable_sort(h.points.begin(), h.points.end(),
                   [](const CurvePoint& a, const CurvePoint& b) { return a.threads < b.threads; });
  return h;
}

// The runs of that guest: N = 1 and 2 at cache speed, 3 to 8 at memory speed.
inline const std::vector<Millis> kGuestTimes = {161, 160, 600, 800, 1000, 1200, 1400, 1600};


// One complete run of memscale's lines, 10 ms a worker.
inline const char kRun[] =
    "NumThread=1\t10\t\nNumThread=2\t20\t\nNumThread=3\t30\t\nNumThread=4\t40\t\n"
    "NumThread=5\t50\t\nNumThread=6\t60\t\nNumThread=7\t70\t\nNumThread=8\t80\t\n";

// A CPUID leaf as a processor answers it.
struct Leaf {
  uint32_t leaf, subleaf;
  uint32_t eax, ebx, ecx, edx;
};

// A vendor string as leaf 0 gives it: EBX, EDX, ECX.
inline uint32_t Chars(const char* four) {
  uint32_t value;
  memcpy(&value, four, 4);
  return value;
}

#endif  // MEMSCALE_TESTS_REPORT_PARTS_H
