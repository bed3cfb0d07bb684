// What Windows tells of the memory a measurement may take. It has no count
// of a process's hard page faults alone (its fault count includes the soft
// ones of every first touch), so those stay untold.
#include <windows.h>

#include "measure/measure.h"
#include "measure/system.h"

namespace {

// The share of the spare memory a measurement takes: it leaves the rest to
// whatever else runs.
constexpr long long kSpareShare = 2;

}  // namespace

long long SpareMemoryBytes() {
  MEMORYSTATUSEX status;
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return 0;
  return static_cast<long long>(status.ullAvailPhys) / kSpareShare;
}

long long MajorFaults() { return -1; }
