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
constexpr std::array<uint8_t, 256> kThin = make_thin();
constexpr int kMaxPasses = 6;

}  // namespace

// 1 = the black pixel with this neighbourhood code is deleted.
extern const uint8_t ConstTab_thin[256] = {
#define T(i) kThin[i]
#define T8(i) T(i), T(i + 1), T(i + 2), T(i + 3), T(i + 4), T(i + 5), T(i + 6), T(i + 7)
#define T64(i) T8(i), T8(i + 8), T8(i + 16), T8(i + 24), T8(i + 32), T8(i + 40), T8(i + 48), T8(i + 56)
    T64(0), T64(64), T64(128), T64(192)
#undef T64
#undef T8
#undef T
};

extern "C" int ThinImg_New(uint8_t* image, int width, int height, void*) {
    if (!image || height < 3) return height;
    if (width < 3) return 1;
    const skel::Image img{image, width, height};
    // Decisions of a sub-iteration read the image as it began.
    std::vector<uint8_t> snapshot(static_cast<size_t>(width) * height);
    const skel::Image before{snapshot.data(), width, height};
    std::vector<uint8_t> examine[2] = {std::vector<uint8_t>(height, 1),
                                       std::vector<uint8_t>(height, 1)};
    int pass = 0;
    bool changed = true;
    while (changed && pass < kMaxPasses) {
        changed = false;
        for (int sub = 0; sub < 2; ++sub) {
            std::copy(image, image + snapshot.size(), snapshot.begin());
            std::vector<uint8_t>& rows = examine[sub];
            for (int y = 1; y <= height - 2; ++y) {
                if (!rows[y]) continue;
                bool deletedHere = false;
                for (int x = 1; x <= width - 2; ++x) {
                    if (!before.ridge(x, y)) continue;
                    unsigned code = skel::neighbour_code(before, x, y);
                    if (sub == 1) code = ((code >> 4) | (code << 4)) & 0xFF;
                    if (ConstTab_thin[code]) {
                        img.at(x, y) = 255;
                        deletedHere = true;
                    }
                }
                rows[y] = deletedHere;
                changed = changed || deletedHere;
            }
        }
        ++pass;
    }
    return pass < kMaxPasses ? 1 : 0;
}
