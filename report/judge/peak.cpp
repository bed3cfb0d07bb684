// A peak the user stated held against what was measured: each share of
// it, and whether anything was measured above it.
#include "judge/judge.h"

PeakCheck CheckStatedPeak(double peak, const std::vector<Saturation>& saturations,
                          const std::vector<Row>& rows) {
  PeakCheck check;
  if (!(peak > 0)) return check;
  check.peak_gbps = peak;
  for (const Saturation& s : saturations) {
    PeakShare share;
    share.of = s.outcome == SaturationOutcome::kReached      ? PeakOf::kPlateau
               : s.outcome == SaturationOutcome::kNotReached ? PeakOf::kStillRising
                                                             : PeakOf::kHighest;
    share.placement = s.placement;
    share.gbps = s.gbps;
    check.shares.push_back(share);
  }
  const Row* highest = nullptr;
  for (const Row& r : rows) {
    if (r.best_resolved && (highest == nullptr || r.gbps_best > highest->gbps_best)) highest = &r;
  }
  if (highest != nullptr) {
    PeakShare share;
    share.of = PeakOf::kTrial;
    share.n = highest->n;
    share.gbps = highest->gbps_best;
    check.shares.push_back(share);
  }
  for (PeakShare& share : check.shares) {
    share.share = share.gbps / peak;
    check.above = check.above || share.gbps > peak;
  }
  return check;
}
