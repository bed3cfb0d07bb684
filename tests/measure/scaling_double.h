// The clock of the platform layer's double (scaling_double.cpp), which a
// test may script: each reading moves on by one step, and the readings it
// names by a long one. Until scripted, and after RealClock, it is the
// layer's own clock.
#ifndef MEMSCALE_TESTS_SCALING_DOUBLE_H
#define MEMSCALE_TESTS_SCALING_DOUBLE_H

#include <set>

// The CPUs the double pretends until a test says otherwise.
constexpr int kDoubleCpus = 256;
// From now on, the double pretends a machine of cpus CPUs.
void PretendCpus(int cpus);

// One step of the scripted clock, and the long one, in seconds.
constexpr double kClockStep = 0.001;
constexpr double kClockLongStep = 1.0;

// From now on, reading k (from 1) moves on by kClockLongStep where k is in
// slow, else by kClockStep.
void ScriptClock(const std::set<int>& slow);
// The layer's own clock again.
void RealClock();

#endif  // MEMSCALE_TESTS_SCALING_DOUBLE_H
