// The probe between runs: memscale's pass by one thread over its own array
// at the memory level, for about 50 ms, so that a run made while something
// outside this system (another tenant) used the memory can be told from
// the others (probe.cpp). Part of measure/'s offer, beside measure.h.
#ifndef MEMSCALE_REPORT_MEASURE_PROBE_H
#define MEMSCALE_REPORT_MEASURE_PROBE_H

#include <cstdint>
#include <string>

#include "core/memscale.h"
#include "machine/machine.h"

// How long one probe passes over its array, at least, and in how many
// passes: short beside a run of memscale (seconds). The median pass is the
// probe: one pass the machine's own noise slows does not move it, nor does
// one that slips between a neighbour's bursts.
constexpr double kProbeSeconds = 0.05;
constexpr int kProbePasses = 3;

struct Probe {
  int32_t* array = nullptr;
  size_t count = 0;
  LARGE_INTEGER frequency = {};
};

// The probe's array: past the last-level cache one thread can fill (2 x one
// instance of it, as the system tells it), at least 128 MiB and at most
// 1 GiB, within the memory the system can spare; 0 when none can be.
long long ProbeBytes(const Machine& machine);
// Makes and first writes the array; false with *error when it cannot.
bool OpenProbe(long long bytes, Probe* probe, std::string* error);
// One probe: whole passes until kProbeSeconds have gone by and at least
// kProbePasses were made; the median pass's bandwidth in decimal GB/s,
// read and write.
double RunProbe(Probe* probe);
void CloseProbe(Probe* probe);

#endif  // MEMSCALE_REPORT_MEASURE_PROBE_H
