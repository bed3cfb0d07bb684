// What else took the CPUs while the runs or a measurement went on: other
// processes' share of all CPU time (less this process tree's own) and the
// hypervisor's, from the system's counts before and after.
#include "app/app.h"

OthersCount StartCountingOthers() {
  OthersCount count;
  count.counted = ReadCpuTimes(&count.before);
  count.own_counted = ReadOwnCpuTicks(&count.own_before);
  return count;
}

void StopCountingOthers(const OthersCount& count, double* other, double* steal) {
  CpuTimes after;
  if (!count.counted || !ReadCpuTimes(&after) || after.total <= count.before.total ||
      after.steal < count.before.steal) {
    return;
  }
  *steal = static_cast<double>(after.steal - count.before.steal) /
           static_cast<double>(after.total - count.before.total);
  long long own_after = 0;
  double share = 0;
  if (count.own_counted && ReadOwnCpuTicks(&own_after) &&
      OtherWorkShare(count.before, after, own_after - count.own_before, &share)) {
    *other = share;
  }
}
