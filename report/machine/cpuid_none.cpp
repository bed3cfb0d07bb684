// Processors without CPUID: the caches come from the system alone.
#include "machine/machine.h"

CpuidQuery ThisCpuid() { return nullptr; }
