// Binarisation by a period-sized local mean, and the filling of small holes.
#include <gtest/gtest.h>

#include <queue>
#include <vector>

#include "fpalgo_engine.h"
#include "testkit.h"
#include "testkit_skeleton.h"

namespace {

// The decision of one pixel from the exact clipped window.
uint8_t reference_pixel(const std::vector<uint8_t>& img, int w, int h, int x, int y, int g) {
    if (g == 0) return 255;
    const int r = g <= 71 ? 3 : (g <= 119 ? 5 : 7);
    uint32_t n = 0, s = 0;
    for (int yy = y - r; yy <= y + r; ++yy)
        for (int xx = x - r; xx <= x + r; ++xx)
            if (xx >= 0 && yy >= 0 && xx < w && yy < h) {
                ++n;
                s += img[yy * w + xx];
            }
    return uint32_t(img[y * w + x]) * n >= s ? 255 : 0;
}

TEST(Binarize, MatchesTheClippedWindowMeanEverywhere) {
    // 256 x 360: blocks cover x 1..252, y 1..357; the rest must be white.
    const int w = 256, h = 360, W = 84, H = 119;
    const auto img = testkit::random_bytes(size_t(w) * h, 3);
    std::vector<uint8_t> gnd(W * H);
    const uint8_t values[] = {0, 16, 71, 72, 119, 120, 144};
    for (size_t i = 0; i < gnd.size(); ++i) gnd[i] = values[(i * 7 + i / W) % 7];
    auto out = img;
    BinImg_New(out.data(), w, h, gnd.data());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool inBlocks = x >= 1 && y >= 1 && x <= 252 && y <= 357;
            const int g = inBlocks ? gnd[((y - 1) / 3) * W + (x - 1) / 3] : 0;
            ASSERT_EQ(out[y * w + x], reference_pixel(img, w, h, x, y, g)) << x << "," << y;
        }
}

TEST(Binarize, WindowSizeFollowsThePeriod) {
    // Centre 100 inside a 7x7 patch of 100, a ring of 200 out to 11x11 and 0
    // beyond: white with the 7 window, black with 11, white again with 15.
    const int w = 60, h = 60, cx = 31, cy = 31, W = w / 3 - 1, H = h / 3 - 1;
    std::vector<uint8_t> img(w * h, 0);
    for (int y = cy - 5; y <= cy + 5; ++y)
        for (int x = cx - 5; x <= cx + 5; ++x)
            img[y * w + x] = (std::abs(x - cx) <= 3 && std::abs(y - cy) <= 3) ? 100 : 200;
    const struct {
        uint8_t g;
        uint8_t expect;
    } cases[] = {{16, 255}, {71, 255}, {72, 0}, {119, 0}, {120, 255}, {144, 255}};
    for (const auto& c : cases) {
        std::vector<uint8_t> gnd(W * H, c.g);
        auto out = img;
        BinImg_New(out.data(), w, h, gnd.data());
        EXPECT_EQ(out[cy * w + cx], c.expect) << "period value " << int(c.g);
    }
}

TEST(Binarize, UniformImageIsWhite) {
    const int w = 30, h = 30;
    std::vector<uint8_t> img(w * h, 77), gnd(9 * 9, 100);
    BinImg_New(img.data(), w, h, gnd.data());
    for (uint8_t v : img) ASSERT_EQ(v, 255);
}

// A black image with white holes of known sizes.
TEST(FilterBinImg, FillsWhiteRegionsOfFewerThanThirtyPixels) {
    testkit::Canvas c(40, 30, 0);
    auto white = [&](int x0, int y0, int w, int h, uint8_t v = 255) {
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) c.at(x, y) = v;
    };
    white(2, 2, 29, 1);      // 29 pixels: filled
    white(2, 5, 30, 1);      // 30 pixels: kept
    white(2, 8, 5, 6);       // 30 pixels as a block: kept
    white(0, 27, 3, 3);      // 9 pixels in the image corner: filled
    white(10, 10, 20, 12);   // large: kept
    white(34, 2, 2, 2, 2);   // marker-valued input counts as white: filled
    white(34, 6, 2, 2, 1);
    FilterBinImg_New(c.data(), c.width, c.height);
    EXPECT_EQ(c.at(10, 2), 0);
    EXPECT_EQ(c.at(10, 5), 255);
    EXPECT_EQ(c.at(4, 10), 255);
    EXPECT_EQ(c.at(1, 28), 0);
    EXPECT_EQ(c.at(15, 15), 255);
    EXPECT_EQ(c.at(34, 2), 0);
    EXPECT_EQ(c.at(35, 7), 0);
    for (uint8_t v : c.px) ASSERT_TRUE(v == 0 || v == 255);
}

TEST(FilterBinImg, DiagonalNeighboursDoNotJoinRegions) {
    // Two 20-pixel strips touching only at a corner are two regions.
    testkit::Canvas c(50, 10, 0);
    for (int x = 2; x < 22; ++x) c.at(x, 3) = 255;
    for (int x = 22; x < 42; ++x) c.at(x, 4) = 255;
    FilterBinImg_New(c.data(), c.width, c.height);
    EXPECT_EQ(c.at(5, 3), 0);
    EXPECT_EQ(c.at(30, 4), 0);
}

// Region sizes by a plain flood fill: the expected result is black where the
// input is black or its 4-connected white region has at most 29 pixels.
std::vector<uint8_t> reference_filled(const std::vector<uint8_t>& img, int w, int h) {
    std::vector<int> region(img.size(), -1);
    std::vector<int> sizes;
    for (int start = 0; start < w * h; ++start) {
        if (img[start] == 0 || region[start] >= 0) continue;
        const int id = static_cast<int>(sizes.size());
        int n = 0;
        std::queue<int> q;
        q.push(start);
        region[start] = id;
        while (!q.empty()) {
            const int i = q.front();
            q.pop();
            ++n;
            const int x = i % w, y = i / w;
            const int nb[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (const auto& p : nb) {
                if (p[0] < 0 || p[1] < 0 || p[0] >= w || p[1] >= h) continue;
                const int j = p[1] * w + p[0];
                if (img[j] != 0 && region[j] < 0) {
                    region[j] = id;
                    q.push(j);
                }
            }
        }
        sizes.push_back(n);
    }
    std::vector<uint8_t> out(img.size());
    for (size_t i = 0; i < img.size(); ++i)
        out[i] = img[i] == 0 || sizes[region[i]] <= 29 ? 0 : 255;
    return out;
}

// Random black-and-white pictures at several densities, white of any
// non-zero value, shapes from one pixel wide to wider than tall: regions of
// every size, runs that touch several runs above, runs joined only from below.
TEST(FilterBinImg, MatchesAFloodFillOnRandomPictures) {
    struct Case { int w, h, black_percent; uint32_t seed; } cases[] = {
        {1, 1, 0, 1},   {1, 40, 30, 2},  {40, 1, 30, 3},   {64, 48, 35, 4},  {97, 61, 45, 5},
        {200, 150, 55, 6}, {300, 30, 65, 7}, {33, 250, 50, 8}, {128, 128, 0, 9}, {128, 128, 100, 10},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> noise = testkit::random_bytes(static_cast<size_t>(c.w) * c.h, c.seed);
        std::vector<uint8_t> img(noise.size());
        for (size_t i = 0; i < img.size(); ++i)
            img[i] = noise[i] % 100 < c.black_percent ? 0 : static_cast<uint8_t>(1 + noise[i] % 255);
        const std::vector<uint8_t> expected = reference_filled(img, c.w, c.h);
        FilterBinImg_New(img.data(), c.w, c.h);
        EXPECT_EQ(img, expected) << c.w << "x" << c.h << " at " << c.black_percent << "% black";
    }
}

}  // namespace
