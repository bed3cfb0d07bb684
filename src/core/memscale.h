// The benchmark's core, what the driver and the workers share: the fixed sizes of
// the benchmark, the signals that line a trial up, the worker itself, the
// arrays and the pass. The library memscale_core offers this header, with
// kernel_select.h for the choice of the pass version.
#ifndef MEMSCALE_MEMSCALE_H
#define MEMSCALE_MEMSCALE_H

#include <stddef.h>
#include <stdint.h>

#include "platform/platform.h"

// Worker slots, and the largest worker count of a trial.
#define MAX_THREADS 8
// Elements in each worker's array: 10 * 2^20 four-byte integers, 40 MiB,
// far larger than any private cache, so the passes stream through memory.
#define ELEMENT_COUNT 10485760
// Timed in-place increment passes each worker makes over its array.
#define PASS_COUNT 100

// One manual-reset signal per worker slot: worker k sets ReadyEvents[k] once
// its array is prepared (or could not be had).
extern HANDLE ReadyEvents[MAX_THREADS];
// Set by the driver to release every worker of a trial at once.
extern HANDLE StartEvent;
// Worker k stores here, before it sets ReadyEvents[k], whether it failed to
// get its array. The driver reads it after the ready wait.
extern bool AllocFailed[MAX_THREADS];

// The thread start routine of every worker. param points at an int32_t that
// holds the worker's slot index and stays unchanged while the worker runs.
// Always returns 0.
DWORD WINAPI WorkerProc(LPVOID param);

// The worker's array: ELEMENT_COUNT zero-filled int32_t, or null when the
// memory cannot be had, and its release. Kept apart from the worker so a
// test build can put its own allocator in their place.
int32_t* AllocWorkArray(void);
void FreeWorkArray(int32_t* array);
// The same for an array of any count of elements, for measurements of other
// working sets with the benchmark's own allocation and passes.
int32_t* AllocArray(size_t count);
void FreeArray(int32_t* array);

// A worker's preparation of its array before the timed passes: writes every
// element, and so touches every page, from the thread that will use it.
void PrepareArray(int32_t* array, size_t count);

// One timed pass: adds 1 to array[0..count) in place, in ascending order.
void AddOnePass(int32_t* array, size_t count);

// Tells the optimizer that the memory behind p may be read and written here
// by code it cannot see. After it, every store to the array must really have
// happened, and later loads must really read memory again; so the passes can
// neither be dropped nor merged into fewer passes.
inline void EscapeAndClobber(void* p) { __asm__ __volatile__("" : : "g"(p) : "memory"); }

// Milliseconds between two readings of the 32-bit clock, correct across one
// wrap of the clock at 2^32 because unsigned arithmetic is modulo 2^32.
inline DWORD ElapsedMs(DWORD start, DWORD end) { return end - start; }

#endif  // MEMSCALE_MEMSCALE_H
