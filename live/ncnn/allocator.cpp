#include "allocator.h"

#include <cstdlib>

namespace ncnn {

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
    void* p = std::malloc(size);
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
