// How the machine was while one set of runs went on, apart from what it
// is (machine.h): when, by which build, on which CPUs, with which settings,
// and what else took the CPUs meanwhile (machine_posix.cpp or
// machine_win.cpp, machine.cpp). Part of machine/'s offer; machine.h
// includes it.
#ifndef MEMSCALE_REPORT_MACHINE_CONDITIONS_H
#define MEMSCALE_REPORT_MACHINE_CONDITIONS_H

#include <string>

// How the machine was while one set of runs went on: when, by which build,
// on which of its CPUs, with which settings, and what else ran beside them.
struct RunConditions {
  std::string date;            // when the runs were made, UTC, ISO 8601
  std::string version;         // memscale's version, where the runs were made by this build
  int usable_cpus = 0;         // of the CPUs online, the ones the runs could use (their affinity)
  std::string usable_cpu_list; // those CPUs: "0-1"
  std::string governor;        // Linux CPU frequency governor of cpu0
  std::string thp;             // Linux transparent huge pages mode
  std::string thp_defrag;      // Linux transparent huge pages defrag mode
  double load_average = -1;    // the 1-minute load average when the runs began
  double steal_share = -1;     // the share of CPU time the hypervisor took during the runs
  double other_share = -1;     // the share of CPU time other processes took during the runs
};

// What Linux tells under proc_root (normally "/proc"): the load average.
void ReadProc(const std::string& proc_root, RunConditions* conditions);
// The CPU time of all CPUs since boot, in clock ticks: in all, the part no
// one used (idle, waiting for I/O), and the part the hypervisor took.
struct CpuTimes {
  long long total = 0;
  long long idle = 0;
  long long steal = 0;
};
// This system's counts now (ParseProcStat of /proc/stat); false where not told.
bool ReadCpuTimes(CpuTimes* times);
// The CPU time this process and its ended children have used, in the same
// ticks; false where not told.
bool ReadOwnCpuTicks(long long* ticks);
// The share of all CPU time between two counts that processes other than
// this one and its children used (own_ticks: theirs over the same time):
// the work that ran beside the runs. False when the counts tell nothing.
bool OtherWorkShare(const CpuTimes& before, const CpuTimes& after, long long own_ticks,
                    double* share);
// Now, UTC, ISO 8601; "" when the clock cannot tell.
std::string NowUtc();

#endif  // MEMSCALE_REPORT_MACHINE_CONDITIONS_H
