// Rotation penalty and convex-hull area test of the kv verification.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "testkit.h"

#include "fpalgo_engine.h"

// The cases pin the penalty applied to a score at a rotation. Rotation 256 + 7 expects the same
// 968 as rotation 7, and -6 the same as 6. At rotation 60 the result depends on the score alone:
// 5760 drops to 0, while 5761 and 6000 come back unchanged.
TEST(KvGT, PenaltyTable) {
    struct Case {
        // The score passed in, the rotation it was found at, and the value kvGT must return for
        // that pair.
        int score, rotation, expected;
    } cases[] = {
        {1000, 0, 1000},   {1000, 6, 1000},   {1000, -6, 1000}, {1000, 7, 968},
        {1000, 38, 0},     {1000, 39, 0},     {1000, 112, 0},   {1000, 113, 250},
        {1000, 120, 687},  {1000, 124, 937},  {1000, 125, 1000}, {1000, -128, 1000},
        {1000, 226, 250},  {1000, 200, 0},    {1000, 256 + 7, 968}, {6000, 60, 6000},
        {5760, 60, 0},     {5761, 60, 5761},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kvGT(c.score, c.rotation), c.expected) << c.score << " at " << c.rotation;
}

namespace {

// Independent reference: inside or on the hull iff inside some triangle of
// the points or on some segment between two of them (integer tests only).
int64_t cross(int64_t ax, int64_t ay, int64_t bx, int64_t by, int64_t cx, int64_t cy) {
    // Z component of (b - a) x (c - a). Its sign says which side of line ab the point c lies on,
    // and zero means the three are collinear.
    return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}
bool on_segment(int64_t ax, int64_t ay, int64_t bx, int64_t by, int64_t px, int64_t py) {
    // A point lies on the segment when it is collinear with both ends and inside their bounding
    // box, so points on the line beyond either end are rejected.
    return cross(ax, ay, bx, by, px, py) == 0 && px >= std::min(ax, bx) && px <= std::max(ax, bx) &&
           py >= std::min(ay, by) && py <= std::max(ay, by);
}
// Points are stored (y, x), so .second is passed as the x coordinate. With fewer than two points
// nothing counts as inside, not even the lone point itself, which matches the single-point case in
// DegenerateLists. The cost is cubic in the number of points, which is fine for at most 12.
bool reference_inside(const std::vector<std::pair<int, int>>& pts, int x, int y) {
    if (pts.size() < 2) return false;
    const size_t n = pts.size();
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j) {
            // Segment tests alone give the hull when every point is collinear, since no triangle
            // test applies then.
            if (on_segment(pts[i].second, pts[i].first, pts[j].second, pts[j].first, x, y)) return true;
            for (size_t k = j + 1; k < n; ++k) {
                // A collinear triple has zero area, so its triangle test would wrongly accept any
                // point on that line.
                if (cross(pts[i].second, pts[i].first, pts[j].second, pts[j].first, pts[k].second,
                          pts[k].first) == 0)
                    continue;  // degenerate: covered by the segment tests
                const int64_t d1 = cross(pts[i].second, pts[i].first, pts[j].second, pts[j].first, x, y);
                const int64_t d2 = cross(pts[j].second, pts[j].first, pts[k].second, pts[k].first, x, y);
                const int64_t d3 = cross(pts[k].second, pts[k].first, pts[i].second, pts[i].first, x, y);
                // The point is inside or on the triangle exactly when the three signs never
                // disagree; a zero counts as lying on an edge.
                const bool neg = d1 < 0 || d2 < 0 || d3 < 0, pos = d1 > 0 || d2 > 0 || d3 > 0;
                if (!(neg && pos)) return true;
            }
        }
    return false;
}

}  // namespace

TEST(KvT5, AgreesWithBruteForceHullOnRandomPoints) {
    // A fixed seed makes every run use the same trials, so a failure can be reproduced.
    const std::vector<uint8_t> rnd = testkit::random_bytes(200000, 7);
    size_t at = 0;
    // Each value takes two bytes, read as a little-endian 16-bit number and reduced modulo mod.
    auto next = [&](int mod) { int v = (rnd[at] | (rnd[at + 1] << 8)) % mod; at += 2; return v; };
    int inside = 0, outside = 0;
    for (int trial = 0; trial < 300; ++trial) {
        // Between 1 and 12 points, so single points and pairs are tested too.
        const int n = 1 + next(12);
        const int span = trial % 3 == 0 ? 8 : 60;  // small spans give many collinear and tied rows
        std::vector<std::pair<int, int>> pts;
        for (int i = 0; i < n; ++i) pts.push_back({next(span), next(span)});
        // kvT5 gets the points ordered by their first coordinate. Ties keep no defined order,
        // which is part of what the small spans exercise.
        std::sort(pts.begin(), pts.end(), [](auto& a, auto& b) { return a.first < b.first; });
        std::vector<int32_t> list;
        for (auto& p : pts) list.insert(list.end(), {p.first, p.second});
        // The list ends with the same closing pair used in the degenerate lists. The end pointer
        // passed to kvT5 includes this pair.
        list.insert(list.end(), {0x7FFF, 0});
        for (int q = 0; q < 40; ++q) {
            // Queries range from -2 to span + 1, so some fall just outside the points' bounding
            // box.
            const int x = next(span + 4) - 2, y = next(span + 4) - 2;
            const int want = reference_inside(pts, x, y) ? 1 : 0;
            ASSERT_EQ(kvT5(list.data(), list.data() + list.size(), x, y), want)
                << "trial " << trial << " point (" << x << ", " << y << ") of " << n;
            (want ? inside : outside)++;
        }
    }
    // Both outcomes must occur often, so a kvT5 that always answered 0 or always answered 1 fails
    // here.
    EXPECT_GT(inside, 1000);
    EXPECT_GT(outside, 1000);
}

TEST(KvT5, DegenerateLists) {
    const int32_t single[] = {10, 10, 0x7FFF, 0};
    EXPECT_EQ(kvT5(single, single + 4, 10, 10), 0);
    // Pairs are (y, x). (15, 15) lies on the diagonal segment; (16, 15) is one unit off it.
    const int32_t segment[] = {0, 0, 10, 10, 20, 20, 0x7FFF, 0};  // collinear (y, x)
    EXPECT_EQ(kvT5(segment, segment + 8, 15, 15), 1);
    EXPECT_EQ(kvT5(segment, segment + 8, 16, 15), 0);
    // A list holding only the closing pair has no points, so nothing is inside.
    const int32_t empty[] = {0x7FFF, 0};
    EXPECT_EQ(kvT5(empty, empty + 2, 0, 0), 0);
}
