// Our own Win32-style threads, manual-reset events and millisecond clock on
// POSIX threads.
//
// Every waitable object (event or thread) is a record with a "signalled"
// flag and a condition variable. One process-wide mutex guards the flags of
// all objects, so a wait on several objects can check them all in one atomic
// step. A waiter sleeps on the condition variable of an object that is not
// yet signalled; whoever signals an object broadcasts on its condition
// variable, and the woken waiter checks again from the start. Nothing spins
// or polls.
//
// Objects are never freed, as handles on Windows live until the process ends
// unless closed, and the benchmark closes none. The global mutex is
// statically initialised and has no destructor, so a worker still running
// while the process exits never finds the layer's state torn down under it.
#include "platform/platform.h"

#include <errno.h>
#include <pthread.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <new>

namespace {

enum ObjectKind { kEvent, kThread };

struct Object {
  ObjectKind kind;
  bool signalled;
  pthread_cond_t changed;  // broadcast whenever signalled becomes true
  Object* older;           // the object made before this one
};

struct ThreadStart {
  Object* object;
  LPTHREAD_START_ROUTINE routine;
  LPVOID param;
};

pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;

// Every object ever made, newest first. Nothing reads the list: it keeps
// the objects reachable for the whole run, which is what they are.
Object* g_newest = nullptr;

// Milliseconds in a second and nanoseconds in a millisecond, for clock maths.
constexpr long long kMsPerSecond = 1000;
constexpr long long kNsPerMs = 1000000;
constexpr long long kNsPerSecond = 1000000000;

// A failure of the lock itself leaves the layer's state unknown: there is no
// way to go on that could be trusted, so say what failed and stop.
[[noreturn]] void Fatal(const char* what, int error) {
  fprintf(stderr, "memscale: %s failed: error %d\n", what, error);
  abort();
}

void Lock() {
  int rc = pthread_mutex_lock(&g_lock);
  if (rc != 0) Fatal("pthread_mutex_lock", rc);
}

void Unlock() {
  int rc = pthread_mutex_unlock(&g_lock);
  if (rc != 0) Fatal("pthread_mutex_unlock", rc);
}

// Marks the object signalled and wakes everyone waiting on it. Called with
// the lock held. Returns 0 or the error of the broadcast.
int SignalLocked(Object* object) {
  object->signalled = true;
  return pthread_cond_broadcast(&object->changed);
}

Object* NewObject(ObjectKind kind, bool signalled) {
  Object* object = new (std::nothrow) Object;
  if (object == nullptr) return nullptr;
  object->kind = kind;
  object->signalled = signalled;

  // Timed waits measure against the monotonic clock, so a change of the
  // wall clock cannot stretch or cut them short.
  pthread_condattr_t attr;
  if (pthread_condattr_init(&attr) != 0) {
    delete object;
    return nullptr;
  }
  int rc = pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
  if (rc == 0) rc = pthread_cond_init(&object->changed, &attr);
  int destroy_rc = pthread_condattr_destroy(&attr);
  if (rc != 0 || destroy_rc != 0) {
    if (rc == 0) pthread_cond_destroy(&object->changed);
    delete object;
    return nullptr;
  }
  Lock();
  object->older = g_newest;
  g_newest = object;
  Unlock();
  return object;
}

// The deadline for a wait of the given milliseconds, on the monotonic clock.
bool Deadline(DWORD milliseconds, timespec* deadline) {
  if (clock_gettime(CLOCK_MONOTONIC, deadline) != 0) return false;
  long long ns = deadline->tv_nsec + static_cast<long long>(milliseconds) * kNsPerMs;
  deadline->tv_sec += static_cast<time_t>(ns / kNsPerSecond);
  deadline->tv_nsec = static_cast<long>(ns % kNsPerSecond);
  return true;
}

// Waits until objects[0..count) are all signalled at once, with the lock
// held on entry and exit.
DWORD WaitAllLocked(DWORD count, Object* const* objects, DWORD milliseconds) {
  timespec deadline;
  if (milliseconds != INFINITE && !Deadline(milliseconds, &deadline)) return WAIT_FAILED;
  for (;;) {
    Object* pending = nullptr;
    for (DWORD i = 0; i < count; ++i) {
      if (!objects[i]->signalled) {
        pending = objects[i];
        break;
      }
    }
    if (pending == nullptr) return WAIT_OBJECT_0;
    if (milliseconds == 0) return WAIT_TIMEOUT;

    int rc = milliseconds == INFINITE
                 ? pthread_cond_wait(&pending->changed, &g_lock)
                 : pthread_cond_timedwait(&pending->changed, &g_lock, &deadline);
    if (rc == ETIMEDOUT) {
      // The time ran out, but the objects may have become signalled just
      // before: one last look decides.
      for (DWORD i = 0; i < count; ++i) {
        if (!objects[i]->signalled) return WAIT_TIMEOUT;
      }
      return WAIT_OBJECT_0;
    }
    if (rc != 0) return WAIT_FAILED;
  }
}

void* ThreadTrampoline(void* arg) {
  ThreadStart start = *static_cast<ThreadStart*>(arg);
  delete static_cast<ThreadStart*>(arg);

  start.routine(start.param);

  // The routine has returned: from here on the thread runs none of the
  // caller's code, so its handle is signalled.
  Lock();
  int rc = SignalLocked(start.object);
  Unlock();
  if (rc != 0) Fatal("pthread_cond_broadcast", rc);
  return nullptr;
}

}  // namespace

extern "C" {

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stack_size,
                           LPTHREAD_START_ROUTINE routine, LPVOID param,
                           DWORD creation_flags, LPDWORD thread_id) {
  if (attributes != nullptr || creation_flags != 0 || routine == nullptr) return nullptr;

  Object* object = NewObject(kThread, false);
  if (object == nullptr) return nullptr;
  ThreadStart* start = new (std::nothrow) ThreadStart{object, routine, param};
  if (start == nullptr) return nullptr;  // the object stays listed, unused

  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) {
    delete start;
    return nullptr;
  }
  // Nobody joins our threads: their handle, not a join, tells that they
  // ended, so they release their own resources when they finish.
  int rc = pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  if (rc == 0 && stack_size != 0) rc = pthread_attr_setstacksize(&attr, stack_size);
  pthread_t thread;
  if (rc == 0) rc = pthread_create(&thread, &attr, ThreadTrampoline, start);
  int destroy_rc = pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete start;
    return nullptr;
  }
  if (destroy_rc != 0) {
    // The thread is already running, so the handle must be returned; the
    // failed clean-up of an attribute block changes nothing it does.
    fprintf(stderr, "memscale: pthread_attr_destroy failed: error %d\n", destroy_rc);
  }
  if (thread_id != nullptr) *thread_id = 0;  // no caller reads it
  return object;
}

HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manual_reset,
                           BOOL initial_state, LPCSTR name) {
  if (attributes != nullptr || !manual_reset || name != nullptr) return nullptr;
  return NewObject(kEvent, initial_state != FALSE);
}

BOOL WINAPI SetEvent(HANDLE event) {
  Object* object = static_cast<Object*>(event);
  if (object == nullptr || object->kind != kEvent) return FALSE;
  Lock();
  int rc = SignalLocked(object);
  Unlock();
  return rc == 0 ? TRUE : FALSE;
}

BOOL WINAPI ResetEvent(HANDLE event) {
  Object* object = static_cast<Object*>(event);
  if (object == nullptr || object->kind != kEvent) return FALSE;
  Lock();
  object->signalled = false;
  Unlock();
  return TRUE;
}

DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  return WaitForMultipleObjects(1, &handle, TRUE, milliseconds);
}

DWORD WINAPI WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all,
                                    DWORD milliseconds) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || handles == nullptr || !wait_all) {
    return WAIT_FAILED;
  }
  Object* objects[MAXIMUM_WAIT_OBJECTS];
  for (DWORD i = 0; i < count; ++i) {
    objects[i] = static_cast<Object*>(handles[i]);
    if (objects[i] == nullptr) return WAIT_FAILED;
  }
  Lock();
  DWORD result = WaitAllLocked(count, objects, milliseconds);
  Unlock();
  return result;
}

namespace {
// What GetCurrentThread returns: not an object of ours, only a token.
char g_current_thread_token;
// Processors per group: the bits of a KAFFINITY, as on Windows.
constexpr int kGroupProcessors = static_cast<int>(sizeof(KAFFINITY) * 8);
}  // namespace

HANDLE WINAPI GetCurrentThread(void) { return &g_current_thread_token; }

BOOL WINAPI SetThreadGroupAffinity(HANDLE thread, const GROUP_AFFINITY* affinity,
                                   GROUP_AFFINITY* previous) {
  if (thread != &g_current_thread_token || affinity == nullptr || previous != nullptr ||
      affinity->Mask == 0) {
    return FALSE;
  }
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int k = 0; k < kGroupProcessors; ++k) {
    if ((affinity->Mask >> k & 1) == 0) continue;
    const int cpu = affinity->Group * kGroupProcessors + k;
    if (cpu >= CPU_SETSIZE) return FALSE;
    CPU_SET(cpu, &set);
  }
  // Fails (EINVAL) when no CPU of the set is one the process may use.
  return pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0 ? TRUE : FALSE;
}

void WINAPI GetCurrentProcessorNumberEx(PROCESSOR_NUMBER* number) {
  const int cpu = sched_getcpu();
  number->Group = cpu < 0 ? 0xFFFF : static_cast<WORD>(cpu / kGroupProcessors);
  number->Number = cpu < 0 ? 0xFF : static_cast<BYTE>(cpu % kGroupProcessors);
  number->Reserved = 0;
}

DWORD WINAPI timeGetTime(void) {
  timespec now;
  if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) Fatal("clock_gettime", errno);
  long long ms = static_cast<long long>(now.tv_sec) * kMsPerSecond + now.tv_nsec / kNsPerMs;
  return static_cast<DWORD>(ms);  // keeps the low 32 bits: wraps at 2^32 ms
}

// The counter ticks in nanoseconds of the monotonic clock.
BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* count) {
  timespec now;
  if (count == nullptr || clock_gettime(CLOCK_MONOTONIC, &now) != 0) return FALSE;
  count->QuadPart = static_cast<long long>(now.tv_sec) * kNsPerSecond + now.tv_nsec;
  return TRUE;
}

BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  if (frequency == nullptr) return FALSE;
  frequency->QuadPart = kNsPerSecond;
  return TRUE;
}

MMRESULT WINAPI timeBeginPeriod(UINT) { return TIMERR_NOERROR; }
MMRESULT WINAPI timeEndPeriod(UINT) { return TIMERR_NOERROR; }

}  // extern "C"
