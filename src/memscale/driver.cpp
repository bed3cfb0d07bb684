// memscale: times a fixed amount of memory work per thread as 1, 2, ... 8
// threads do it at once, one report line per trial on standard output.
//
// Each trial starts its workers, waits until all have prepared their arrays,
// reads the millisecond clock, releases them together, waits until the last
// has ended and reads the clock again. Thread start, allocation and
// preparation lie outside the timed interval; the passes, the release of the
// arrays and the end of the threads lie inside it.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "core/kernel_select.h"
#include "core/memscale.h"

// Exit status of a run that could not complete.
static const int kRunFailed = 1;
// The clock precision asked for while trials run: Windows may otherwise tick
// every 5 to 16 ms, 5 % or more of a 100 ms trial.
static const UINT kClockPeriodMs = 1;

// Slot argument k is what worker k's start argument points at. It is static
// so it outlives every worker, even those still running when a failed run
// ends the process.
static int32_t SlotArgs[MAX_THREADS];
static HANDLE Workers[MAX_THREADS];

// Standard output is flushed after each line so that a pipe or a file shows
// every trial as it ends; a line that cannot be written ends the run.
static bool Flushed(int printed) {
  if (printed >= 0 && fflush(stdout) == 0) return true;
  fprintf(stderr, "memscale: cannot write to standard output: %s\n", strerror(errno));
  return false;
}

static int Failed(const char* what) {
  fprintf(stderr, "memscale: %s failed\n", what);
  return kRunFailed;
}

static int RunTrials() {
  // The pass version this machine runs fastest, measured and bound once,
  // before the first trial and outside every timed interval.
  if (SelectPassVersion(nullptr) < 0) return Failed("QueryPerformanceCounter");

  for (int k = 0; k < MAX_THREADS; ++k) {
    ReadyEvents[k] = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (ReadyEvents[k] == nullptr) return Failed("CreateEventA");
  }
  StartEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (StartEvent == nullptr) return Failed("CreateEventA");

  for (int32_t NumThread = 1; NumThread <= MAX_THREADS; ++NumThread) {
    // The previous trial's workers have all ended: clear its signals.
    for (int k = 0; k < MAX_THREADS; ++k) {
      if (!ResetEvent(ReadyEvents[k])) return Failed("ResetEvent");
    }
    if (!ResetEvent(StartEvent)) return Failed("ResetEvent");

    for (int32_t k = 0; k < NumThread; ++k) {
      SlotArgs[k] = k;
      Workers[k] = CreateThread(nullptr, 0, WorkerProc, &SlotArgs[k], 0, nullptr);
      if (Workers[k] == nullptr) {
        // Workers already started are left running; they go with the process.
        Flushed(printf("Thread #%d creation failed\n", k));
        return kRunFailed;
      }
    }

    if (WaitForMultipleObjects(NumThread, ReadyEvents, TRUE, INFINITE) != WAIT_OBJECT_0) {
      return Failed("WaitForMultipleObjects");
    }
    bool allocFailure = false;
    for (int32_t k = 0; k < NumThread; ++k) {
      if (AllocFailed[k]) {
        if (!Flushed(printf("Thread #%d allocation failed\n", k))) return kRunFailed;
        allocFailure = true;
      }
    }
    if (allocFailure) return kRunFailed;

    const DWORD start = timeGetTime();
    const BOOL released = SetEvent(StartEvent);
    const DWORD waited =
        released ? WaitForMultipleObjects(NumThread, Workers, TRUE, INFINITE) : WAIT_FAILED;
    const DWORD end = timeGetTime();
    if (!released) return Failed("SetEvent");
    if (waited != WAIT_OBJECT_0) return Failed("WaitForMultipleObjects");

    if (!Flushed(printf("NumThread=%d\t%d\t\n", NumThread,
                        static_cast<int>(ElapsedMs(start, end))))) {
      return kRunFailed;
    }
  }
  return 0;
}

int main(int, char**) {
  if (timeBeginPeriod(kClockPeriodMs) != TIMERR_NOERROR) return Failed("timeBeginPeriod");
  const int status = RunTrials();
  if (timeEndPeriod(kClockPeriodMs) != TIMERR_NOERROR) return Failed("timeEndPeriod");
  return status;
}
