// The line each benchmark prints before its figures: the machine it ran on
// and the date, so that a figure copied from its output keeps both.
#ifndef MEMSCALE_BENCH_CONTEXT_H
#define MEMSCALE_BENCH_CONTEXT_H

// "NAME: 2026-12-18T18:55:00Z, AMD EPYC 9654 96-Core Processor, 15 CPUs,
// Linux 6.1.0" on standard output.
void PrintBenchContext(const char* name);

#endif  // MEMSCALE_BENCH_CONTEXT_H
