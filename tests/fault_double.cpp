// A test double for the memscale driver, linked into the memscale_fault test
// program in place of the real allocator and wrapped around the platform
// layer's CreateThread and WaitForSingleObject (ld --wrap).
//
// MEMSCALE_FAULT chooses the fault:
//   "create N K"  CreateThread fails for slot K of the trial with N workers
//   "alloc N K"   slot K of the trial with N workers gets no array
// unset: no fault.
//
// In every run it also watches the timed interval (wrapping SetEvent and
// timeGetTime too). A breach is written to standard error and ends the run
// with status kOrderBreach:
//   - when a worker's wait for the start signal returns, every worker of its
//     trial has reported ready;
//   - when a worker sets its ready signal, every element of its array holds
//     its index: preparation is over;
//   - at the trial's first clock reading (the start), every worker of the
//     trial has set its ready signal during this trial, with its array
//     prepared, and none has been released yet;
//   - at the trial's second reading (the end), every worker has ended.
// Each trial whose two readings pass says so on standard error:
//   "trial N: start read with all N workers ready and prepared, end read
//   after all N ended"
// To make a driver that does not wait for every ready signal fail every
// time, slots below the last one prepare only after the last slot has
// reported ready: a start read early finds them unprepared.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>

#include "core/memscale.h"

extern "C" HANDLE __real_CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE,
                                      LPVOID, DWORD, LPDWORD);
extern "C" DWORD __real_WaitForSingleObject(HANDLE, DWORD);
extern "C" BOOL __real_SetEvent(HANDLE);
extern "C" DWORD __real_timeGetTime(void);

namespace {

// Exit status that marks a breach of the trial order, apart from 0 and 1.
constexpr int kOrderBreach = 3;
// How often a slot that waits for the last slot's ready signal looks again:
// short beside the milliseconds that preparing an array takes.
constexpr useconds_t kPollMicroseconds = 200;

struct Fault {
  char kind;  // 'c' for create, 'a' for alloc, 0 for none
  int trial;
  int slot;
};

Fault ReadFault() {
  Fault fault{0, 0, 0};
  const char* setting = getenv("MEMSCALE_FAULT");
  char kind[16];
  if (setting != nullptr && sscanf(setting, "%15s %d %d", kind, &fault.trial, &fault.slot) == 3) {
    fault.kind = kind[0];
  }
  return fault;
}

const Fault g_fault = ReadFault();
int g_trial = 0;  // NumThread of the current trial; written before its threads start
int g_readings = 0;  // clock readings taken in the current trial

// What each worker slot has done, as the trial number it was done in (0:
// never). Written by the worker of the slot, read by the driver's thread at
// its clock readings.
std::atomic<int> g_ready_in[MAX_THREADS];     // set its ready signal
std::atomic<bool> g_prepared[MAX_THREADS];    // its array was whole when it did
std::atomic<int> g_released_in[MAX_THREADS];  // got past the start wait
std::atomic<int> g_ended_in[MAX_THREADS];     // returned from WorkerProc
int32_t* g_arrays[MAX_THREADS];               // each slot's current array

void Breach(const char* what, int trial, int slot) {
  fprintf(stderr, "order breach in trial %d, worker %d: %s\n", trial, slot, what);
  _exit(kOrderBreach);
}

bool Prepared(const int32_t* array) {
  if (array == nullptr) return true;  // no array: nothing to prepare
  for (int32_t i = 0; i < ELEMENT_COUNT; ++i) {
    if (array[i] != i) return false;
  }
  return true;
}

thread_local int t_slot = -1;
thread_local int t_trial = 0;

struct Start {
  LPTHREAD_START_ROUTINE routine;
  LPVOID param;
  int trial;
};

DWORD WINAPI Trampoline(LPVOID arg) {
  Start start = *static_cast<Start*>(arg);
  delete static_cast<Start*>(arg);
  t_slot = *static_cast<int32_t*>(start.param);
  t_trial = start.trial;
  const DWORD result = start.routine(start.param);
  g_ended_in[t_slot] = t_trial;
  return result;
}

}  // namespace

extern "C" HANDLE __wrap_CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stack_size,
                                      LPTHREAD_START_ROUTINE routine, LPVOID param,
                                      DWORD flags, LPDWORD id) {
  const int slot = *static_cast<int32_t*>(param);
  if (slot == 0) {
    ++g_trial;
    g_readings = 0;
  }
  if (g_fault.kind == 'c' && g_fault.trial == g_trial && g_fault.slot == slot) return nullptr;
  return __real_CreateThread(attributes, stack_size, Trampoline,
                             new Start{routine, param, g_trial}, flags, id);
}

extern "C" DWORD __wrap_WaitForSingleObject(HANDLE object, DWORD milliseconds) {
  DWORD result = __real_WaitForSingleObject(object, milliseconds);
  if (object == StartEvent && result == WAIT_OBJECT_0) {
    g_released_in[t_slot] = t_trial;
    for (int k = 0; k < t_trial; ++k) {
      if (__real_WaitForSingleObject(ReadyEvents[k], 0) != WAIT_OBJECT_0) {
        fprintf(stderr, "order breach: worker %d of trial %d started before worker %d was ready\n",
                t_slot, t_trial, k);
        _exit(kOrderBreach);
      }
    }
  }
  return result;
}

extern "C" BOOL __wrap_SetEvent(HANDLE event) {
  if (t_slot >= 0 && event == ReadyEvents[t_slot]) {
    g_prepared[t_slot] = Prepared(g_arrays[t_slot]);
    g_ready_in[t_slot] = t_trial;
  }
  return __real_SetEvent(event);
}

extern "C" DWORD __wrap_timeGetTime(void) {
  const int n = g_trial;
  ++g_readings;
  for (int k = 0; k < n; ++k) {
    if (g_readings == 1) {
      if (g_ready_in[k] != n) Breach("start read before the worker was ready", n, k);
      if (!g_prepared[k]) Breach("ready before its array was prepared", n, k);
      if (g_released_in[k] == n) Breach("start read after the worker was released", n, k);
    } else if (g_readings == 2) {
      if (g_ended_in[k] != n) Breach("end read before the worker ended", n, k);
    }
  }
  if (g_readings == 2) {
    fprintf(stderr,
            "trial %d: start read with all %d workers ready and prepared, end read after all "
            "%d ended\n",
            n, n, n);
  }
  return __real_timeGetTime();
}

int32_t* AllocWorkArray(void) {
  // The driver's own array, on its thread, for choosing the pass version
  // before the first trial: no worker's, and no fault of a trial.
  if (t_slot < 0) return static_cast<int32_t*>(calloc(ELEMENT_COUNT, sizeof(int32_t)));
  // The last slot reports ready first; the others wait for it (see above).
  if (t_slot < t_trial - 1) {
    while (g_ready_in[t_trial - 1] != t_trial) usleep(kPollMicroseconds);
  }
  g_arrays[t_slot] = nullptr;
  if (g_fault.kind == 'a' && g_fault.trial == t_trial && g_fault.slot == t_slot) return nullptr;
  g_arrays[t_slot] = static_cast<int32_t*>(calloc(ELEMENT_COUNT, sizeof(int32_t)));
  return g_arrays[t_slot];
}

void FreeWorkArray(int32_t* array) { free(array); }
