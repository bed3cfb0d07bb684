// Processors without CPUID: the caches come from the system alone.
#include "machine/machine.h"
#include "machine/read.h"

CpuidQuery ThisCpuid() { return nullptr; }
