// The JPEG decoder on arbitrary streams: the buffer is exactly the capacity
// the caller states (the larger of the stream and width x height), so any
// write past it is caught; a success must report an image that fits.
#include <cstdint>
#include <cstring>
#include <vector>

#include "jpegcodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > (1u << 20)) return 0;
    // The first two bytes choose the stated room (1..256 x 1..256).
    int width = data[0] + 1, height = data[1] + 1;
    data += 2;
    size -= 2;
    const size_t room = std::max<size_t>(size, static_cast<size_t>(width) * height);
    std::vector<uint8_t> buf(room ? room : 1);
    if (size) std::memcpy(buf.data(), data, size);
    int res = 0, aux = 0;
    const int w0 = width, h0 = height;
    const int r = jpegDecompress(buf.data(), static_cast<int>(size), &width, &height, &res, &aux);
    if (r == 0 && (width <= 0 || height <= 0 || static_cast<size_t>(width) * height > room)) __builtin_trap();
    if (r != 0 && (width != w0 || height != h0)) __builtin_trap();
    return 0;
}
