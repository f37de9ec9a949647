// Convex hull chains over y-ordered points (see kv_hull.h).
#include "match/kv_hull.h"

namespace kvhull {
namespace {

// Cross product of (q - p) and (r - p) in (y, x) order: positive when q lies
// left of (smaller x than) the line p -> r at q's row, for p.y < r.y.
int64_t side(const Vertex& p, const Vertex& q, const Vertex& r) {
    return static_cast<int64_t>(r.x - p.x) * (q.y - p.y) -
           static_cast<int64_t>(q.x - p.x) * (r.y - p.y);
}

// Builds one chain in place; keep_left selects the envelope of smallest x.
int build(const Vertex* in, int n, Vertex* out, bool keep_left) {
    int m = 0;
    for (int i = 0; i < n; ++i) {
        while (m >= 2) {
            const int64_t s = side(out[m - 2], out[m - 1], in[i]);
            if (keep_left ? s > 0 : s < 0) break;
            --m;
        }
        out[m++] = in[i];
    }
    return m;
}

// Finds the chain segment holding row y: index i with c[i].y <= y <= c[i+1].y.
int segment(const Vertex* c, int n, int32_t y) {
    int i = 0;
    while (i + 2 < n && c[i + 1].y < y) ++i;
    return i;
}

}  // namespace

bool Chains::add(int32_t y, int32_t x) {
    ++points;
    if (rows_ > 0 && lo_[rows_ - 1].y == y) {
        if (x < lo_[rows_ - 1].x) lo_[rows_ - 1].x = x;
        if (x > hi_[rows_ - 1].x) hi_[rows_ - 1].x = x;
        return true;
    }
    if (rows_ >= kMaxRows) return false;
    lo_[rows_] = {y, x};
    hi_[rows_] = {y, x};
    ++rows_;
    return true;
}

void Chains::finish() {
    n_left = build(lo_, rows_, left, true);
    n_right = build(hi_, rows_, right, false);
}

bool Chains::contains(int32_t x, int32_t y) const {
    if (n_left == 0 || y < left[0].y || y > left[n_left - 1].y) return false;
    if (n_left == 1) return x >= left[0].x && x <= right[0].x;
    const Vertex* l = left + segment(left, n_left, y);
    const Vertex* r = right + segment(right, n_right, y);
    // x >= x_left(y) and x <= x_right(y), both without division.
    const int64_t ldy = l[1].y - l[0].y;
    const int64_t rdy = r[1].y - r[0].y;
    const bool right_of_left =
        static_cast<int64_t>(x - l[0].x) * ldy >= static_cast<int64_t>(l[1].x - l[0].x) * (y - l[0].y);
    const bool left_of_right =
        static_cast<int64_t>(x - r[0].x) * rdy <= static_cast<int64_t>(r[1].x - r[0].x) * (y - r[0].y);
    return right_of_left && left_of_right;
}

void Chains::from_list(const int32_t* list, const int32_t* end) {
    for (const int32_t* p = list; p < end && p[0] != 0x7FFF; p += 2) add(p[0], p[1]);
    finish();
}

}  // namespace kvhull
