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

// The interior blocks bx0 .. bx1 - 1 of a block row, all of whose taps lie
// inside the image. The samples of every tap are first gathered per pixel
// (three contiguous bytes per block and tap), so that the weighted sums run
// as plain vector loops over the row. In 16 bits the sums are exact: the
// weights of a filter add up to 256.
class InteriorRow {
public:
    explicit InteriorRow(int span)
        : span_(span), centre_(span), weight_(7 * static_cast<std::size_t>(span)),
          plus_(7 * static_cast<std::size_t>(span) + 1), minus_(7 * static_cast<std::size_t>(span) + 1),
          off_(7 * static_cast<std::size_t>(span / 3)), sum_(span) {}

    // Weights and offsets of the blocks of block row `by`.
    void set_taps(const uint8_t* dirs, int width, int bx0, int bx1) {
        for (int bx = bx0; bx < bx1; ++bx) {
            const Taps t(width, fpx::map_dir(dirs[bx]));
            for (int c = 0; c < 3; ++c) centre_[3 * bx + c] = static_cast<uint16_t>(t.centre);
            for (int j = 0; j < 7; ++j) {
                off_[7 * bx + j] = t.off[j];
                for (int c = 0; c < 3; ++c)
                    weight_[j * span_ + 3 * bx + c] = static_cast<uint16_t>(t.weight[j]);
            }
        }
    }

    // Filters pixel row `row` (pixel column 3bx + 1 + c at index 3bx + c)
    // into out.
    void filter(const uint8_t* row, int bx0, int bx1, uint8_t* out) {
        const uint8_t* q = row + 1;
        for (int bx = bx0; bx < bx1; ++bx)
            for (int j = 0; j < 7; ++j) {
                const int o = off_[7 * bx + j];
                // Four bytes each: the fourth is overwritten by the next block.
                std::memcpy(&plus_[j * span_ + 3 * bx], q + 3 * bx + o, 4);
                std::memcpy(&minus_[j * span_ + 3 * bx], q + 3 * bx - o, 4);
            }
        const int x0 = 3 * bx0, x1 = 3 * bx1;
        uint16_t* __restrict sum = sum_.data();
        const uint16_t* __restrict w0 = centre_.data();
        for (int x = x0; x < x1; ++x) sum[x] = static_cast<uint16_t>(w0[x] * q[x]);
        for (int j = 0; j < 7; ++j) {
            const uint16_t* __restrict w = &weight_[j * span_];
            const uint8_t* __restrict a = &plus_[j * span_];
            const uint8_t* __restrict b = &minus_[j * span_];
            for (int x = x0; x < x1; ++x) sum[x] = static_cast<uint16_t>(sum[x] + w[x] * (a[x] + b[x]));
        }
        for (int x = x0; x < x1; ++x) out[x] = static_cast<uint8_t>(sum[x] >> 8);
    }

private:
    int span_;
    std::vector<uint16_t> centre_, weight_;
    std::vector<uint8_t> plus_, minus_;
    std::vector<int> off_;
    std::vector<uint16_t> sum_;
};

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

    InteriorRow interior(span);
    for (int by = 0; by < g.rows; ++by) {
        if (by >= 3) flush(by - 3);
        uint8_t* out = slot(by);
        const bool border_row = by < kBorderBlocks || by >= g.rows - kBorderBlocks;
        // Interior blocks of this row: [bx0, bx1).
        const int bx0 = border_row ? g.cols : kBorderBlocks;
        const int bx1 = border_row ? g.cols : std::max(bx0, g.cols - kBorderBlocks);
        if (bx0 < bx1) {
            interior.set_taps(dirMap + by * g.cols, width, bx0, bx1);
            for (int r = 0; r < 3; ++r)
                interior.filter(image + static_cast<std::size_t>(3 * by + 1 + r) * width, bx0, bx1,
                                out + r * span);
        }
        for (int bx = 0; bx < g.cols; ++bx) {
            if (bx >= bx0 && bx < bx1) continue;
            const int d = fpx::map_dir(dirMap[by * g.cols + bx]);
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
