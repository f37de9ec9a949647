#include "allocator.h"

#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace ncnn {

namespace {

const size_t kHugePage = size_t(2) << 20;

// Large blocks are aligned to 2 MB and offered to the kernel for huge pages:
// a fresh blob then costs a few page faults instead of one per 4 KB.
void* allocate_block(size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (size >= kHugePage) {
        void* p = nullptr;
        const size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
        if (posix_memalign(&p, kHugePage, rounded) != 0) return nullptr;
        madvise(p, rounded, MADV_HUGEPAGE);  // a hint: failure changes nothing
        return p;
    }
#endif
    return std::malloc(size);
}

}  // namespace

PoolAllocator::~PoolAllocator() {
    for (const Block& b : free_) std::free(b.ptr);
    for (const Block& b : used_) std::free(b.ptr);  // blobs still held are a caller's bug
}

void* PoolAllocator::fastMalloc(size_t size) {
    // The smallest free block that holds the request, unless it is more
    // than twice as large.
    size_t best = free_.size();
    for (size_t i = 0; i < free_.size(); ++i)
        if (free_[i].size >= size && free_[i].size / 2 <= size &&
            (best == free_.size() || free_[i].size < free_[best].size))
            best = i;
    if (best < free_.size()) {
        used_.push_back(free_[best]);
        free_.erase(free_.begin() + static_cast<std::ptrdiff_t>(best));
        return used_.back().ptr;
    }
    void* p = allocate_block(size);
    if (p) used_.push_back({p, size});
    return p;
}

void PoolAllocator::fastFree(void* ptr) {
    for (size_t i = 0; i < used_.size(); ++i) {
        if (used_[i].ptr == ptr) {
            free_.push_back(used_[i]);
            used_.erase(used_.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

}  // namespace ncnn
