// A test double for the memscale driver, linked into the memscale_fault test
// program in place of the real allocator and wrapped around the platform
// layer's CreateThread and WaitForSingleObject (ld --wrap).
//
// MEMSCALE_FAULT chooses the fault:
//   "create N K"  CreateThread fails for slot K of the trial with N workers
//   "alloc N K"   slot K of the trial with N workers gets no array
// unset: no fault.
//
// In every run it also checks the trial's order: when a worker's wait for
// the start signal returns, every worker of its trial must have reported
// ready. A breach is written to standard error and ends the run with
// status kOrderBreach.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "memscale.h"

extern "C" HANDLE __real_CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE,
                                      LPVOID, DWORD, LPDWORD);
extern "C" DWORD __real_WaitForSingleObject(HANDLE, DWORD);

namespace {

// Exit status that marks a breach of the trial order, apart from 0 and 1.
constexpr int kOrderBreach = 3;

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
  return start.routine(start.param);
}

}  // namespace

extern "C" HANDLE __wrap_CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stack_size,
                                      LPTHREAD_START_ROUTINE routine, LPVOID param,
                                      DWORD flags, LPDWORD id) {
  const int slot = *static_cast<int32_t*>(param);
  if (slot == 0) ++g_trial;
  if (g_fault.kind == 'c' && g_fault.trial == g_trial && g_fault.slot == slot) return nullptr;
  return __real_CreateThread(attributes, stack_size, Trampoline,
                             new Start{routine, param, g_trial}, flags, id);
}

extern "C" DWORD __wrap_WaitForSingleObject(HANDLE object, DWORD milliseconds) {
  DWORD result = __real_WaitForSingleObject(object, milliseconds);
  if (object == StartEvent && result == WAIT_OBJECT_0) {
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

int32_t* AllocWorkArray(void) {
  if (g_fault.kind == 'a' && g_fault.trial == t_trial && g_fault.slot == t_slot) return nullptr;
  return static_cast<int32_t*>(calloc(ELEMENT_COUNT, sizeof(int32_t)));
}

void FreeWorkArray(int32_t* array) { free(array); }
