// Sizes and work buffers of the image services: pixel counts in 64 bits,
// refused when they do not fit an int, and allocation that reports failure
// instead of throwing.
#ifndef FPALGO_API_IMAGE_BUFFERS_H
#define FPALGO_API_IMAGE_BUFFERS_H

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace imgbuf {

constexpr uint64_t kMaxBytes = 0x7FFFFFFF;  // every length passes through an int

// width * height when both are positive and the product fits an int.
inline bool pixel_count(int64_t width, int64_t height, std::size_t* n) {
    if (width <= 0 || height <= 0) return false;
    const uint64_t p = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    if (p > kMaxBytes) return false;
    *n = static_cast<std::size_t>(p);
    return true;
}

// Resizes buf to n zero bytes; false when the memory is not there.
inline bool allocate(std::vector<uint8_t>& buf, std::size_t n) {
    try {
        buf.assign(n, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

}  // namespace imgbuf

#endif  // FPALGO_API_IMAGE_BUFFERS_H
