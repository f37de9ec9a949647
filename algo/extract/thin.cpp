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
                bool deletedHere = false;
                for (int x = 1; x <= width - 2; ++x) {
                    if (curCopy[x] != 0) continue;
                    unsigned code = skel::neighbour_code(up, curCopy.data(), dn, x);
                    if (sub == 1) code = ((code >> 4) | (code << 4)) & 0xFF;
                    if (ConstTab_thin[code]) {
                        row[x] = 255;
                        deletedHere = true;
                    }
                }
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
