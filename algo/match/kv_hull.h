// Convex hull of y-ordered points, held as its left and right boundary chains.
// Shared by the area test of the verification and the region step of the vote
// maps.  All arithmetic is exact integer arithmetic (cross products).
#ifndef FPALGO_MATCH_KV_HULL_H
#define FPALGO_MATCH_KV_HULL_H

#include <cstdint>

namespace kvhull {

// One hull vertex: row (y) and column (x).
struct Vertex {
    int32_t y;
    int32_t x;
};

// Capacity of one chain: one vertex per distinct row of the input.
constexpr int kMaxRows = 128;

// The hull of a point set as two chains over strictly increasing rows: the
// left chain is the lower convex envelope of each row's smallest x, the right
// chain the upper concave envelope of each row's largest x.  For every row y
// between the first and the last, the hull spans x_left(y) .. x_right(y).
struct Chains {
    Vertex left[kMaxRows];
    Vertex right[kMaxRows];
    int n_left = 0;
    int n_right = 0;
    int points = 0;  // number of input points (duplicates included)

    // Adds a point; rows must come in non-decreasing order.  Returns false
    // when the row capacity is exhausted (the point is then ignored).
    bool add(int32_t y, int32_t x);
    // Closes the chains after the last point.
    void finish();
    // True when (x, y) lies inside the hull or on its boundary.
    bool contains(int32_t x, int32_t y) const;

    // The area test of the verification over a list of (y, x) int32 pairs in
    // y order, ended at `end` or by a y of 0x7FFF: a point on the boundary
    // counts as inside, and a single point encloses nothing.
    void from_list(const int32_t* list, const int32_t* end);
    int inside(int32_t x, int32_t y) const { return points >= 2 && contains(x, y) ? 1 : 0; }

private:
    // Row extremes collected before the chains are built.
    Vertex lo_[kMaxRows];
    Vertex hi_[kMaxRows];
    int rows_ = 0;
};

}  // namespace kvhull

#endif  // FPALGO_MATCH_KV_HULL_H
