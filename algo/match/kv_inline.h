// Small kv matcher routines as inline code for the hot loops: the exported
// forms in kv_arith.cpp are built on these, so both give the same values.
#ifndef FPALGO_MATCH_KV_INLINE_H
#define FPALGO_MATCH_KV_INLINE_H

#include <cstdint>

#include "match/kv_types.h"

namespace kvfast {

// Direction of (dx, dy) with both magnitudes at most 63: (128 - atan2(dy, dx)) mod 256.
inline int direction_small(int dx, int dy) {
    const int ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
    const int t = atans_map[ay * 64 + ax];
    if (dx > 0) return dy >= 0 ? (128 - t) & 255 : (128 + t) & 255;
    return dy >= 0 ? t : (-t) & 255;
}

// Halves both magnitudes together (toward zero) until both are at most 63.
inline void halve_to_table(int& dx, int& dy) {
    while (dx > 63 || dx < -63 || dy > 63 || dy < -63) {
        dx = dx < 0 ? -((-dx) >> 1) : dx >> 1;
        dy = dy < 0 ? -((-dy) >> 1) : dy >> 1;
    }
}

// kvGetPixelDirection: any vector.
inline int direction(int dx, int dy) {
    halve_to_table(dx, dy);
    return direction_small(dx, dy);
}

}  // namespace kvfast

#endif  // FPALGO_MATCH_KV_INLINE_H
