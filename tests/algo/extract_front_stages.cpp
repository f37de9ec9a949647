// The front stages of extraction against their worked numbers and against
// brute-force out-of-place references on random images of odd and even sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "extract/block_grid.h"
#include "extract/enhance_tables.h"
#include "extract/exact_quotient.h"
#include "extract/orientation_field.h"
#include "extract/period_tables.h"
#include "extract/ridge_period.h"
#include "extract/window_sums.h"
#include "fpalgo_engine.h"
#include "testkit.h"
#include "testkit_extract.h"

namespace {

using Image = std::vector<uint8_t>;

// Width and height in pixels of one random test image.
struct Size {
    int w, h;
};
// Odd and even sizes, a narrow one, and both ends of the extraction window.
const Size kRandomSizes[] = {{37, 29}, {40, 52}, {151, 167}, {150, 166}, {13, 9}};

// Row-major pixel read; the row offset is formed in std::size_t so that y * w cannot overflow int
// on large images.
int at(const Image& img, int w, int x, int y) { return img[static_cast<std::size_t>(y) * w + x]; }

// Mean over the clipped (2r+1)^2 window, truncated.
int clipped_mean(const std::vector<int>& v, int w, int h, int x, int y, int r) {
    // Only pixels inside the image enter both the sum and the count n, so the divisor shrinks at
    // the border: with r = 1 a corner pixel averages 4 values and an edge pixel 6. n is never zero
    // because the centre (x, y) is always inside.
    int s = 0, n = 0;
    for (int yy = std::max(0, y - r); yy <= std::min(h - 1, y + r); ++yy)
        for (int xx = std::max(0, x - r); xx <= std::min(w - 1, x + r); ++xx) {
            s += v[yy * w + xx];
            ++n;
        }
    return s / n;
}

// Every window is read from an untouched copy v and written to a fresh image, so each output is
// the 3x3 clipped mean of the original input, which the in-place smoother must reproduce.
Image reference_smooth(const Image& in, int w, int h) {
    const std::vector<int> v(in.begin(), in.end());
    Image out(in.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) out[y * w + x] = static_cast<uint8_t>(clipped_mean(v, w, h, x, y, 1));
    return out;
}

// Two passes. The first takes the 7x7 clipped mean m and each pixel's absolute deviation dv from
// it. In the second, the 9x9 clipped mean e of those deviations sets the range lo..hi = m - e .. m
// + e, clamped to 0..255.
Image reference_stretch(const Image& in, int w, int h) {
    const std::vector<int> v(in.begin(), in.end());
    std::vector<int> m(in.size()), dv(in.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            m[y * w + x] = clipped_mean(v, w, h, x, y, 3);
            dv[y * w + x] = std::abs(m[y * w + x] - v[y * w + x]);
        }
    Image out(in.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int e = clipped_mean(dv, w, h, x, y, 4), mm = m[y * w + x], i = v[y * w + x];
            const int lo = e > mm ? 0 : mm - e, hi = std::min(mm + e, 255);
            int o = i;
            // A range of 4 or less leaves the pixel as it is. Otherwise values at or beyond the
            // ends saturate and the rest map linearly, e.g. i = 150, m = 140, e = 20 gives lo 120,
            // hi 160 and (30 * 255) / 40 = 191.
            if (hi - lo > 4) o = i <= lo ? 0 : i >= hi ? 255 : (i - lo) * 255 / (hi - lo);
            out[y * w + x] = static_cast<uint8_t>(o);
        }
    return out;
}

// Out of place: every block pixel is the weighted mean of the samples of its
// line filter that lie inside the image.
Image reference_enhance(const Image& in, int w, int h, const Image& dir) {
    // Block (bx, by) covers pixels 3bx+1..3bx+3 by 3by+1..3by+3, so row 0, column 0 and any
    // remainder past the last block stay copies of the input.
    const fpx::BlockGrid g(w, h);
    Image out(in);
    for (int by = 0; by < g.rows; ++by)
        for (int bx = 0; bx < g.cols; ++bx) {
            // Bit 7 is masked off, so a background block is filtered with the table row of its
            // orientation alone.
            const int d = dir[by * g.cols + bx] & 0x7F;
            for (int y = 3 * by + 1; y <= 3 * by + 3; ++y)
                for (int x = 3 * bx + 1; x <= 3 * bx + 3; ++x) {
                    // The centre sample carries TabW0, and each of the TabCount taps is applied at
                    // both +offset and -offset with weight TabW1. A tap outside the image is
                    // skipped and its weight left out of ws, which keeps the result a true
                    // weighted mean near the border.
                    int s = fpx::TabW0_New[d] * at(in, w, x, y), ws = fpx::TabW0_New[d];
                    for (int j = 0; j < fpx::TabCount_New[d]; ++j)
                        for (int sign : {1, -1}) {
                            const int sx = x + sign * fpx::TabCol_New[7 * d + j];
                            const int sy = y + sign * fpx::TabRow_New[7 * d + j];
                            if (sx < 0 || sy < 0 || sx >= w || sy >= h) continue;
                            s += fpx::TabW1_New[7 * d + j] * at(in, w, sx, sy);
                            ws += fpx::TabW1_New[7 * d + j];
                        }
                    // Truncating division of the weighted sum; on a flat image s = v * ws, so the
                    // value comes back unchanged.
                    out[y * w + x] = static_cast<uint8_t>(s / ws);
                }
        }
    return out;
}

// The smoothing and the stretch divide in single precision so that their
// row loops vectorise; over the whole range they are used on, that must be
// the integer quotient exactly.
TEST(ExtractQuotient, SinglePrecisionQuotientIsExactOverTheWholeRange) {
    // Mismatches are counted over every numerator and denominator below the limits and compared
    // once, so a fault reports a single failure instead of one per pair.
    int wrong = 0;
    for (int den = 1; den < fpx::kQuotientDenLimit; ++den)
        for (int num = 0; num < fpx::kQuotientNumLimit; ++num)
            wrong += fpx::exact_quotient(num, den) != num / den;
    EXPECT_EQ(wrong, 0);
}

TEST(ExtractSmooth, MatchesBruteForceOnRandomImages) {
    uint32_t seed = 1;
    for (const Size& s : kRandomSizes) {
        // Each size gets its own seed, so the five images differ.
        Image img = testkit::random_bytes(static_cast<std::size_t>(s.w) * s.h, seed++);
        const Image want = reference_smooth(img, s.w, s.h);
        EXPECT_EQ(SmoothImg_New(img.data(), s.w, s.h), 0);
        EXPECT_EQ(img, want) << s.w << "x" << s.h;
    }
}

TEST(ExtractSmooth, SinglePixelSpreadsByClippedCount) {
    struct Case {
        int px, py;        // the bright pixel
        int qx, qy, want;  // a pixel of the result
    };
    const Case cases[] = {
        {10, 10, 10, 10, 28}, {10, 10, 9, 11, 28}, {10, 10, 12, 10, 0},  // interior: 255 / 9
        {0, 0, 0, 0, 63},     {0, 0, 1, 0, 42},    {0, 0, 0, 1, 42},    // corner 255/4, edges 255/6
        {0, 0, 1, 1, 28},
    };
    for (const Case& c : cases) {
        // Each case starts from a black 20x20 image with one pixel at 255. A result pixel whose
        // clipped window holds that pixel becomes 255 divided by its window's pixel count, else 0.
        // (12, 10) is two columns away and stays 0, while (1, 1) has a full window of 9.
        Image img = testkit::uniform_image(20, 20, 0);
        img[c.py * 20 + c.px] = 255;
        SmoothImg_New(img.data(), 20, 20);
        EXPECT_EQ(at(img, 20, c.qx, c.qy), c.want) << c.px << "," << c.py << " -> " << c.qx << "," << c.qy;
    }
}

TEST(ExtractStretch, MatchesBruteForceOnRandomImages) {
    uint32_t seed = 11;
    for (const Size& s : kRandomSizes) {
        // Smoothed noise has the spread of deviations where the stretch acts.
        Image img = testkit::random_bytes(static_cast<std::size_t>(s.w) * s.h, seed++);
        SmoothImg_New(img.data(), s.w, s.h);
        const Image want = reference_stretch(img, s.w, s.h);
        NDF_SYGrayStrenchNew_T(img.data(), s.w, s.h);
        EXPECT_EQ(img, want) << s.w << "x" << s.h;
    }
}

// Columns 0..19 hold 200 and 20..39 hold 100. bright[k] and dark[k] are the values k pixels left
// and right of the step, expected on every row including the top and bottom, since the step is
// vertical.
TEST(ExtractStretch, VerticalStepGivesTheWorkedProfile) {
    const int w = 40, h = 30, step = 20;
    Image img(w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img[y * w + x] = x < step ? 200 : 100;
    NDF_SYGrayStrenchNew_T(img.data(), w, h);
    // Where the 7x7 window lies wholly on one side (k = 3..5), the pixel equals its mean and maps
    // to e * 255 / (2e) = 127. At k = 6, x = 13, only x = 17 in the 9x9 window deviates: 200 - (6
    // * 200 + 100) / 7 = 15. So e = 15 * 9 / 81 = 1, and the range 199..201 is too narrow to
    // stretch.
    const int bright[] = {255, 255, 240, 127, 127, 127, 200, 200};
    const int dark[] = {0, 0, 22, 127, 127, 127, 100, 100};
    for (int y : {0, 1, 14, 29})
        for (int k = 0; k < 8; ++k) {
            EXPECT_EQ(at(img, w, step - 1 - k, y), bright[k]) << "row " << y << " bright " << k;
            EXPECT_EQ(at(img, w, step + k, y), dark[k]) << "row " << y << " dark " << k;
        }
}

TEST(ExtractFrontStages, UniformImagePassesUnchanged) {
    const int w = 90, h = 100;
    const fpx::BlockGrid g(w, h);
    // A constant image has zero deviation everywhere, so neither the smoother nor the stretch
    // changes it.
    Image smooth = testkit::uniform_image(w, h, 137);
    SmoothImg_New(smooth.data(), w, h);
    NDF_SYGrayStrenchNew_T(smooth.data(), w, h);
    EXPECT_EQ(smooth, testkit::uniform_image(w, h, 137));

    // The map holds two bytes per block and is pre-filled with 0x55, so the checked first half
    // shows what CalImageDir_New wrote. It is expected to return 10 and mark every block 0x80,
    // background.
    Image map(2 * g.size(), 0x55);
    EXPECT_EQ(CalImageDir_New(nullptr, smooth.data(), map.data(), nullptr, w, h), 10);
    EXPECT_TRUE(std::all_of(map.begin(), map.begin() + g.size(), [](uint8_t b) { return b == 0x80; }));

    Image enhanced = smooth;
    // With a constant image every weighted mean equals the constant, whatever table row the
    // background blocks select.
    FilterEnhanceImg_New(enhanced.data(), w, h, map.data(), nullptr);
    EXPECT_EQ(enhanced, smooth);
}

TEST(ExtractOrientation, StraightRidgesGiveTheirOrientation) {
    struct Case {
        double ridge_deg;
        int want;
    };
    // 0 horizontal, 60 vertical, 30 upper left to lower right, 90 the other diagonal.
    const Case cases[] = {{0, 0}, {90, 60}, {45, 30}, {135, 90}};
    // Orientation units split 180 degrees into 120 steps, so a 45 degree ridge is 30 and a
    // vertical one 60. The blocks sampled every seventh row and column keep ten blocks clear of
    // the edge.
    const int w = 256, h = 360;
    const fpx::BlockGrid g(w, h);
    for (const Case& c : cases) {
        for (double period : {6.0, 9.0}) {
            Image img = testkit::ridge_image(w, h, c.ridge_deg, period);
            SmoothImg_New(img.data(), w, h);
            NDF_SYGrayStrenchNew_T(img.data(), w, h);
            Image map(2 * g.size());
            const int q = CalImageDir_New(nullptr, img.data(), map.data(), nullptr, w, h);
            EXPECT_GT(q, 50);
            for (int by = 10; by < g.rows - 10; by += 7)
                for (int bx = 10; bx < g.cols - 10; bx += 7) {
                    const uint8_t b = map[by * g.cols + bx];
                    EXPECT_EQ(b, c.want) << c.ridge_deg << " deg, period " << period << " block "
                                         << bx << "," << by;
                }
            // Corner blocks see at most 36 blocks: always background.
            EXPECT_EQ(map[0] & 0x80, 0x80);
            EXPECT_EQ(map[g.size() - 1] & 0x80, 0x80);
        }
    }
}

TEST(ExtractEnhance, MatchesBruteForceWithRandomOrientations) {
    uint32_t seed = 21;
    for (const Size& s : kRandomSizes) {
        const fpx::BlockGrid g(s.w, s.h);
        // A grid with no blocks gives nothing to filter, so that size is skipped.
        if (g.size() == 0) continue;
        Image img = testkit::random_bytes(static_cast<std::size_t>(s.w) * s.h, seed++);
        Image dir = testkit::random_bytes(g.size(), seed++);
        // Keeps bit 7 as drawn and folds the low seven bits into 0..119, so background and
        // foreground blocks and every table row occur.
        for (auto& b : dir) b = static_cast<uint8_t>((b & 0x80) | ((b & 0x7F) % 120));
        const Image want = reference_enhance(img, s.w, s.h, dir);
        FilterEnhanceImg_New(img.data(), s.w, s.h, dir.data(), nullptr);
        EXPECT_EQ(img, want) << s.w << "x" << s.h;
    }
}

TEST(ExtractEnhance, OrientationZeroIsAHorizontalLineAverage) {
    const int w = 61, h = 50;
    const fpx::BlockGrid g(w, h);
    const Image in = testkit::random_bytes(w * h, 5);
    Image dir(g.size(), 0);
    for (std::size_t i = 0; i < dir.size(); i += 3) dir[i] = 0x80;  // background filters alike
    Image img = in;
    FilterEnhanceImg_New(img.data(), w, h, dir.data(), nullptr);
    // The interior range keeps every tap of the horizontal filter, up to five pixels away, inside
    // the image. The divisor is then the full 46 + 10 * 21 = 256, and the division is the shift by
    // 8.
    for (int y = 7; y < 3 * g.rows - 6; ++y)
        for (int x = 7; x < 3 * g.cols - 6; ++x) {
            int s = 46 * at(in, w, x, y);
            for (int k = 1; k <= 5; ++k) s += 21 * (at(in, w, x - k, y) + at(in, w, x + k, y));
            ASSERT_EQ(at(img, w, x, y), s >> 8) << x << "," << y;
        }
    // At x = 1 the samples x-2 .. x-5 fall outside: divisor 256 - 4 * 21.
    for (int y = 1; y <= 3 * g.rows; ++y) {
        int s = 46 * at(in, w, 1, y) + 21 * at(in, w, 0, y);
        for (int k = 1; k <= 5; ++k) s += 21 * at(in, w, 1 + k, y);
        EXPECT_EQ(at(img, w, 1, y), s / 172) << "row " << y;
    }
    // Pixels outside every block keep their values.
    for (int y = 0; y < h; ++y) {
        EXPECT_EQ(at(img, w, 0, y), at(in, w, 0, y));
        for (int x = 3 * g.cols + 1; x < w; ++x) EXPECT_EQ(at(img, w, x, y), at(in, w, x, y));
    }
    for (int x = 0; x < w; ++x) {
        EXPECT_EQ(at(img, w, x, 0), at(in, w, x, 0));
        for (int y = 3 * g.rows + 1; y < h; ++y) EXPECT_EQ(at(img, w, x, y), at(in, w, x, y));
    }
}

TEST(ExtractEnhance, SymmetricRowsFollowFromTheGivenOnes) {
    // Row 60 runs along the rows, row 90 along the anti-diagonal.
    for (int j = 0; j < 5; ++j) {
        EXPECT_EQ(fpx::TabRow_New[7 * 60 + j], j + 1);
        EXPECT_EQ(fpx::TabCol_New[7 * 60 + j], 0);
        EXPECT_EQ(fpx::TabW1_New[7 * 60 + j], 21);
    }
    // Each entry is {row offset, column offset, weight}. The centre 48 plus twice 31 + 31 + 19 + 8
    // + 8 + 7 = 104 makes 256, the same full divisor as the horizontal row.
    const int row90[6][3] = {{1, -1, 31}, {2, -2, 31}, {3, -3, 19}, {3, -4, 8}, {4, -3, 8}, {4, -4, 7}};
    ASSERT_EQ(fpx::TabCount_New[90], 6);
    EXPECT_EQ(fpx::TabW0_New[90], 48);
    for (int j = 0; j < 6; ++j) {
        EXPECT_EQ(fpx::TabRow_New[7 * 90 + j], row90[j][0]);
        EXPECT_EQ(fpx::TabCol_New[7 * 90 + j], row90[j][1]);
        EXPECT_EQ(fpx::TabW1_New[7 * 90 + j], row90[j][2]);
    }
}

// Feeds the row source one row of bytes widened to int32. For each position handed to the sink, it
// checks that s[0] is the clipped (2R+1)^2 sum and n the pixel count in it. The written counters
// then prove every position was reported exactly once.
template <int R>
void check_window_sums(int cols, int rows, uint32_t seed) {
    const Image v = testkit::random_bytes(static_cast<std::size_t>(cols) * rows, seed);
    Image written(v.size(), 0);
    fpx::window_sums<R, 1>(
        cols, rows,
        [&](int y, int32_t* out) {
            for (int x = 0; x < cols; ++x) out[x] = v[y * cols + x];
        },
        [&](int x, int y, const int32_t* s, int n) {
            int want = 0, wn = 0;
            for (int yy = std::max(0, y - R); yy <= std::min(rows - 1, y + R); ++yy)
                for (int xx = std::max(0, x - R); xx <= std::min(cols - 1, x + R); ++xx) {
                    want += v[yy * cols + xx];
                    ++wn;
                }
            ASSERT_EQ(s[0], want) << cols << "x" << rows << " at " << x << "," << y;
            ASSERT_EQ(n, wn);
            ++written[y * cols + x];
        });
    EXPECT_TRUE(std::all_of(written.begin(), written.end(), [](uint8_t c) { return c == 1; }));
}

TEST(ExtractWindowSums, MatchBruteForceOnOddEvenAndTinyGrids) {
    // Includes a single pixel and grids smaller than either window, where every window is clipped
    // on all sides.
    const Size sizes[] = {{1, 1}, {2, 3}, {7, 7}, {11, 12}, {30, 17}, {269, 20}};
    uint32_t seed = 31;
    for (const Size& s : sizes) {
        check_window_sums<3>(s.w, s.h, seed++);
        check_window_sums<5>(s.w, s.h, seed++);
    }
}

// The 7x7 histogram mode over the pass-2 region, computed directly.
Image reference_mode(const Image& raw, const Image& dir, const fpx::BlockGrid& g) {
    // Output starts as a copy of raw, so blocks outside the pass-2 region, three blocks in from
    // every edge, keep their raw values.
    Image out(raw);
    for (int by = 3; by <= g.rows - 4; ++by)
        for (int bx = 3; bx <= g.cols - 4; ++bx) {
            // Eleven counters so that c[m - 1] and c[m + 1] exist for m = 1 and m = 9; c[0] and
            // c[10] are never counted and stay 0.
            int c[11] = {0};
            for (int y = std::max(3, by - 3); y <= std::min(g.rows - 4, by + 3); ++y)
                for (int x = std::max(3, bx - 3); x <= std::min(g.cols - 4, bx + 3); ++x) {
                    const int v = raw[y * g.cols + x];
                    if (v >= 1 && v <= 9) ++c[v];
                }
            uint8_t& o = out[by * g.cols + bx];
            // Background blocks inside the region become 0 whatever their neighbours hold.
            if (dir[by * g.cols + bx] & 0x80) {
                o = 0;
                continue;
            }
            // The mode is the value with the highest count, ties going to the larger value because
            // of >=. The signed neighbour difference d and the sum S index the quarter-step table,
            // moving 4 * m towards the heavier neighbour. E.g. c7 = 3, c8 = 10, c9 = 5 gives m =
            // 8, d = 2, S = 18, entry 0, result 32.
            int m = 1;
            for (int v = 2; v <= 9; ++v)
                if (c[v] >= c[m]) m = v;
            const int d = c[m + 1] - c[m - 1], S = c[m - 1] + c[m] + c[m + 1];
            o = static_cast<uint8_t>(d >= 0 ? 4 * m + fpx::ConstTab_102160[32 * S + d]
                                            : 4 * m - fpx::ConstTab_102160[32 * S - d]);
        }
    return out;
}

Image reference_mean(const Image& mode, const Image& dir, const fpx::BlockGrid& g) {
    // Each foreground block averages the nonzero values in its clipped 7x7 block window of the
    // mode map, scaled by 4 and rounded. Neighbours 32 and 33 give (4 * 65 + 1) / 2 = 130; with
    // none nonzero the block gets 0. Background blocks keep their mode value.
    Image out(mode);
    for (int by = 0; by < g.rows; ++by)
        for (int bx = 0; bx < g.cols; ++bx) {
            if (dir[by * g.cols + bx] & 0x80) continue;
            int s = 0, n = 0;
            for (int y = std::max(0, by - 3); y <= std::min(g.rows - 1, by + 3); ++y)
                for (int x = std::max(0, bx - 3); x <= std::min(g.cols - 1, bx + 3); ++x)
                    if (mode[y * g.cols + x]) {
                        s += mode[y * g.cols + x];
                        ++n;
                    }
            out[by * g.cols + bx] = static_cast<uint8_t>(n ? (4 * s + n / 2) / n : 0);
        }
    return out;
}

TEST(ExtractPeriod, ModeAndMeanPassesMatchBruteForce) {
    const Size sizes[] = {{60, 48}, {91, 100}, {152, 200}, {33, 33}};
    uint32_t seed = 41;
    for (const Size& s : sizes) {
        const fpx::BlockGrid g(s.w, s.h);
        Image dir = testkit::random_bytes(g.size(), seed++);
        // Bytes below 64 out of 0..255 make about a quarter of the blocks background. Foreground
        // raw values are then 0..9 and background ones 0.
        for (auto& b : dir) b = (b < 64) ? 0x80 : 0;  // a quarter background
        Image raw = testkit::random_bytes(g.size(), seed++);
        for (std::size_t i = 0; i < raw.size(); ++i)
            raw[i] = (dir[i] & 0x80) ? 0 : static_cast<uint8_t>(raw[i] % 10);
        Image gnd = raw;
        // The mode pass works in place on gnd and the mean pass then runs on its output, so each
        // stage is checked against its own reference in that order.
        fpx::mode_pass(dir.data(), gnd.data(), g);
        const Image want_mode = reference_mode(raw, dir, g);
        ASSERT_EQ(gnd, want_mode) << s.w << "x" << s.h;
        fpx::mean_pass(dir.data(), gnd.data(), g);
        EXPECT_EQ(gnd, reference_mean(want_mode, dir, g)) << s.w << "x" << s.h;
    }
}

TEST(ExtractPeriod, QuarterStepTable) {
    // The worked mode: c7 = 3, c8 = 10, c9 = 5 -> 32; with c9 = 8 -> 33.
    EXPECT_EQ(fpx::ConstTab_102160[32 * 18 + 2], 0);
    EXPECT_EQ(fpx::ConstTab_102160[32 * 21 + 5], 1);
    for (int x = 0; x < 32; ++x) EXPECT_EQ(fpx::ConstTab_102160[x], 0);
    EXPECT_EQ(fpx::ConstTab_102160[32 * 1 + 31], 2);  // capped at 2
}

TEST(ExtractPeriod, SampleOffsetsFollowTheNormal) {
    struct Case {
        int d, col, row;  // offset of sample m = 1 (scaled by m)
    };
    const Case cases[] = {{0, 0, -1}, {30, 1, -1}, {60, 1, 0}, {90, 1, 1}};
    // Sample m of orientation d sits at m times a one-step normal. For a horizontal ridge, d = 0,
    // the samples go up the column; for a vertical one, d = 60, along the row.
    for (const Case& c : cases)
        for (int m = 1; m <= 12; ++m) {
            EXPECT_EQ(fpx::gnd_Offset_Col[12 * c.d + m - 1], c.col * m) << c.d;
            EXPECT_EQ(fpx::gnd_Offset_Row[12 * c.d + m - 1], c.row * m) << c.d;
        }
}

// The period map of straight sinusoidal ridges with a uniform orientation map.
Image period_map(const Image& img, int w, int h, int d) {
    // Every block gets orientation d, and the period map starts zeroed before CalImageGnd_New
    // fills it.
    const fpx::BlockGrid g(w, h);
    Image dir(g.size(), static_cast<uint8_t>(d)), gnd(g.size(), 0);
    CalImageGnd_New(img.data(), w, h, dir.data(), gnd.data(), nullptr);
    return gnd;
}

TEST(ExtractPeriod, SinusoidsGiveTheirPeriod) {
    const int w = 150, h = 180;
    const fpx::BlockGrid g(w, h);
    struct Angle {
        double ridge_deg;
        int d;
    };
    for (const Angle& a : {Angle{0, 0}, Angle{90, 60}})
        for (int period = 4; period <= 12; ++period)
            for (double phase : {0.0, 0.3, 0.55, 0.8}) {
                const Image img = testkit::ridge_image(w, h, a.ridge_deg, period, phase);
                const Image gnd = period_map(img, w, h, a.d);
                Image dir(g.size(), static_cast<uint8_t>(a.d)), raw(g.size(), 0);
                fpx::raw_pass(img.data(), w, h, dir.data(), raw.data(), g);
                // A period p must give raw value p - 3 in every block at least four blocks from
                // the edge, and 16 * (p - 3) in every block of the final map, e.g. raw 5 and final
                // 80 for p = 8.
                for (int by = 4; by <= g.rows - 5; ++by)
                    for (int bx = 4; bx <= g.cols - 5; ++bx)
                        ASSERT_EQ(raw[by * g.cols + bx], period - 3)
                            << "raw, period " << period << " phase " << phase << " angle "
                            << a.ridge_deg << " block " << bx << "," << by;
                for (int by = 0; by < g.rows; ++by)
                    for (int bx = 0; bx < g.cols; ++bx)
                        ASSERT_EQ(gnd[by * g.cols + bx], 16 * (period - 3))
                            << "period " << period << " phase " << phase << " angle " << a.ridge_deg
                            << " block " << bx << "," << by;
            }
    for (double phase : {0.0, 0.4}) {
        // A 45 degree ridge with orientation 30 samples along the diagonal and must give the same
        // 80 for period 8 as the axis-aligned ones.
        const Image gnd = period_map(testkit::ridge_image(w, h, 45, 8, phase), w, h, 30);
        for (int by = 0; by < g.rows; ++by)
            for (int bx = 0; bx < g.cols; ++bx) ASSERT_EQ(gnd[by * g.cols + bx], 80) << bx << "," << by;
    }
}

TEST(ExtractPeriod, FlatProfilesGiveNoRawPeriodAndBackgroundStaysZero) {
    // A uniform image has no crossings: every foreground block of the pass-2
    // region gets 36 and the final map 144; background blocks stay 0.
    const int w = 120, h = 120;
    const fpx::BlockGrid g(w, h);
    const Image img = testkit::uniform_image(w, h, 90);
    Image dir(g.size(), 10), gnd(g.size(), 0);
    // Block row 20 is background: bit 7 set on orientation 10, which leaves it at 0 in the period
    // map.
    for (int x = 0; x < g.cols; ++x) dir[20 * g.cols + x] = 0x80 | 10;
    CalImageGnd_New(img.data(), w, h, dir.data(), gnd.data(), nullptr);
    for (int by = 0; by < g.rows; ++by)
        for (int bx = 0; bx < g.cols; ++bx)
            EXPECT_EQ(gnd[by * g.cols + bx], by == 20 ? 0 : 144) << bx << "," << by;
}

TEST(ExtractPeriod, OutOfRangeOrientationByteStaysInsideTheTables) {
    // Orientation bits 120..127 do not occur in a map the library writes; a
    // corrupted map must still read valid table rows.
    const int w = 150, h = 166;
    const fpx::BlockGrid g(w, h);
    const Image img = testkit::ridge_image(w, h, 0, 8);
    Image dir(g.size(), 127), gnd(g.size(), 0);
    CalImageGnd_New(img.data(), w, h, dir.data(), gnd.data(), nullptr);
    Image enhanced = img;
    FilterEnhanceImg_New(enhanced.data(), w, h, dir.data(), nullptr);
    Image as7 = img;
    Image dir7(g.size(), 7);
    FilterEnhanceImg_New(as7.data(), w, h, dir7.data(), nullptr);
    EXPECT_EQ(enhanced, as7);  // 127 reads as 127 - 120 = 7
}

}  // namespace

namespace {

// A map of the given grid with the first `fg` blocks (row-major) foreground.
std::vector<uint8_t> strict_map(const fpx::BlockGrid& g, int fg) {
    // Starts all background and clears the first fg blocks in row-major order, never more than the
    // grid holds.
    std::vector<uint8_t> m(g.size(), 0x80);
    for (int i = 0; i < fg && i < g.size(); ++i) m[i] = 0;
    return m;
}

TEST(ExtractQuality, GradingOfTheWorkedCases) {
    struct Case {
        int width, height;
        double share;        // strict foreground before the vote, of all blocks
        int l;               // mean strength of that foreground
        bool voted_fg;       // any foreground left after the vote
        int want;
    };
    const Case cases[] = {
        {400, 500, 0.0, 0, false, 10},    // no foreground
        {400, 500, 0.10, 400, true, 2},   // pct 10
        {256, 360, 0.30, 250, true, 6},   // small image, pct 30, l 250
        {400, 500, 0.35, 500, true, 43},  // strong, pct above 33: o = (500 - 96) / 4
        {400, 500, 0.16, 100, true, 1},   // weak and small: v <= 11
        {400, 500, 0.5, 96 + 4 * 234, true, 100},
        {400, 500, 0.5, 96 + 4 * 233, true, 99},
        {400, 500, 0.5, 150, true, 10},   // large but weak
        {400, 500, 0.5, 400, false, 1},   // nothing survives the vote
    };
    for (const Case& c : cases) {
        const fpx::BlockGrid g(c.width, c.height);
        fpx::Foreground fg;
        // The count is the share of all blocks rounded to nearest, and total = count * l makes l
        // the mean strength exactly.
        fg.count = static_cast<int64_t>(c.share * g.size() + 0.5);
        fg.total = fg.count * c.l;
        // voted_fg decides whether the map given to quality has 100 leading foreground blocks or
        // none.
        const auto map = strict_map(g, c.voted_fg ? 100 : 0);
        EXPECT_EQ(fpx::quality(fg, map.data(), c.width, c.height, g), c.want)
            << c.width << "x" << c.height << " share " << c.share << " l " << c.l;
    }
}

TEST(ExtractQuality, OlderGradingFlagsOffCentrePrints) {
    const int w = 400, h = 500;
    const fpx::BlockGrid g(w, h);
    struct Case {
        int x0, x1, y0, y1;  // foreground block rectangle
        int want;
    };
    const Case cases[] = {
        {g.cols / 2, g.cols, 0, g.rows, 2},       // right
        {0, g.cols / 2, 0, g.rows, 3},            // left
        {0, g.cols, g.rows / 2, g.rows, 4},       // low
        {0, g.cols, 0, g.rows / 2, 5},            // high
        {g.cols / 4, 3 * g.cols / 4, g.rows / 4, 3 * g.rows / 4, 19},  // centred: 3 * ((276 - 96) / 4) / 7
    };
    for (const Case& c : cases) {
        // Each case marks one block rectangle foreground with mean strength 276. A rectangle on
        // one half gives its side code 2..5, and the centred one gets a score.
        std::vector<uint8_t> map(g.size(), 0x80);
        for (int y = c.y0; y < c.y1; ++y)
            for (int x = c.x0; x < c.x1; ++x) map[y * g.cols + x] = 0;
        fpx::Foreground fg;
        fg.count = static_cast<int64_t>(c.x1 - c.x0) * (c.y1 - c.y0);
        fg.total = fg.count * 276;
        EXPECT_EQ(fpx::quality_org(fg, map.data(), w, h, g), c.want) << c.x0 << "," << c.y0;
    }
    // A foreground under a fifth of the blocks scores 1 outright.
    fpx::Foreground few;
    // A sixth of the blocks, below a fifth, must give 1 even though the map marks every block
    // foreground.
    few.count = g.size() / 6;
    few.total = few.count * 276;
    const auto centred = strict_map(g, g.size());
    EXPECT_EQ(fpx::quality_org(few, centred.data(), w, h, g), 1);
}

TEST(ExtractSmooth, OlderCrossSmoothers) {
    // Centre 100 with neighbours 10, 20, 30, 40: (100 + 4 * 100) >> 3 and
    // (100 + 5 * 100) / 9; the outer ring is copied.
    const int w = 3, h = 3;
    // Row-major 3x3: centre 100, cross neighbours 10, 20, 30, 40 and corners 1..4. The two centre
    // results are 500 >> 3 = 62 and 600 / 9 = 66.
    const std::vector<uint8_t> src = {1, 10, 2, 20, 100, 30, 3, 40, 4};
    std::vector<uint8_t> a(9, 0), b(9, 0);
    EXPECT_EQ(SmoothStrenchImg_New(a.data(), src.data(), w, h), 0);
    EXPECT_EQ(SmoothStrenchImg_New_pv(b.data(), src.data(), w, h), 0);
    EXPECT_EQ(a[4], (10 + 20 + 30 + 40 + 400) >> 3);
    EXPECT_EQ(b[4], (10 + 20 + 30 + 40 + 500) / 9);
    for (int i : {0, 1, 2, 3, 5, 6, 7, 8}) {
        EXPECT_EQ(a[i], src[i]);
        EXPECT_EQ(b[i], src[i]);
    }
}

}  // namespace
