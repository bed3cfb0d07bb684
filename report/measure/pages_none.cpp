// Where the pages of an array lie is not told on this system (or libnuma
// was not there to build with): no page is counted, and no memory is
// bound to a node.
#include "measure/matrix.h"
#include "measure/measure.h"
#include "measure/system.h"

bool CountPagesOffNode(const void*, size_t, int, PageCount*) { return false; }
bool CountPagesOff(const void*, size_t, int, PageCount*) { return false; }
bool CanBindMemory() { return false; }
bool AllocOnNode(size_t, int, NodeMemory* memory) {
  *memory = NodeMemory();
  return false;
}
bool FreeOnNode(NodeMemory* memory) {
  *memory = NodeMemory();
  return true;
}
