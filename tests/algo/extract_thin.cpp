// Thinning: deletion codes, simultaneous deletions and the stop rule.
#include <gtest/gtest.h>

#include "fpalgo_engine.h"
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

}  // namespace
