// Which pass version this machine runs: the same measured choice that
// memscale makes before its first trial, made here with the same code.
#include "core/kernel_select.h"
#include "measure/measure.h"
#include "measure/system.h"

namespace {


}  // namespace

bool MeasurePassKernel(Measured* measured) {
  double rates[PASS_VERSIONS];
  const int chosen = SelectPassVersion(rates);
  if (chosen < 0) return false;
  measured->pass_kernel = PassVersionName(chosen);
  measured->pass_rates.clear();
  for (int v = 0; v < PASS_VERSIONS; ++v) {
    if (rates[v] > 0) {
      measured->pass_rates.push_back({PassVersionName(v), rates[v] / kBytesPerGB});
    }
  }
  return true;
}
