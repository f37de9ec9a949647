// Stage 4: ridge-direction enhancement. Every pixel becomes a weighted mean
// of up to 15 pixels on a short line through it, oriented like the ridges of
// its block, so that noise along a ridge averages out while the contrast
// across ridges stays.
#include <algorithm>
#include <cstring>
#include <vector>

#include "block_grid.h"
#include "enhance_tables.h"
#include "fpalgo_engine.h"

namespace {

using fpx::TabCol_New;
using fpx::TabCount_New;
using fpx::TabRow_New;
using fpx::TabW0_New;
using fpx::TabW1_New;

constexpr int kBorderBlocks = 2;  // taps reach 5 pixels: two blocks and more

// The taps of one orientation as pixel offsets in an image of the given
// width; missing taps have weight 0, so every filter has seven.
struct Taps {
    int centre;
    int off[7];
    int weight[7];
    Taps(int width, int d) : centre(TabW0_New[d]) {
        for (int j = 0; j < 7; ++j) {
            const bool used = j < TabCount_New[d];
            off[j] = used ? TabRow_New[7 * d + j] * width + TabCol_New[7 * d + j] : 0;
            weight[j] = used ? TabW1_New[7 * d + j] : 0;
        }
    }
};

// Weighted line means of the 3x3 pixels of an interior block, top-left at
// p, into out (rows span apart): all taps inside.
inline void filter_block(const uint8_t* p, int width, const Taps& t, uint8_t* out, int span) {
    for (int r = 0; r < 3; ++r, p += width, out += span) {
        for (int c = 0; c < 3; ++c) {
            const uint8_t* q = p + c;
            int s = t.centre * q[0];
            for (int j = 0; j < 7; ++j) s += t.weight[j] * (q[t.off[j]] + q[-t.off[j]]);
            out[c] = static_cast<uint8_t>(s >> 8);
        }
    }
}

// Near the border only the samples inside the image count.
inline uint8_t filter_clipped(const uint8_t* img, int width, int height, int x, int y, int d) {
    int s = TabW0_New[d] * img[static_cast<std::size_t>(y) * width + x];
    int wsum = TabW0_New[d];
    auto sample = [&](int sx, int sy, int w) {
        if (sx < 0 || sy < 0 || sx >= width || sy >= height) return;
        s += w * img[static_cast<std::size_t>(sy) * width + sx];
        wsum += w;
    };
    for (int j = 0; j < TabCount_New[d]; ++j) {
        const int tr = TabRow_New[7 * d + j], tc = TabCol_New[7 * d + j];
        sample(x + tc, y + tr, TabW1_New[7 * d + j]);
        sample(x - tc, y - tr, TabW1_New[7 * d + j]);
    }
    return static_cast<uint8_t>(s / wsum);
}

}  // namespace

extern "C" void FilterEnhanceImg_New(uint8_t* image, int width, int height,
                                     const uint8_t* dirMap, void*) {
    const fpx::BlockGrid g(width, height);
    if (!image || !dirMap || g.size() == 0) return;
    const int span = 3 * g.cols;  // pixel columns 1 .. 3W belong to blocks
    // Three block rows of output: a block row goes back into the image once
    // the two rows below it are filtered, as their taps reach into it.
    std::vector<uint8_t> ring(3 * 3 * static_cast<std::size_t>(span));
    auto slot = [&](int by) { return ring.data() + (by % 3) * 3 * static_cast<std::size_t>(span); };
    auto flush = [&](int by) {
        const uint8_t* src = slot(by);
        for (int r = 0; r < 3; ++r)
            std::memcpy(image + static_cast<std::size_t>(3 * by + 1 + r) * width + 1,
                        src + r * span, span);
    };

    for (int by = 0; by < g.rows; ++by) {
        if (by >= 3) flush(by - 3);
        uint8_t* out = slot(by);
        const bool border_row = by < kBorderBlocks || by >= g.rows - kBorderBlocks;
        for (int bx = 0; bx < g.cols; ++bx) {
            const int d = fpx::map_dir(dirMap[by * g.cols + bx]);
            const bool border = border_row || bx < kBorderBlocks || bx >= g.cols - kBorderBlocks;
            if (!border) {
                filter_block(image + static_cast<std::size_t>(3 * by + 1) * width + 3 * bx + 1, width,
                             Taps(width, d), out + 3 * bx, span);
                continue;
            }
            for (int r = 0; r < 3; ++r) {
                const int y = 3 * by + 1 + r;
                for (int c = 0; c < 3; ++c) {
                    const int x = 3 * bx + 1 + c;
                    out[r * span + 3 * bx + c] = filter_clipped(image, width, height, x, y, d);
                }
            }
        }
    }
    for (int by = std::max(0, g.rows - 3); by < g.rows; ++by) flush(by);
}
