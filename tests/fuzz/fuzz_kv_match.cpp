// Two arbitrary ID-card templates through the 1:1 kv matcher: any bytes must
// give a score in 0..1 without reading or writing outside the work area.
#include <cstdint>
#include <cstring>

#include "fpalgo_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t a[512] = {0}, b[512] = {0};
    const size_t half = size / 2;
    std::memcpy(a, data, half < 512 ? half : 512);
    std::memcpy(b, data + half, size - half < 512 ? size - half : 512);
    float score = -1;
    if (kvP_FeatureMatch(a, b, &score) != 1 || !(score >= 0.0f && score <= 1.0f)) __builtin_trap();
    return 0;
}
