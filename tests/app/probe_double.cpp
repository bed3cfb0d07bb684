// The probe before each run, scripted: each probe reads the next figure from
// the file "probes" in the working folder (one GB/s a line), and once they
// run out (or without the file) gives 20 GB/s. No array is made. The
// link-time double of report/measure/probe.cpp, whose every function it
// defines, so that the linker never takes that file, and the runs a test's
// stand-in memscale makes are judged disturbed or not as the test says,
// whatever else the machine runs meanwhile. Each function is held to its
// declaration first: a changed signature fails to compile here.
#include <cstdio>
#include <string>
#include <type_traits>

#include "measure/probe.h"

static_assert(std::is_same<decltype(&OpenProbe), bool (*)(long long, Probe*, std::string*)>::value,
              "OpenProbe changed: change its double too");
static_assert(std::is_same<decltype(&RunProbe), double (*)(Probe*)>::value,
              "RunProbe changed: change its double too");
static_assert(std::is_same<decltype(&CloseProbe), void (*)(Probe*)>::value,
              "CloseProbe changed: change its double too");

namespace {

// What a probe gives once the script runs out.
constexpr double kQuietGbps = 20;
long probes_taken = 0;

}  // namespace

bool OpenProbe(long long, Probe*, std::string*) { return true; }

double RunProbe(Probe*) {
  FILE* f = fopen("probes", "r");
  double gbps = kQuietGbps;
  if (f != nullptr) {
    double value = 0;
    for (long k = 0; k <= probes_taken && fscanf(f, "%lf", &value) == 1; ++k) {
      if (k == probes_taken) gbps = value;
    }
    fclose(f);
  }
  ++probes_taken;
  return gbps;
}

void CloseProbe(Probe*) {}
