// The heap seam: every engine allocation and release; a test can refuse the N-th one.
#include "vyxmem.h"

#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {
unsigned long memCount = 0;
unsigned long memFailAt = 0;
bool memSticky = false;

bool memRefuse() {
  ++memCount;
  if (memFailAt == 0) return false;
  return memSticky ? memCount >= memFailAt : memCount == memFailAt;
}
// Blocks this large come fresh from the kernel (the C heap maps them on
// their own) and fault in page by page as they are first written: 8192 faults
// for 32 MB at 4 KB a page. Asking for huge pages on them turns that into a
// few dozen faults of 2 MB. A hint only: where the kernel gives none, the
// block is the same.
const std::size_t kHugeBlock = std::size_t{32} << 20;

void* memHuge(void* block, std::size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (block != nullptr && size >= kHugeBlock) {
    static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(block) + page - 1) & ~(page - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(block) + size) & ~(page - 1);
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
  }
#else
  (void)size;
#endif
  return block;
}

}  // namespace

void* vyxMalloc(std::size_t size) { return memRefuse() ? nullptr : memHuge(std::malloc(size), size); }

void* vyxCalloc(std::size_t count, std::size_t size) {
  if (memRefuse()) return nullptr;
  void* block = std::calloc(count, size);
  // calloc has checked count x size against overflow before it gave a block.
  return block != nullptr ? memHuge(block, count * size) : nullptr;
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
