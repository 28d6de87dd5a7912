// The heap seam: every engine allocation and release; a test can refuse the N-th one.
#include "vyxmem.h"

#include <cstdlib>

namespace {
unsigned long memCount = 0;
unsigned long memFailAt = 0;
bool memSticky = false;

bool memRefuse() {
  ++memCount;
  if (memFailAt == 0) return false;
  return memSticky ? memCount >= memFailAt : memCount == memFailAt;
}
}  // namespace

void* vyxMalloc(std::size_t size) { return memRefuse() ? nullptr : std::malloc(size); }

void* vyxCalloc(std::size_t count, std::size_t size) {
  return memRefuse() ? nullptr : std::calloc(count, size);
}

void* vyxRealloc(void* block, std::size_t size) {
  return memRefuse() ? nullptr : std::realloc(block, size);
}

void vyxFree(void* block) { std::free(block); }

void vyxMemFailAt(unsigned long nth, bool sticky) {
  memCount = 0;
  memFailAt = nth;
  memSticky = sticky;
}

unsigned long vyxMemCount() { return memCount; }
