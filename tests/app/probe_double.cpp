// The probe before each run, scripted: each probe reads the next figure from
// the file "probes" in the working folder (one GB/s a line), and once they
// run out (or without the file) gives 20 GB/s. No array is made. Linked
// around the measurement by the linker (--wrap), so that the runs a test's
// stand-in memscale makes are judged disturbed or not as the test says,
// whatever else the machine runs meanwhile.
#include <cstdio>

#include "measure/probe.h"

namespace {

// What a probe gives once the script runs out.
constexpr double kQuietGbps = 20;
long probes_taken = 0;

}  // namespace

// OpenProbe(long long, Probe*, std::string*)
extern "C" bool __wrap__Z9OpenProbexP5ProbePNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE(
    long long, Probe*, std::string*) {
  return true;
}

// RunProbe(Probe*)
extern "C" double __wrap__Z8RunProbeP5Probe(Probe*) {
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

// CloseProbe(Probe*)
extern "C" void __wrap__Z10CloseProbeP5Probe(Probe*) {}
