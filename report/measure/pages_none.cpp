// Where the pages of an array lie is not told on this system (or libnuma
// was not there to build with): no page is counted.
#include "measure/measure.h"
#include "measure/system.h"

bool CountPagesOffNode(const void*, size_t, int, PageCount*) { return false; }
