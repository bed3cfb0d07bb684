// The operating-system calls the benchmark makes: threads, manual-reset
// events, waits, the millisecond clock and the fine-grained counter, and
// the processor a thread runs on, under their Win32 names.
//
// On Windows they come from the system itself. Everywhere else they come
// from our own small layer (platform_posix.cpp), which gives the same
// behaviour on POSIX threads. This is the one place that knows which.
#ifndef MEMSCALE_PLATFORM_H
#define MEMSCALE_PLATFORM_H

#ifdef _WIN32

#include <windows.h>
#include <mmsystem.h>

#else

#include <stddef.h>
#include <stdint.h>

typedef uint32_t DWORD;
typedef int BOOL;
typedef void* HANDLE;
typedef void* LPVOID;
typedef size_t SIZE_T;
typedef DWORD* LPDWORD;
typedef const char* LPCSTR;
typedef void* LPSECURITY_ATTRIBUTES;  // accepted for the call's shape; must be null
typedef DWORD (*LPTHREAD_START_ROUTINE)(LPVOID param);
typedef unsigned int UINT;
typedef UINT MMRESULT;
// Only the 64-bit count of the Win32 union is used.
typedef struct {
  long long QuadPart;
} LARGE_INTEGER;

#define WINAPI
#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// A wait without a time limit.
#define INFINITE 0xFFFFFFFFu
// Wait results: the object (or, for wait-all, every object) is signalled ...
#define WAIT_OBJECT_0 0x00000000u
// ... the time limit ran out first ...
#define WAIT_TIMEOUT 0x00000102u
// ... or the call itself failed (bad handle, bad count, unsupported mode).
#define WAIT_FAILED 0xFFFFFFFFu
// The largest number of handles one wait takes, as on Windows.
#define MAXIMUM_WAIT_OBJECTS 64
// timeBeginPeriod / timeEndPeriod: done.
#define TIMERR_NOERROR 0u
typedef uint16_t WORD;
typedef uint8_t BYTE;
// A set of processors within one group: bit k is the group's processor k.
typedef uintptr_t KAFFINITY;
typedef struct {
  KAFFINITY Mask;
  WORD Group;
  WORD Reserved[3];
} GROUP_AFFINITY;
typedef struct {
  WORD Group;
  BYTE Number;
  BYTE Reserved;
} PROCESSOR_NUMBER;

extern "C" {

// Starts routine(param) on a new thread at once. The handle becomes
// signalled when the routine has returned and stays so. Returns null when no
// thread can be started. Only null security attributes and no creation flags
// are supported; stack_size 0 means the system default.
HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stack_size,
                           LPTHREAD_START_ROUTINE routine, LPVOID param,
                           DWORD creation_flags, LPDWORD thread_id);

// Creates an unnamed manual-reset event: once set it stays set until
// ResetEvent, and it releases every waiter. Returns null on failure, and for
// what the benchmark never asks for (a name, attributes, auto-reset).
HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manual_reset,
                           BOOL initial_state, LPCSTR name);

BOOL WINAPI SetEvent(HANDLE event);
BOOL WINAPI ResetEvent(HANDLE event);

// Blocks (never spins) until the object is signalled or the time runs out.
DWORD WINAPI WaitForSingleObject(HANDLE object, DWORD milliseconds);

// Wait-all only (wait_all must be TRUE): returns WAIT_OBJECT_0 once the
// first count handles are all signalled at the same moment.
DWORD WINAPI WaitForMultipleObjects(DWORD count, const HANDLE* handles,
                                    BOOL wait_all, DWORD milliseconds);

// The calling thread, as a pseudo-handle that only it can use.
HANDLE WINAPI GetCurrentThread(void);
// Restricts the thread to the processors of affinity's mask within its
// group. Groups hold as many processors as KAFFINITY has bits: processor k
// of group g is CPU g x bits + k. Only the calling thread's pseudo-handle
// is supported, and previous must be null. FALSE for an empty mask, a
// processor the process may not use, or any other failure.
BOOL WINAPI SetThreadGroupAffinity(HANDLE thread, const GROUP_AFFINITY* affinity,
                                   GROUP_AFFINITY* previous);
// The group and number of the processor the calling thread runs on now;
// group 0xFFFF where the system cannot tell.
void WINAPI GetCurrentProcessorNumberEx(PROCESSOR_NUMBER* number);
// Milliseconds of a monotonic clock as a 32-bit count that wraps at 2^32.
DWORD WINAPI timeGetTime(void);

// A monotonic counter of fine resolution, and its ticks per second (fixed
// for the life of the system). Both return nonzero on success.
BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* frequency);

// Ask for, and give back, a clock precision of period milliseconds. The
// monotonic clock here already counts every millisecond: both succeed and
// change nothing.
MMRESULT WINAPI timeBeginPeriod(UINT period);
MMRESULT WINAPI timeEndPeriod(UINT period);

}  // extern "C"

#endif  // _WIN32

#endif  // MEMSCALE_PLATFORM_H
