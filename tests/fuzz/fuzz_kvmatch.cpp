// The kv matcher on ID-card templates built from fuzz bytes: the first
// template as given, the second either given too or a moved and thinned copy
// of the first, so that the alignment, refinement, verification and vote
// maps all run on hostile positions and counts.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fpalgo_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    uint8_t a[512] = {0}, b[512] = {0};
    const uint8_t mode = data[0], dx = data[1], dy = data[2], drop = data[3];
    data += 4;
    size -= 4;
    const size_t na = size < 512 ? size : 512;
    std::memcpy(a, data, na);
    a[0] = 'C';
    if (mode & 1) {
        if (size > 512) std::memcpy(b, data + 512, size - 512 < 512 ? size - 512 : 512);
        b[0] = 'C';
    } else {
        std::memcpy(b, a, 512);
        // Move every minutia of the copy and leave out some of them.
        for (int i = 0; i < 120; ++i) {
            uint8_t* m = b + 31 + 4 * i;
            m[0] = static_cast<uint8_t>(m[0] + dx);
            const int y = (((m[3] & 1) << 8) | m[1]) + static_cast<int8_t>(dy);
            m[1] = static_cast<uint8_t>(y);
            m[3] = static_cast<uint8_t>((m[3] & ~1) | ((y >> 8) & 1));
            if (drop && i % (drop % 7 + 2) == 0) m[2] = static_cast<uint8_t>(m[2] + drop);
        }
    }
    float score = 0.0f;
    kvP_FeatureMatch(a, b, &score);
    if (!(score >= 0.0f && score <= 1.0f)) __builtin_trap();
    FP_FeatureMatch(a, b, &score);
    if (!(score >= 0.0f && score <= 1.0f)) __builtin_trap();
    return 0;
}
