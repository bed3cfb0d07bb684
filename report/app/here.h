// What memscale-report's modes measure on this machine (measure_here.cpp)
// and what else took the CPUs meanwhile (others.cpp). Part of app/'s own
// header, app.h, which includes it.
#ifndef MEMSCALE_REPORT_APP_HERE_H
#define MEMSCALE_REPORT_APP_HERE_H

#include "machine/conditions.h"
#include "machine/machine.h"
#include "measure/measure.h"
#include "measure/probe.h"
#include "runs/runs.h"
#include "saved/saved.h"

#include <string>
#include <vector>

struct RunSet;
struct Options;
struct Set;

// What else took the CPUs from StartCountingOthers to StopCountingOthers
// (others.cpp): other processes' share of all CPU time and the
// hypervisor's, each left as it was where the system does not tell.
struct OthersCount {
  CpuTimes before;
  long long own_before = 0;
  bool counted = false;
  bool own_counted = false;
};
OthersCount StartCountingOthers();
void StopCountingOthers(const OthersCount& count, double* other, double* steal);

// This machine as the system tells it, with this build's version, and the
// pass version memscale binds here measured into *measured; false, having
// said why, when the clock fails (measure_here.cpp).
bool StartMeasuringHere(Machine* machine, Measured* measured);
// Measures where this machine's caches end into *measured, saying so on
// standard error (measure_here.cpp).
void MeasureCaches(Measured* measured);
// For runs made here: the pass version memscale binds, and unless only that
// is wanted the caches, and bandwidth by threads where the runs still grew
// at eight workers or more than eight CPUs are usable.
void MeasureHere(RunSet* set, bool caches);
// Bandwidth by threads, pinned, into measured->scaling, by its plan; says
// so on standard error. False, having said why, when it could not be.
bool MeasureScalingHere(const Machine& machine, Measured* measured);
// Latency at rest and under load into measured->latency, by its plan, past
// the caches measured where they were; as above.
bool MeasureLatencyHere(const Machine& machine, Measured* measured);
// Bandwidth and latency node by node, each node's cores against each
// node's memory; false after saying why where it could not be measured.
bool MeasureMatrixHere(const Machine& machine, Measured* measured);
// Whether this machine has more than one NUMA node: as its system lists
// them, or by where its usable CPUs sit.
bool SeveralNodes(const Machine& machine);

// ---- runs made here (repeat.cpp) ----

// The memscale installed beside this program, else the one on PATH.
std::string FindMemscale();
// The probe between runs: each run gets the probe made just before it
// (Run::probe_gbps).
struct Probing {
  Probe probe;
  bool open = false;
};
// Opens the probe for runs on machine; where it cannot, says so and runs
// go unprobed.
void StartProbing(const Machine& machine, Probing* probing);
// Gives its array back.
void StopProbing(Probing* probing);
// One run of argv (memscale, or a command that runs it), its lines read
// into set->runs as source's, told on standard error as what ("run 3"),
// probed before where probing is open: kOk, or the status that stops the
// runs, after saying why.
int RunMemscaleOnce(const std::vector<std::string>& argv, const std::string& source,
                    const std::string& what, RunSet* set, Probing* probing);
// --configs: memscale run under each configuration in shuffled rounds, and
// the comparison of the sets (configs.cpp).
int RunConfigs(const Options& options);
// The comparison of sets in the format and chart the options ask for
// (compare_sets.cpp).
int DeliverComparison(const Options& options, const std::vector<Set>& sets);

#endif  // MEMSCALE_REPORT_APP_HERE_H
