// Heap seam of the engine: every engine allocation goes through these calls,
// so that a test can make the n-th allocation fail and show that the caller
// gives up cleanly.
#ifndef VYXMEM_H
#define VYXMEM_H

#include <cstddef>

void* vyxMalloc(std::size_t size);
void* vyxCalloc(std::size_t count, std::size_t size);
void* vyxRealloc(void* block, std::size_t size);
void vyxFree(void* block);

// Counting starts anew with every call. nth = 1 makes the very next
// allocation fail, nth = 0 stops failing. With sticky set, every allocation
// from the nth on fails too (a heap that stays exhausted).
void vyxMemFailAt(unsigned long nth, bool sticky = false);
// Allocations attempted since the last vyxMemFailAt call.
unsigned long vyxMemCount();

#endif
