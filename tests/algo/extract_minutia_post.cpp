// Minutia post-processing: broken-ridge repair, the removal rules of the
// correction stage, direction re-measurement and the keep-38 choice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "extract/skeleton.h"
#include "fpalgo_engine.h"
#include "testkit_skeleton.h"

namespace {

using testkit::Canvas;

struct Kept {
    int x, y, type, dir256;
    bool operator==(const Kept& o) const {
        return x == o.x && y == o.y && type == o.type && dir256 == o.dir256;
    }
};
std::ostream& operator<<(std::ostream& os, const Kept& k) {
    return os << "{" << k.x << "," << k.y << " t" << k.type << " d" << k.dir256 << "}";
}

// A skeleton, its block map and a working list built by hand.
struct Scene {
    Canvas canvas;
    std::vector<uint8_t> dirMap;
    TzdList list;

    Scene(int w, int h) : canvas(w, h), dirMap(testkit::foreground_map(w, h)) {
        std::memset(&list, 0, sizeof list);
    }
    void add(int x, int y, int type, int dir240 = 0) {
        TzdPoint& p = list.points[list.count++];
        p.x = int16_t(x);
        p.y = int16_t(y);
        p.type = uint8_t(type);
        p.dir240 = uint8_t(dir240);
    }
    // An ending at (x, y) whose ridge runs to (ex, ey).
    void ending(int x, int y, int ex, int ey) {
        canvas.line(x, y, ex, ey);
        add(x, y, 1);
    }
    void background_block(int bx, int by) { dirMap[by * (canvas.width / 3 - 1) + bx] |= 0x80; }
    std::vector<Kept> correct() {
        TzdList9F00 out;
        std::memset(&out, 0, sizeof out);
        CorrectTzd_New(canvas.data(), canvas.width, canvas.height, dirMap.data(), &list, &out,
                       nullptr);
        std::vector<Kept> kept;
        for (int i = 0; i < out.count; ++i)
            kept.push_back({out.points[i].x, out.points[i].y, out.points[i].type,
                            out.points[i].dir256});
        return kept;
    }
};

TEST(FilterTzd, JoinsFacingEndingsAcrossShortGaps) {
    const struct {
        const char* name;
        int bx, dirA, dirB;  // second ending at (bx, 20); first at (20, 20)
        bool blocked;        // a ridge pixel in the gap
        bool joined;
    } cases[] = {
        {"10-pixel gap", 30, 120, 0, false, true},
        {"gap crossed by a ridge", 30, 120, 0, true, false},
        {"adjacent endings", 21, 120, 0, false, true},
        {"same direction", 30, 120, 120, false, false},
        {"ridges pointing at each other", 30, 0, 120, false, false},
        {"gap longer than 15", 36, 120, 0, false, false},
    };
    for (const auto& c : cases) {
        Scene s(60, 40);
        s.canvas.line(10, 20, 20, 20);
        s.canvas.line(c.bx, 20, c.bx + 10, 20);
        if (c.blocked) s.canvas.line(25, 15, 25, 25);
        s.add(20, 20, 1, c.dirA);
        s.add(c.bx, 20, 1, c.dirB);
        const auto before = s.canvas.px;
        EXPECT_EQ(FilterTzd_New(s.canvas.data(), s.canvas.width, &s.list, nullptr), 2) << c.name;
        EXPECT_EQ(s.list.points[0].dir240 == 255 && s.list.points[1].dir240 == 255, c.joined)
            << c.name;
        if (c.joined) {
            for (int x = 21; x < c.bx; ++x) EXPECT_EQ(s.canvas.at(x, 20), 0) << c.name << " x " << x;
        } else {
            EXPECT_EQ(s.canvas.px, before) << c.name;
        }
    }
}

TEST(FilterTzd, BifurcationsAreNotJoined) {
    Scene s(60, 40);
    s.add(20, 20, 2, 120);
    s.add(30, 20, 1, 0);
    FilterTzd_New(s.canvas.data(), s.canvas.width, &s.list, nullptr);
    EXPECT_NE(s.list.points[0].dir240, 255);
    EXPECT_NE(s.list.points[1].dir240, 255);
}

TEST(CorrectTzd, BorderAndBackgroundLimits) {
    const int w = 80, h = 80;
    const struct {
        const char* name;
        int x, y, ex, ey;
        int bgx, bgy;  // a background block, or -1
        bool kept;
    } cases[] = {
        {"x = 7", 7, 30, 40, 30, -1, -1, false},
        {"x = 8", 8, 30, 40, 30, -1, -1, true},
        {"x = width - 9", w - 9, 30, 30, 30, -1, -1, true},
        {"x = width - 8", w - 8, 30, 30, 30, -1, -1, false},
        {"y = height - 8", 40, h - 8, 40, 30, -1, -1, false},
        {"y = height - 9", 40, h - 9, 40, 30, -1, -1, true},
        {"background 7 pixels away", 40, 40, 70, 40, 10, 13, false},
        {"background 9 pixels away", 40, 40, 70, 40, 9, 13, true},
        {"background below right", 40, 40, 70, 40, 15, 15, false},
    };
    for (const auto& c : cases) {
        Scene s(w, h);
        s.ending(c.x, c.y, c.ex, c.ey);
        if (c.bgx >= 0) s.background_block(c.bgx, c.bgy);
        EXPECT_EQ(s.correct().size(), c.kept ? 1u : 0u) << c.name;
    }
}

TEST(CorrectTzd, RemeasuresEndingDirections) {
    Scene s(80, 80);
    s.ending(20, 20, 60, 20);  // ridge to the right: 0
    s.ending(30, 70, 30, 30);  // ridge upwards: 192
    s.ending(60, 40, 40, 60);  // ridge down-left: 96
    s.ending(60, 60, 70, 60);  // ridge of 11 pixels: too short, deleted
    const std::vector<Kept> expect = {{20, 20, 1, 0}, {30, 70, 1, 192}, {60, 40, 1, 96}};
    EXPECT_EQ(s.correct(), expect);
}

TEST(CorrectTzd, BifurcationTakesTheMeanOfItsClosestBranches) {
    Scene s(80, 80);
    s.canvas.line(15, 40, 40, 40);
    s.canvas.line(40, 40, 62, 18);
    s.canvas.line(40, 40, 62, 62);
    s.add(40, 40, 2, 120);
    const std::vector<Kept> expect = {{40, 40, 2, 0}};
    EXPECT_EQ(s.correct(), expect);
}

TEST(CorrectTzd, ForkMeans) {
    const struct {
        int d0, d1, d2, steps, minLargest, mean;
    } cases[] = {
        {0, 80, 160, 240, 60, 120},  // all differences 80: the pair (d1, d2)
        {0, 10, 130, 240, 60, 5},    // (d0, d1) is closest
        {0, 20, 40, 240, 60, -1},    // everything within 60
        {50, 50, 170, 240, 60, -1},  // two branches coincide
        {230, 110, 10, 240, 60, 0},  // (230, 10) across zero
        {210, 30, 120, 256, 64, 248},  // (210, 30) across zero
        {0, 30, 60, 256, 64, -1},
        {250, 10, 128, 256, 64, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(skel::fork_mean(c.d0, c.d1, c.d2, c.steps, c.minLargest), c.mean)
            << c.d0 << "," << c.d1 << "," << c.d2 << " of " << c.steps;
}

TEST(CorrectTzd, DenseClustersLoseTheirCentre) {
    for (bool fifth : {true, false}) {
        Scene s(120, 120);
        s.ending(50, 50, 74, 50);  // the centre
        s.ending(50, 31, 74, 31);
        s.ending(50, 69, 74, 69);
        s.ending(32, 44, 56, 44);
        s.ending(32, 56, 56, 56);
        if (fifth) s.ending(68, 44, 92, 44);
        const auto kept = s.correct();
        const bool centre =
            std::any_of(kept.begin(), kept.end(), [](const Kept& k) { return k.x == 50 && k.y == 50; });
        EXPECT_EQ(centre, !fifth);
        EXPECT_EQ(kept.size(), 5u);  // six less the centre, or five kept
    }
}

TEST(CorrectTzd, CloseOppositeEndingsAreDropped) {
    // Endings 4 pixels apart: directions 120 and 0 differ by 120 (dropped);
    // 120 and 19 differ by 101 (kept).
    Scene a(80, 80);
    a.ending(40, 40, 15, 40);
    a.ending(44, 40, 70, 40);
    EXPECT_TRUE(a.correct().empty());

    Scene b(80, 80);
    b.ending(40, 40, 15, 40);
    b.ending(44, 40, 74, 57);
    ASSERT_EQ(CorrectLineDir_New(b.canvas.data(), 80, 80, 40, 44, nullptr), 19);
    EXPECT_EQ(b.correct().size(), 2u);
}

TEST(CorrectTzd, EdgeFencesOfThreeParallelEndings) {
    for (bool edge : {true, false}) {
        Scene s(90, 90);
        s.ending(30, 40, 60, 40);
        s.ending(30, 50, 60, 50);
        s.ending(30, 60, 60, 60);
        // Background at block columns 0..6 (x <= 21): 9 pixels from the
        // endings, close enough for the fence rule only.
        if (edge)
            for (int by = 0; by < 29; ++by)
                for (int bx = 0; bx <= 6; ++bx) s.background_block(bx, by);
        EXPECT_EQ(s.correct().size(), edge ? 0u : 3u);
    }
}

TEST(CorrectTzd, KeepsTheThirtyEightNearestTheCentreInListOrder) {
    // A 7 x 6 grid of endings, each with a 21-pixel ridge to the right, far
    // enough apart for no removal rule, less two in the middle: 40 minutiae.
    // The four corners are equally far from the centre and only two of them
    // make the cut: the sort's partition order decides which.
    Scene s(200, 160);
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 7; ++c)
            if (!(c == 3 && (r == 2 || r == 3)))
                s.ending(12 + 25 * c, 20 + 22 * r, 32 + 25 * c, 20 + 22 * r);
    const TzdList input = s.list;
    const auto kept = s.correct();
    ASSERT_EQ(kept.size(), 38u);

    const int n = int(input.count), cx = (12 + 162) >> 1, cy = (20 + 130) >> 1;
    std::vector<uint32_t> keys(n), idx(n);
    for (int i = 0; i < n; ++i) {
        const int dx = cx - input.points[i].x, dy = cy - input.points[i].y;
        keys[i] = uint32_t(dx * dx + dy * dy);
        idx[i] = uint32_t(i);
    }
    SortTzd_New(n, keys.data(), idx.data());
    std::vector<uint32_t> chosen(idx.begin(), idx.begin() + 38);
    std::sort(chosen.begin(), chosen.end());
    for (int i = 0; i < 38; ++i) {
        const TzdPoint& p = input.points[chosen[i]];
        EXPECT_EQ(kept[i], (Kept{p.x, p.y, 1, 0})) << i;
    }
    int corners = 0;
    for (const auto& k : kept) corners += (k.x == 12 || k.x == 162) && (k.y == 20 || k.y == 130);
    EXPECT_EQ(corners, 2);
}

TEST(SortTzd, PartitionOrderOfEqualKeys) {
    uint32_t keys[] = {5, 3, 5, 1, 5, 3};
    uint32_t idx[] = {0, 1, 2, 3, 4, 5};
    EXPECT_EQ(SortTzd_New(6, keys, idx), 1);
    const uint32_t sortedKeys[] = {1, 3, 3, 5, 5, 5};
    const uint32_t order[] = {3, 1, 5, 2, 4, 0};  // not the stable order 3 1 5 0 2 4
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(keys[i], sortedKeys[i]);
        EXPECT_EQ(idx[i], order[i]) << i;
    }
}

TEST(SortTzd, SortsLongAndDegenerateInputs) {
    std::vector<uint32_t> keys(250), idx(250);
    for (uint32_t i = 0; i < 250; ++i) {
        keys[i] = (i * 7919u) % 61u;
        idx[i] = i;
    }
    const auto orig = keys;
    SortTzd_New(250, keys.data(), idx.data());
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    for (uint32_t i = 0; i < 250; ++i) EXPECT_EQ(orig[idx[i]], keys[i]);
    std::vector<uint32_t> same(250, 9), sameIdx(250);
    for (uint32_t i = 0; i < 250; ++i) sameIdx[i] = i;
    SortTzd_New(250, same.data(), sameIdx.data());  // all equal: no deep recursion
    std::vector<uint32_t> sortedIdx = sameIdx;
    std::sort(sortedIdx.begin(), sortedIdx.end());
    for (uint32_t i = 0; i < 250; ++i) EXPECT_EQ(sortedIdx[i], i);
    EXPECT_EQ(SortTzd_New(0, nullptr, nullptr), 1);
}

}  // namespace
