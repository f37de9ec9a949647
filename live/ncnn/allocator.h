// Recycling allocator for the blobs of one extraction: a freed buffer is kept
// and handed out again for a request it can hold, so that a pass through the
// network does not map fresh memory for every layer.  Not thread-safe: the
// extractor allocates blobs from one thread.
#ifndef FPLIVE_NCNN_ALLOCATOR_H
#define FPLIVE_NCNN_ALLOCATOR_H

#include <cstddef>
#include <vector>

#include "mat.h"

namespace ncnn {

class PoolAllocator : public Allocator {
public:
    PoolAllocator() = default;
    PoolAllocator(const PoolAllocator&) = delete;
    PoolAllocator& operator=(const PoolAllocator&) = delete;
    ~PoolAllocator() override;

    void* fastMalloc(size_t size) override;
    void fastFree(void* ptr) override;

private:
    struct Block {
        void* ptr;
        size_t size;
    };
    std::vector<Block> free_;
    std::vector<Block> used_;
};

}  // namespace ncnn

#endif  // FPLIVE_NCNN_ALLOCATOR_H
