// CPUID on x86 processors, through the compiler's own intrinsic.
#include <cpuid.h>

#include "machine/machine.h"
#include "machine/read.h"

CpuidQuery ThisCpuid() {
  return [](uint32_t leaf, uint32_t subleaf, uint32_t regs[4]) {
    __cpuid_count(leaf, subleaf, regs[0], regs[1], regs[2], regs[3]);
  };
}
