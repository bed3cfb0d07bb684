// Which version of the pass runs: the fastest this machine runs, found by a
// short measurement before the first trial, not the widest vector unit it
// has. Wide vectors are not always faster for a streaming in-place update:
// on some parts 512-bit code lowers the clock, and the cache path may gain
// nothing from wider stores.
#ifndef MEMSCALE_KERNEL_SELECT_H
#define MEMSCALE_KERNEL_SELECT_H

#include <stddef.h>
#include <stdint.h>

// The versions of the pass, widest last.
enum PassVersion {
  PASS_PORTABLE,  // plain C++, where there is no hand-written version
  PASS_SSE2,
  PASS_AVX2,
  PASS_AVX512,
  PASS_VERSIONS
};

// Versions within this share of the fastest count as equally fast at the
// least: the measurement's noise on a quiet machine is a few per cent. Where
// the rounds themselves spread wider, their spread is the margin instead.
#define PASS_TIE_SHARE 0.03

// "SSE2", "AVX2", "AVX-512", "portable".
const char* PassVersionName(int version);

// Whether this build and processor can run the version, and whether it is
// one the measurement weighs (on x86 the hand-written versions; elsewhere
// the portable one alone).
bool PassVersionAvailable(int version);
// The version bound before any measurement: the widest one available.
int DefaultPassVersion(void);
// One pass of the given version, which must be available.
void RunPassVersion(int version, int32_t* array, size_t count);
// Binds the version AddOnePass runs, and tells which one is bound. Call
// before any worker starts.
void BindPassVersion(int version);
int BoundPassVersion(void);

// The choice over measured rates (bytes per second; 0 where not measured):
// the fastest available version, except that the default stays chosen when
// it is within tie_share of the fastest, so that the choice does not flip
// from run to run between versions that are equally fast. A version that
// is not available is never chosen, whatever its figure.
int ChoosePassVersion(const double rates[PASS_VERSIONS], const bool available[PASS_VERSIONS],
                      int default_version, double tie_share);

// Measures every available version on one array prepared as a worker
// prepares its own, a few passes each, interleaved, and binds the fastest
// by ChoosePassVersion, with the larger of PASS_TIE_SHARE and the rounds'
// own spread (the widest relative interquartile range of any version) as
// the margin of a tie. rates, where not null, receives the medians in
// bytes per second (0 for versions not measured). Returns the bound
// version; -1 when the counter failed (nothing is bound then). Without
// memory for the array, or with one version only, binds the default
// unmeasured.
int SelectPassVersion(double rates[PASS_VERSIONS]);

#endif  // MEMSCALE_KERNEL_SELECT_H
