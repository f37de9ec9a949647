// Rotation penalty and the convex-hull area test of the kv verification.
#include <cstdint>

#include "match/kv_hull.h"
#include "match/kv_verify.h"

extern "C" int kvGT(int score, int rotation) {
    if (score > 5760) return score;
    // The rotation as a signed byte, then its magnitude (0..128).
    int rho = static_cast<int8_t>(static_cast<uint8_t>(rotation));
    if (rho < 0) rho = -rho;
    if (rho <= 6) return score;
    if (rho <= 38) return (score * (38 - rho)) >> 5;
    if (rho <= 112) return 0;
    if (rho <= 124) return (score * (rho - 109)) >> 4;
    return score;
}

extern "C" int kvT5(const int32_t* list, const int32_t* end, int x, int y) {
    if (!list || !end) return 0;
    kvhull::Chains hull;
    hull.from_list(list, end);
    return hull.inside(x, y);
}
