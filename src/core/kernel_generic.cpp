// The pass on processors without a hand-written version: the plain loop,
// the only one there is, so nothing to measure and nothing to choose.
#include "core/kernel_select.h"
#include "core/kernel_variants.h"
#include "core/memscale.h"

bool PassVersionAvailable(int version) { return version == PASS_PORTABLE; }

int DefaultPassVersion(void) { return PASS_PORTABLE; }

void RunPassVersion(int, int32_t* array, size_t count) { AddOnePassPortable(array, count); }

void BindPassVersion(int) {}

int BoundPassVersion(void) { return PASS_PORTABLE; }

void AddOnePass(int32_t* array, size_t count) { AddOnePassPortable(array, count); }
