#include "text/HugePageHeap.h"

#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace HugePageHeap {

void Reserve() {
    constexpr size_t kReserve = size_t(512) << 20;
    constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
    mallopt(M_MMAP_THRESHOLD, 32 << 20); // the file's buffers come from the heap as well
    mallopt(M_TOP_PAD, int(kReserve));
    void* const grown = std::malloc(mallinfo2().keepcost + 4096); // more than the heap has left
    const auto top = reinterpret_cast<uintptr_t>(sbrk(0));
    const uintptr_t from = (reinterpret_cast<uintptr_t>(grown) + kHugePage - 1) & ~(kHugePage - 1);
    if (grown && top > from)
        madvise(reinterpret_cast<void*>(from), top - from, MADV_HUGEPAGE);
    std::free(grown);
}

} // namespace HugePageHeap
