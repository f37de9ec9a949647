// Internal tools of the back half of the extraction pipeline: a bounded view
// of a binary image, bounded point lists for the ridge tracers, and the
// tracing kit shared by minutia detection and post-processing.
#ifndef FPALGO_EXTRACT_SKELETON_H
#define FPALGO_EXTRACT_SKELETON_H

#include <array>
#include <cstdint>

#include "fpalgo_engine.h"

// Vector-angle tables of 240 and 256 steps (angle_tables.inc).
extern FP_EXPORT const uint8_t ConstTab_XY[16384];
extern FP_EXPORT const uint8_t ConstTab_XYDiff_0[16384];

namespace skel {
namespace tables {

// Crossing number of a neighbourhood code: runs of ridge neighbours around
// the circle N, NE, E, ... NW.
constexpr std::array<uint8_t, 256> crossing_numbers() {
    std::array<uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c) {
        int runs = 0;
        for (int i = 0; i < 8; ++i) {
            const bool ridge = !((c >> i) & 1);
            const bool prevRidge = !((c >> ((i + 7) & 7)) & 1);
            if (ridge && !prevRidge) ++runs;
        }
        t[c] = static_cast<uint8_t>(runs);
    }
    return t;
}

// Step to the first ridge neighbour in the order N, E, S, W, NE, SE, SW,
// NW; (0, 0) when there is none.
template <bool Row>
constexpr std::array<int32_t, 256> steps() {
    // bit of the code, row step, column step
    constexpr int order[8][3] = {{0, -1, 0}, {2, 0, 1}, {4, 1, 0},  {6, 0, -1},
                                 {1, -1, 1}, {3, 1, 1}, {5, 1, -1}, {7, -1, -1}};
    std::array<int32_t, 256> s{};
    for (int c = 0; c < 256; ++c)
        for (const auto& o : order)
            if (!((c >> o[0]) & 1)) {
                s[c] = Row ? o[1] : o[2];
                break;
            }
    return s;
}

}  // namespace tables
}  // namespace skel

FP_EXPORT inline constexpr std::array<uint8_t, 256> ConstTab_JType = skel::tables::crossing_numbers();
FP_EXPORT inline constexpr std::array<int32_t, 256> ConstTab_Row = skel::tables::steps<true>();
FP_EXPORT inline constexpr std::array<int32_t, 256> ConstTab_Col = skel::tables::steps<false>();

namespace skel {

// A binary image: 0 is ridge, anything else background.
struct Image {
    uint8_t* px;
    int w;
    int h;
    uint8_t& at(int x, int y) const { return px[static_cast<long>(y) * w + x]; }
    bool ridge(int x, int y) const { return at(x, y) == 0; }
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }
    // Where the crossing number may be taken: all eight neighbours exist.
    bool inner(int x, int y) const { return x >= 1 && y >= 1 && x <= w - 2 && y <= h - 2; }
};

// Pixels visited by a trace, in caller-owned arrays of a known capacity.  A
// trace whose list is full stops: nothing is written beyond cap.
struct Trail {
    int* rows;
    int* cols;
    int* n;
    int cap;
    bool full() const { return *n >= cap; }
};

// A trail with its own storage.
template <int Cap>
struct TrailBuf {
    int rows[Cap];
    int cols[Cap];
    int n = 0;
    Trail trail() { return Trail{rows, cols, &n, Cap}; }
};

// Neighbourhood code of (x, y): bit 0 north, 1 north-east, 2 east, 3 south-
// east, 4 south, 5 south-west, 6 west, 7 north-west; set for background.
// Needs img.inner(x, y).
// The same from three row pointers (the rows above, at and below x).
inline uint8_t neighbour_code(const uint8_t* up, const uint8_t* mid, const uint8_t* dn, int x) {
    unsigned c = (up[x] != 0) | ((up[x + 1] != 0) << 1) | ((mid[x + 1] != 0) << 2) |
                 ((dn[x + 1] != 0) << 3) | ((dn[x] != 0) << 4) | ((dn[x - 1] != 0) << 5) |
                 ((mid[x - 1] != 0) << 6) | ((up[x - 1] != 0) << 7);
    return static_cast<uint8_t>(c);
}
inline uint8_t neighbour_code(const Image& img, int x, int y) {
    const uint8_t* mid = &img.at(0, y);
    return neighbour_code(mid - img.w, mid, mid + img.w, x);
}

// Crossing number of (x, y) (runs of ridge neighbours around it); *code
// receives the neighbourhood code.  Needs img.inner(x, y).
inline int crossing(const Image& img, int x, int y, uint8_t* code) {
    *code = neighbour_code(img, x, y);
    return ConstTab_JType[*code];
}

// One tracing step: erase (x, y), list it, move towards the first ridge
// neighbour of code.  Returns false (and does nothing) when the list is full.
inline bool step(const Image& img, int& x, int& y, const Trail& t, uint8_t code) {
    if (t.full()) return false;
    img.at(x, y) = 255;
    t.rows[*t.n] = y;
    t.cols[*t.n] = x;
    ++*t.n;
    x += ConstTab_Col[code];
    y += ConstTab_Row[code];
    return true;
}

// Sets the listed pixels [from, to) of a trail back to ridge.
inline void restore(const Image& img, const Trail& t, int from, int to) {
    for (int i = from; i < to; ++i) img.at(t.cols[i], t.rows[i]) = 0;
}

// Direction of the vector (dx, dy) by a 128 x 128 angle table of a turn of
// `steps` steps (240 or 256); the zero vector gives 3/4 turn.
int vector_dir(int dx, int dy, const uint8_t* table, int steps);

inline int dir240(int dx, int dy) { return vector_dir(dx, dy, ConstTab_XY, 240); }
inline int dir256(int dx, int dy) { return vector_dir(dx, dy, ConstTab_XYDiff_0, 256); }

// Circular difference of two directions of a turn of `steps` steps.
inline int circ(int a, int b, int steps) {
    int e = a > b ? a - b : b - a;
    return e > steps - e ? steps - e : e;
}

// floor(sqrt(v)) limited to 255, -1 for v < 0.
int isqrt255(int v);

// Ending trace: follows plain ridge (crossing number 1) from (x, y) for at
// most maxSteps steps inside the image.  Returns the steps made; (*ex, *ey)
// is where it stopped.  The visited pixels stay erased and listed.
int trace_line(const Image& img, int x, int y, int maxSteps, const Trail& t, int* ex, int* ey);

// Branch tracing of a bifurcation at (x, y).
struct ForkTrace {
    int maxLength;    // steps per branch
    int spurFrom;     // first step index at which the spur test may run
    int stopFrom;     // first step index at which a crossing number != 1 stops
};
struct Branch {
    int steps;        // steps made
    int lastCrossing; // crossing number when it stopped
    int ex, ey;       // final position
    int from, to;     // its entries in the trail
};
// Traces the three branches one after the other; returns true when a spur
// test ran.  The visited pixels stay erased and listed.
bool trace_fork(const Image& img, int x, int y, const ForkTrace& how, const Trail& t,
                Branch out[3]);

// Entries a three-branch trace of maxLength steps may list at once (three
// branches plus one spur test).
constexpr int fork_trail_room(int maxLength) { return 3 * (maxLength > 0 ? maxLength : 1) + 8; }

// trace_fork with the spur test from the third pixel on, giving the 240-step
// direction of each branch of at least minLength steps (else 255) and its
// length byte (steps, plus 64 when it stopped at a crossing number other
// than 0).
bool fork_dirs240(const Image& img, int x, int y, int minLength, int maxLength, const Trail& t,
                  Branch br[3], uint8_t dirs[3], uint8_t lengths[3]);

// Spur test at (x, y) (see CheckForkNeighbour_New).  Returns 1 or 0.
int spur_test(const Image& img, int x, int y, const Trail& t);

// Calls visit(x, y) for each point of the digital line from (x0, y0) to
// (x1, y1), start included, end excluded.
template <typename Visit>
void digital_line(int x0, int y0, int x1, int y1, Visit visit) {
    int dx = x1 - x0, dy = y1 - y0;
    int adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    if (adx == 0 && ady == 0) return;
    bool majorX = adx > ady;
    int major = majorX ? x0 : y0, minor = majorX ? y0 : x0;
    int majorEnd = majorX ? x1 : y1;
    int majorDiff = majorX ? adx : ady;
    int minorDiff = majorX ? dy : dx;
    int majorStep = (majorEnd > major) ? 1 : -1;
    int slope = minorDiff * 100 / majorDiff;
    int acc = 0;
    while (major != majorEnd) {
        if (majorX) visit(major, minor); else visit(minor, major);
        major += majorStep;
        acc += slope;
        if (acc >= 50) { ++minor; acc -= 100; }
        if (acc <= -50) { --minor; acc += 100; }
    }
}

// Direction of a bifurcation from its three branch directions: the mean of
// the closest pair, or -1 when the largest difference is below minLargest
// or two branches coincide.
int fork_mean(int d0, int d1, int d2, int steps, int minLargest);

// Clear-path test between two image points (see ProcessConnectPoint_New).
int clear_path(const Image& img, int x0, int y0, int x1, int y1);

}  // namespace skel

#endif  // FPALGO_EXTRACT_SKELETON_H
