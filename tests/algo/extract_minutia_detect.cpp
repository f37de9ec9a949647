// Minutia detection on hand-drawn skeletons, and the tracing tools it shares
// with post-processing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "fpalgo_engine.h"
#include "testkit.h"
#include "testkit_skeleton.h"

namespace {

using testkit::Canvas;

constexpr double kPi = 3.14159265358979323846;

struct Found {
    int x, y, type, dir;
    bool operator==(const Found& o) const {
        return x == o.x && y == o.y && type == o.type && dir == o.dir;
    }
};
std::ostream& operator<<(std::ostream& os, const Found& f) {
    return os << "{" << f.x << "," << f.y << " t" << f.type << " d" << f.dir << "}";
}

std::vector<Found> detect(Canvas& c, std::vector<uint8_t> dirMap = {}) {
    if (dirMap.empty()) dirMap = testkit::foreground_map(c.width, c.height);
    TzdList list;
    std::memset(&list, 0, sizeof list);
    const int n = ExtraTzd_New(c.data(), nullptr, c.width, c.height, dirMap.data(), &list, nullptr);
    EXPECT_EQ(n, int(list.count));
    std::vector<Found> out;
    for (uint32_t i = 0; i < list.count; ++i)
        out.push_back({list.points[i].x, list.points[i].y, list.points[i].type,
                       list.points[i].dir240});
    return out;
}

TEST(MinutiaTools, VectorDirection) {
    const struct {
        int dx, dy, dir;
    } cases[] = {{1, 0, 0},  {0, 1, 60},  {-1, 0, 120}, {0, -1, 180}, {1, 1, 30},
                 {0, 0, 180}, {200, 0, 0}, {1, -1, 210}, {-1, 1, 90},  {-3, -3, 150},
                 {300, 299, 30}, {-500, 1, 120}};
    for (const auto& c : cases)
        EXPECT_EQ(GetDirFromXY_New(c.dy, c.dx, 0, 0, nullptr), c.dir) << c.dx << "," << c.dy;
    // 256 steps: the same turn.
    EXPECT_EQ(GetDirFromXYDiff_New_0(nullptr, 1, 0), 0);
    EXPECT_EQ(GetDirFromXYDiff_New_0(nullptr, 0, 1), 64);
    EXPECT_EQ(GetDirFromXYDiff_New_0(nullptr, -1, 0), 128);
    EXPECT_EQ(GetDirFromXYDiff_New_0(nullptr, 0, -1), 192);
    EXPECT_EQ(GetDirFromXYDiff_New_0(nullptr, 5, -1), 256 - 8);
}

TEST(MinutiaTools, DigitalLine) {
    int rows[20], cols[20], n = 0;
    FindConnectPoint_New(0, 0, 5, 10, rows, cols, &n);
    ASSERT_EQ(n, 10);
    const int down[] = {0, 0, 1, 1, 2, 2, 3, 3, 4, 4};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(cols[i], i);
        EXPECT_EQ(rows[i], down[i]) << i;
    }
    n = 0;
    FindConnectPoint_New(0, 0, -5, 10, rows, cols, &n);
    ASSERT_EQ(n, 10);
    const int up[] = {0, -1, -1, -2, -2, -3, -3, -4, -4, -5};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(rows[i], up[i]) << i;
    n = 0;
    FindConnectPoint_New(3, 3, 3, 3, rows, cols, &n);
    EXPECT_EQ(n, 0);
    // A steep line runs along y.
    n = 0;
    FindConnectPoint_New(0, 0, 7, -2, rows, cols, &n);
    ASSERT_EQ(n, 7);
    EXPECT_EQ(rows[6], 6);
    EXPECT_EQ(cols[6], -2);
}

TEST(MinutiaTools, SquareRootAndAngleTables) {
    const struct {
        int v, r;
    } cases[] = {{-1, -1}, {0, 0}, {1, 1}, {3, 1}, {4, 2}, {255, 15}, {256, 16},
                 {1023, 31}, {1024, 32}, {65535, 255}, {65536, 255}, {1 << 30, 255}};
    for (const auto& c : cases) EXPECT_EQ(CalSqrt_New(c.v, nullptr), c.r) << c.v;
    // The literal angle tables are round(atan2) of their index.
    for (int g = 0; g < 128; g += 3)
        for (int f = 0; f < 128; f += 5) {
            if (f == 0 && g == 0) continue;
            const double a = std::atan2(g, f);
            EXPECT_EQ(GetDirFromXY_New(g, f, 0, 0, nullptr), int(std::floor(a * 240 / (2 * kPi) + 0.5)) % 240);
            EXPECT_EQ(GetDirFromXYDiff_New_0(nullptr, f, g), int(std::floor(a * 256 / (2 * kPi) + 0.5)) % 256);
        }
}

TEST(MinutiaTools, ClearPath) {
    Canvas c(40, 20);
    EXPECT_EQ(ProcessConnectPoint_New(c.data(), c.width, 5, 10, 25, 10), 1);
    c.at(15, 10) = 0;  // in the middle part of the segment
    EXPECT_EQ(ProcessConnectPoint_New(c.data(), c.width, 5, 10, 25, 10), 0);
    Canvas d(40, 20);
    d.at(7, 10) = 0;  // among the first fifth: not looked at
    EXPECT_EQ(ProcessConnectPoint_New(d.data(), d.width, 5, 10, 25, 10), 1);
}

TEST(MinutiaDetect, EndingsOfStraightRidges) {
    Canvas c(60, 60);
    c.line(10, 20, 40, 20);  // horizontal
    c.line(50, 10, 50, 45);  // vertical
    const auto before = c.px;
    const std::vector<Found> expect = {{50, 10, 1, 60}, {10, 20, 1, 0}, {40, 20, 1, 120},
                                       {50, 45, 1, 180}};
    EXPECT_EQ(detect(c), expect);
    EXPECT_EQ(c.px, before);  // traces restore the skeleton
}

TEST(MinutiaDetect, ShortFragments) {
    Canvas c(60, 60);
    c.line(10, 10, 13, 10);  // 4 pixels: too short at both ends
    c.line(10, 30, 14, 30);  // 5 pixels: both ends point at the far end
    c.line(30, 40, 33, 43);  // 4 pixels diagonal
    const std::vector<Found> expect = {{10, 30, 1, 0}, {14, 30, 1, 120}};
    EXPECT_EQ(detect(c), expect);
}

TEST(MinutiaDetect, BifurcationTakesItsFirstTracedBranch) {
    Canvas c(60, 60);
    // Fork at (30, 30): west, north-east and south-east branches of 12
    // pixels; the first in the order N, E, S, W, NE, ... is the west one.
    c.line(18, 30, 30, 30);
    c.line(30, 30, 42, 18);
    c.line(30, 30, 42, 42);
    const auto before = c.px;
    const auto found = detect(c);
    bool fork = false;
    for (const auto& f : found)
        if (f.x == 30 && f.y == 30) {
            fork = true;
            EXPECT_EQ(f, (Found{30, 30, 2, 120}));
        }
    EXPECT_TRUE(fork);
    EXPECT_EQ(c.px, before);
}

TEST(MinutiaDetect, SpurStubsMakeARidgeEnding) {
    Canvas c(60, 60);
    c.draw(10, 28, {
        "......................",
        ".....................#",
        "####################.#",  // the fork pixel is the last of this ridge
        "......................",
    });
    // Two one-pixel stubs at (31, 29) and (31, 31), long ridge to the west.
    c.at(31, 29) = 0;
    c.at(31, 31) = 0;
    c.at(30, 30) = 0;
    c.at(31, 30) = 255;
    const auto found = detect(c);
    const std::vector<Found> expect = {{10, 30, 1, 0}, {30, 30, 1, 120}};
    EXPECT_EQ(found, expect);
    EXPECT_EQ(c.at(31, 29), 255);
    EXPECT_EQ(c.at(31, 31), 255);
    EXPECT_EQ(c.at(30, 30), 0);
}

TEST(MinutiaDetect, SpurOnABranchIsRemovedByTheSpurTest) {
    Canvas c(70, 60);
    // Fork at (30, 30) with long west, north-east and south-east branches;
    // the west branch carries a 2-pixel spur at (24, 30) going north.
    c.line(12, 30, 30, 30);
    c.line(30, 30, 45, 15);
    c.line(30, 30, 45, 45);
    c.at(24, 29) = 0;
    c.at(24, 28) = 0;
    const auto found = detect(c);
    bool fork = false;
    for (const auto& f : found) {
        EXPECT_FALSE(f.x == 24 && f.y == 28) << "the spur tip is no ending";
        if (f.x == 30 && f.y == 30) {
            fork = true;
            EXPECT_EQ(f.type, 2);
        }
    }
    EXPECT_TRUE(fork);
    // The spur is cut off the ridge; its tip, never stepped from, stays as
    // an isolated dot, which has no crossing number to count.
    EXPECT_EQ(c.at(24, 29), 255);
    EXPECT_EQ(c.at(24, 30), 0);
}

TEST(MinutiaDetect, BorderBlocksAndBackgroundNeighboursGiveNothing) {
    Canvas c(60, 60);
    c.line(2, 10, 20, 10);    // left end in block column 0
    c.line(30, 30, 50, 30);   // right end next to a background block
    auto dirMap = testkit::foreground_map(c.width, c.height);
    const int W = c.width / 3 - 1;
    dirMap[9 * W + 17] = 0x80;  // block (17, 9) covers x 52..54, y 28..30
    const std::vector<Found> expect = {{20, 10, 1, 120}, {30, 30, 1, 0}};
    EXPECT_EQ(detect(c, dirMap), expect);
}

TEST(MinutiaDetect, StopsAtTwoHundredFiftyMinutiae) {
    Canvas c(200, 200);
    for (int y = 6; y < 194; y += 3)
        for (int x = 6; x + 5 < 194; x += 9) c.line(x, y, x + 5, y);
    const auto found = detect(c);
    ASSERT_EQ(found.size(), 250u);
    // In scan order: the first block row holds the first fragments.
    EXPECT_EQ(found[0], (Found{6, 6, 1, 0}));
}

TEST(MinutiaTools, BranchTracesGiveBackEveryPixelTheyHid) {
    // A T: the first branch leaves the fork northwards, which hides the
    // fork's west and east neighbours while it starts.  Even when it stops
    // after one step they come back, and restoring the listed pixels gives
    // the skeleton back.  (A one-step branch erases only the fork, so with
    // maxLength 1 every branch leaves northwards.)
    Canvas c(40, 40);
    c.line(20, 8, 20, 20);
    c.line(8, 20, 32, 20);
    const auto before = c.px;
    const struct {
        int maxLength;
        int dirs[3];
    } cases[] = {{1, {180, 180, 180}}, {2, {180, 0, 120}}, {10, {180, 0, 120}}};
    for (const auto& t : cases) {
        uint8_t dirs[3], lengths[3];
        int rows[64], cols[64], n = 0;
        ProcessForkDir_New(dirs, c.data(), c.width, c.height, 20, 20, 1, t.maxLength, lengths, rows,
                           cols, &n);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(dirs[k], t.dirs[k]) << t.maxLength << " branch " << k;
        for (int i = 0; i < n; ++i) c.at(cols[i], rows[i]) = 0;
        EXPECT_EQ(c.px, before) << t.maxLength;
    }
}

TEST(MinutiaDetect, ArbitrarySkeletonsStayInsideTheImage) {
    // Random black/white images (no white frame, many branch points): the
    // detector and the tracers must neither read nor write outside.
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        const int w = 40 + int(seed) * 7, h = 45 + int(seed) * 5;
        auto bytes = testkit::random_bytes(size_t(w) * h, seed);
        for (auto& b : bytes) b = (b & 3) == 0 ? 0 : 255;
        Canvas c(w, h);
        c.px = bytes;
        ThinImg_New(c.data(), w, h, nullptr);
        for (int x = 0; x < w; ++x) c.at(x, 0) = c.at(x, h - 1) = 0;  // black frame
        for (int y = 0; y < h; ++y) c.at(0, y) = c.at(w - 1, y) = 0;
        const auto found = detect(c);
        for (const auto& f : found) {
            EXPECT_TRUE(f.type == 1 || f.type == 2);
            EXPECT_LT(f.dir, 240);
        }
    }
}

TEST(MinutiaDetect, LastCheckForkTurnsABridgedForkIntoTheEndingBeyondIt) {
    // A T at (30, 30): a ridge from x 10 to 50 and a branch going north to
    // row `top`. The north branch is traced first (10 steps, to (30, 20)),
    // then east and west. The binary image holds the same ridges except at
    // the gaps.
    struct Gap {
        int x, y;
    };
    const struct Case {
        const char* name;
        int top;
        std::vector<Gap> gaps;
        int x, y;
        int result, newX, newY;
    } cases[] = {
        {"north branch crosses a valley", 10, {{30, 27}, {30, 28}}, 30, 30, 180, 30, 20},
        {"no branch crosses one", 10, {}, 30, 30, -1, 30, 30},
        {"two branches cross one", 10, {{30, 27}, {25, 30}}, 30, 30, -1, 30, 30},
        {"ridge beyond the branch too short", 18, {{30, 27}}, 30, 30, -2, 30, 30},
        {"point off the skeleton", 10, {{30, 27}}, 30, 35, -1, 30, 35},
    };
    for (const Case& c : cases) {
        Canvas skeleton(60, 60);
        skeleton.line(10, 30, 50, 30);
        skeleton.line(30, c.top, 30, 30);
        Canvas image = skeleton;
        for (const Gap& g : c.gaps) image.at(g.x, g.y) = 255;
        const auto before = skeleton.px;
        int x = c.x, y = c.y;
        EXPECT_EQ(LastCheckFork_New(image.data(), skeleton.data(), 60, 60, &y, &x, nullptr), c.result) << c.name;
        EXPECT_EQ(x, c.newX) << c.name;
        EXPECT_EQ(y, c.newY) << c.name;
        if (c.result < 0) {
            EXPECT_EQ(skeleton.px, before) << c.name;
            continue;
        }
        // The branch is erased from the fork up to its end, which is now an
        // ending; the fork pixel stays on the ridge it lies on.
        Canvas want(60, 60);
        want.line(10, 30, 50, 30);
        want.line(30, c.top, 30, 20);
        EXPECT_EQ(skeleton.art(0, 0, 60, 60), want.art(0, 0, 60, 60)) << c.name;
        uint8_t code;
        EXPECT_EQ(JudgeTzdType_New(20, 30, &code, skeleton.data(), 60, nullptr), 1) << c.name;
    }
}

}  // namespace
