// The units memscale-report's figures are in, for every part that makes
// or reads them: its runs, what it measures itself, and what it judges.
#ifndef MEMSCALE_CORE_UNITS_H
#define MEMSCALE_CORE_UNITS_H

// Bytes in a decimal gigabyte, as the field's peers report bandwidth.
constexpr double kBytesPerGB = 1e9;
constexpr double kNsPerSecond = 1e9;

#endif  // MEMSCALE_CORE_UNITS_H
