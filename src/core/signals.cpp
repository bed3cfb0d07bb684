// The signals and the allocation-failure flags shared by the driver and the
// workers. They live for the whole run and go with the process.
#include "core/memscale.h"

HANDLE ReadyEvents[MAX_THREADS];
HANDLE StartEvent;
bool AllocFailed[MAX_THREADS];
