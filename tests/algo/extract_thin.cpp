// Thinning: deletion codes, simultaneous deletions and the stop rule.
#include <gtest/gtest.h>

#include <vector>

#include "fpalgo_engine.h"
#include "testkit.h"
#include "testkit_skeleton.h"

namespace {

using Art = std::vector<std::string>;

Art thin(const Art& in, int* result = nullptr) {
    const int w = int(in[0].size()) + 4, h = int(in.size()) + 4;
    testkit::Canvas c(w, h);
    c.draw(2, 2, in);
    const int r = ThinImg_New(c.data(), w, h, nullptr);
    if (result) *result = r;
    return c.art(2, 2, w - 4, h - 4);
}

TEST(Thin, KnownShapes) {
    const struct {
        const char* name;
        Art in, out;
    } cases[] = {
        {"isolated pixel", {"...", ".#.", "..."}, {"...", ".#.", "..."}},
        {"2x2 square vanishes", {"....", ".##.", ".##.", "...."}, {"....", "....", "....", "...."}},
        // Six pixels remain; the deletion codes take two from the left end
        // and none from the right.
        {"8x3 bar",
         {"..........", ".########.", ".########.", ".########.", ".........."},
         {"..........", "..........", "...######.", "..........", ".........."}},
        {"one-pixel line", {"........", ".######.", "........"}, {"........", ".######.", "........"}},
        {"diagonal line",
         {"......", ".#....", "..#...", "...#..", "....#.", "......"},
         {"......", ".#....", "..#...", "...#..", "....#.", "......"}},
    };
    for (const auto& c : cases) EXPECT_EQ(thin(c.in), c.out) << c.name;
}

TEST(Thin, StopsAfterAPassWithoutDeletions) {
    int r = -1;
    thin({"........", ".######.", "........"}, &r);
    EXPECT_EQ(r, 1);
    // A wide blob needs more passes but still ends as lines.
    Art blob(20, std::string(20, '#'));
    thin(blob, &r);
    EXPECT_TRUE(r == 0 || r == 1);
    uint8_t tiny[4] = {0, 0, 0, 0};
    EXPECT_EQ(ThinImg_New(tiny, 2, 2, nullptr), 2);  // too small: nothing done
}

// The thinning rule written plainly: each sub-iteration decides on a copy of
// the image as it began, by the list of deletion codes (the second reads the
// code turned by half a turn); a row is examined only while it lost pixels in
// the same sub-iteration of the previous pass; at most six passes.
int reference_thin(std::vector<uint8_t>& img, int w, int h) {
    const int del[] = {1,   3,   7,   15,  28,  30,  31,  39,  47,  60,  62,  64,
                       96,  112, 120, 124, 129, 131, 135, 143, 156, 158, 167, 188,
                       192, 193, 195, 199, 224, 225, 227, 240, 241, 248};
    bool table[256] = {false};
    for (int c : del) table[c] = true;
    std::vector<bool> examine[2] = {std::vector<bool>(h, true), std::vector<bool>(h, true)};
    int pass = 0;
    bool changed = true;
    while (changed && pass < 6) {
        changed = false;
        for (int sub = 0; sub < 2; ++sub) {
            const std::vector<uint8_t> before = img;
            auto white = [&](int x, int y) { return before[y * w + x] != 0 ? 1u : 0u; };
            for (int y = 1; y <= h - 2; ++y) {
                if (!examine[sub][y]) continue;
                bool lost = false;
                for (int x = 1; x <= w - 2; ++x) {
                    if (white(x, y)) continue;
                    unsigned code = white(x, y - 1) | white(x + 1, y - 1) << 1 | white(x + 1, y) << 2 |
                                    white(x + 1, y + 1) << 3 | white(x, y + 1) << 4 |
                                    white(x - 1, y + 1) << 5 | white(x - 1, y) << 6 |
                                    white(x - 1, y - 1) << 7;
                    if (sub == 1) code = ((code >> 4) | (code << 4)) & 0xFF;
                    if (table[code]) {
                        img[y * w + x] = 255;
                        lost = true;
                    }
                }
                examine[sub][y] = lost;
                changed = changed || lost;
            }
        }
        ++pass;
    }
    return pass < 6 ? 1 : 0;
}

TEST(Thin, MatchesThePlainRuleOnRandomPictures) {
    struct Case { int w, h, black_percent, blob; uint32_t seed; } cases[] = {
        {3, 3, 100, 1, 1},   {5, 40, 60, 1, 2},   {64, 48, 50, 1, 3},  {97, 61, 70, 2, 4},
        {200, 150, 60, 4, 5}, {150, 120, 80, 8, 6}, {41, 199, 40, 3, 7}, {120, 90, 100, 1, 8},
    };
    for (const Case& c : cases) {
        // Black squares of side `blob` on a random grid, so that ridges of
        // several widths and solid areas needing many passes appear.
        const std::vector<uint8_t> noise = testkit::random_bytes(static_cast<size_t>(c.w) * c.h, c.seed);
        std::vector<uint8_t> img(noise.size(), 255);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const int cell = (y / c.blob) * c.w + x / c.blob;
                if (noise[cell] % 100 < c.black_percent) img[y * c.w + x] = 0;
            }
        std::vector<uint8_t> expected = img;
        const int want = reference_thin(expected, c.w, c.h);
        EXPECT_EQ(ThinImg_New(img.data(), c.w, c.h, nullptr), want) << c.w << "x" << c.h;
        EXPECT_EQ(img, expected) << c.w << "x" << c.h << " blob " << c.blob;
    }
}

}  // namespace
