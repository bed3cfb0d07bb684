// The worker: prepares a private array, reports ready, waits for the common
// start, makes the timed passes, releases its array and ends.
#include <stdio.h>
#include <stdlib.h>

#include "core/memscale.h"

// The worker has no one to hand an error to: a failed signal or wait would
// leave the driver waiting forever, so it says what failed and ends the run.
static void FailRun(int slot, const char* what) {
  fprintf(stderr, "memscale: worker %d: %s failed\n", slot, what);
  exit(EXIT_FAILURE);
}

void PrepareArray(int32_t* array, size_t count) {
  for (size_t i = 0; i < count; ++i) array[i] = static_cast<int32_t>(i);
  EscapeAndClobber(array);
}

DWORD WINAPI WorkerProc(LPVOID param) {
  const int32_t slot = *static_cast<const int32_t*>(param);

  int32_t* array = AllocWorkArray();
  AllocFailed[slot] = (array == nullptr);
  // Every page touched before reporting ready: the timed passes then never
  // pay for a first touch.
  if (array != nullptr) PrepareArray(array, ELEMENT_COUNT);

  // Ready even without an array, so the driver is not left waiting; it finds
  // the failure in AllocFailed.
  if (!SetEvent(ReadyEvents[slot])) FailRun(slot, "SetEvent");
  if (WaitForSingleObject(StartEvent, INFINITE) != WAIT_OBJECT_0) {
    FailRun(slot, "WaitForSingleObject");
  }
  if (array == nullptr) return 0;

  for (int pass = 0; pass < PASS_COUNT; ++pass) {
    AddOnePass(array, ELEMENT_COUNT);
    EscapeAndClobber(array);
  }
  FreeWorkArray(array);
  return 0;
}
