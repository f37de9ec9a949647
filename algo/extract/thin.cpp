// Thinning of the black ridges to one-pixel lines: two table-driven
// sub-iterations per pass (the second reads the neighbourhood turned by
// half a turn), simultaneous deletions, at most six passes, and rows that
// lost nothing in a sub-iteration's previous pass are not examined again.
#include <array>
#include <vector>

#include "extract/skeleton.h"

namespace {

constexpr std::array<uint8_t, 256> make_thin() {
    constexpr uint8_t del[] = {1,   3,   7,   15,  28,  30,  31,  39,  47,  60,  62,  64,
                               96,  112, 120, 124, 129, 131, 135, 143, 156, 158, 167, 188,
                               192, 193, 195, 199, 224, 225, 227, 240, 241, 248};
    std::array<uint8_t, 256> t{};
    for (uint8_t c : del) t[c] = 1;
    return t;
}
constexpr int kMaxPasses = 6;

}  // namespace

// 1 = the black pixel with this neighbourhood code is deleted.
constexpr std::array<uint8_t, 256> ConstTab_thin = make_thin();

namespace {

// The deletion table as a product of sums over the white flags w0..w7 of the
// neighbourhood code (k = 1 - w), so that a row is decided with plain byte
// logic that the compiler turns into vector code.
constexpr uint8_t deletable(uint8_t w0, uint8_t w1, uint8_t w2, uint8_t w3, uint8_t w4,
                            uint8_t w5, uint8_t w6, uint8_t w7) {
    const uint8_t k0 = w0 ^ 1, k1 = w1 ^ 1, k2 = w2 ^ 1, k3 = w3 ^ 1, k4 = w4 ^ 1, k5 = w5 ^ 1,
                  k6 = w6 ^ 1, k7 = w7 ^ 1;
    return static_cast<uint8_t>((w0 | w2 | w6) & (w0 | w4 | k2) & (w2 | w4 | k3) & (w2 | w5 | k4) &
                                (w2 | w6 | k5) & (w0 | k1 | k6) & (w1 | k0 | k2) & (w3 | k2 | k4) &
                                (w5 | k3 | k6) & (w7 | k0 | k6) & (k0 | k3 | k4 | k5) &
                                (k0 | k3 | k4 | k7) & (k0 | k3 | k5 | k7) & (k1 | k4 | k5 | k7) &
                                (k2 | k5 | k6 | k7));
}

constexpr bool deletable_is_the_table() {
    for (int c = 0; c < 256; ++c) {
        auto b = [c](int i) { return static_cast<uint8_t>((c >> i) & 1); };
        if (deletable(b(0), b(1), b(2), b(3), b(4), b(5), b(6), b(7)) != ConstTab_thin[c]) return false;
    }
    return true;
}
static_assert(deletable_is_the_table(), "the deletion logic must match the deletion table");

// One sub-iteration on one row: mid is the row as the sub-iteration began,
// up and dn its neighbours as they began; deleted pixels turn white in out.
// Half is 1 for the second sub-iteration, which reads the neighbourhood
// turned by half a turn. Returns whether anything was deleted.
template <int Half>
bool thin_row(const uint8_t* __restrict up, const uint8_t* __restrict mid,
              const uint8_t* __restrict dn, uint8_t* __restrict out, int width) {
    uint8_t any = 0;
    for (int x = 1; x <= width - 2; ++x) {
        const uint8_t w0 = up[x] != 0, w1 = up[x + 1] != 0, w2 = mid[x + 1] != 0,
                      w3 = dn[x + 1] != 0, w4 = dn[x] != 0, w5 = dn[x - 1] != 0,
                      w6 = mid[x - 1] != 0, w7 = up[x - 1] != 0;
        const uint8_t d = static_cast<uint8_t>(
            (Half ? deletable(w4, w5, w6, w7, w0, w1, w2, w3)
                  : deletable(w0, w1, w2, w3, w4, w5, w6, w7)) &
            (mid[x] == 0));
        out[x] = static_cast<uint8_t>(mid[x] | (0 - d));
        any |= d;
    }
    return any != 0;
}

}  // namespace

extern "C" int ThinImg_New(uint8_t* image, int width, int height, void*) {
    if (!image || height < 3) return height;
    if (width < 3) return 1;
    const size_t w = static_cast<size_t>(width);
    // Decisions of a sub-iteration read the image as it began: the row
    // above comes from a copy taken before it changed (or from the image
    // when it was not examined), the row below is not changed yet.
    std::vector<uint8_t> prevCopy(w), curCopy(w);
    std::vector<uint8_t> examine[2] = {std::vector<uint8_t>(height, 1),
                                       std::vector<uint8_t>(height, 1)};
    int pass = 0;
    bool changed = true;
    while (changed && pass < kMaxPasses) {
        changed = false;
        for (int sub = 0; sub < 2; ++sub) {
            std::vector<uint8_t>& rows = examine[sub];
            bool prevCopied = false;
            for (int y = 1; y <= height - 2; ++y) {
                if (!rows[y]) {
                    prevCopied = false;
                    continue;
                }
                uint8_t* row = image + y * w;
                std::copy(row, row + w, curCopy.begin());
                const uint8_t* up = prevCopied ? prevCopy.data() : row - w;
                const uint8_t* dn = row + w;
                const bool deletedHere = sub == 0 ? thin_row<0>(up, curCopy.data(), dn, row, width)
                                                  : thin_row<1>(up, curCopy.data(), dn, row, width);
                rows[y] = deletedHere;
                changed = changed || deletedHere;
                std::swap(prevCopy, curCopy);
                prevCopied = true;
            }
        }
        ++pass;
    }
    return pass < kMaxPasses ? 1 : 0;
}
