// The ridge-tracing kit of the skeleton: crossing numbers, tracing steps,
// vector angles, ending and branch traces, the spur test, digital lines and
// the clear-path test.  Tracers erase the pixels they visit (so that the
// crossing number ahead counts only the ridge still to come) and list them;
// every caller restores what it erased, apart from spurs it removes.
#include "extract/skeleton.h"

#include "extract/angle_tables.inc"

namespace skel {

int vector_dir(int dx, int dy, const uint8_t* table, int steps) {
    int f = dx < 0 ? -dx : dx;
    int g = dy < 0 ? -dy : dy;
    int m = f > g ? f : g;
    if (m >= 128) {
        f = (m / 2 + 127 * f) / m;
        g = (m / 2 + 127 * g) / m;
    }
    int h = table[f + 128 * g];
    int half = steps / 2;
    int r;
    if (dx > 0)
        r = dy >= 0 ? h : steps - h;
    else
        r = dy > 0 ? half - h : half + h;
    return r == steps ? 0 : r;
}

int isqrt255(int v) {
    if (v < 0) return -1;
    if (v >= 65536) return 255;
    int a = 0;
    while ((a + 1) * (a + 1) <= v) ++a;
    return a;
}

int trace_line(const Image& img, int x, int y, int maxSteps, const Trail& t, int* ex, int* ey) {
    int i = 0;
    uint8_t code;
    while (i < maxSteps && img.inner(x, y) && crossing(img, x, y, &code) == 1) {
        if (!step(img, x, y, t, code)) break;
        ++i;
    }
    *ex = x;
    *ey = y;
    return i;
}

namespace {

// While a branch leaves a fork point F, the two direct neighbours of F
// across its first step are hidden, so that the first pixels of the branch
// do not see F's other branches; they come back after the second step (or
// when the trace ends earlier).
struct Hidden {
    const Image& img;
    int fx, fy;
    int ax = 0, ay = 0, bx = 0, by = 0;
    uint8_t av = 0, bv = 0;
    bool on = false;

    void hide(int nx, int ny) {
        if (nx == fx) {  // vertical step: hide west and east
            ax = fx - 1; ay = fy; bx = fx + 1; by = fy;
        } else if (ny == fy) {  // horizontal step: hide north and south
            ax = fx; ay = fy - 1; bx = fx; by = fy + 1;
        } else {
            return;
        }
        av = img.at(ax, ay);
        bv = img.at(bx, by);
        img.at(ax, ay) = 255;
        img.at(bx, by) = 255;
        on = true;
    }
    void undo() {
        if (!on) return;
        img.at(ax, ay) = av;
        img.at(bx, by) = bv;
        on = false;
    }
};

}  // namespace

// A spur sub-branch: from (x, y) until 4 pixels are visited or, after 2, a
// crossing number other than 1.  Returns true when it is a short dead end.
static bool trace_sub_branch(const Image& img, int x, int y, const Trail& t) {
    Hidden hidden{img, x, y};
    int i = 0, c = 0;
    uint8_t code = 0;
    while (img.inner(x, y)) {
        c = crossing(img, x, y, &code);
        if (i >= 2 && c != 1) break;
        int nx = x, ny = y;
        if (!step(img, nx, ny, t, code)) break;
        if (i == 0) hidden.hide(nx, ny);
        if (i == 1) hidden.undo();
        x = nx;
        y = ny;
        if (++i == 4) break;
    }
    hidden.undo();
    return i < 4 && c == 0;
}

int spur_test(const Image& img, int x, int y, const Trail& t) {
    const int start = *t.n;
    const bool shortA = trace_sub_branch(img, x, y, t);
    const int mid = *t.n;
    const bool shortB = trace_sub_branch(img, x, y, t);
    const int end = *t.n;
    restore(img, t, start, end);
    *t.n = start;
    if (shortA == shortB) return 0;
    // Remove the short one from the skeleton, keeping the branch point.
    const int from = shortA ? start : mid, to = shortA ? mid : end;
    for (int i = from; i < to; ++i)
        if (t.cols[i] != x || t.rows[i] != y) img.at(t.cols[i], t.rows[i]) = 255;
    return 1;
}

bool trace_fork(const Image& img, int x, int y, const ForkTrace& how, const Trail& t,
                Branch out[3]) {
    bool spurRan = false;
    for (int k = 0; k < 3; ++k) {
        Hidden hidden{img, x, y};
        const int from = *t.n;
        int px = x, py = y, i = 0, c = 0;
        uint8_t code = 0;
        while (img.inner(px, py)) {
            c = crossing(img, px, py, &code);
            if (i >= how.spurFrom && c == 2) {
                spurRan = true;
                if (spur_test(img, px, py, t) == 0) {
                    c = 0;  // a genuine fork ends the branch
                    break;
                }
                c = crossing(img, px, py, &code);
            } else if (i >= how.stopFrom && c != 1) {
                break;
            }
            int nx = px, ny = py;
            if (!step(img, nx, ny, t, code)) break;
            if (i == 0) hidden.hide(nx, ny);
            if (i == 1) hidden.undo();
            px = nx;
            py = ny;
            if (++i >= how.maxLength) break;
        }
        hidden.undo();
        out[k] = Branch{i, c, px, py, from, *t.n};
    }
    return spurRan;
}

bool fork_dirs240(const Image& img, int x, int y, int minLength, int maxLength, const Trail& t,
                  Branch br[3], uint8_t dirs[3], uint8_t lengths[3]) {
    bool spur = trace_fork(img, x, y, ForkTrace{maxLength, 2, 3}, t, br);
    for (int k = 0; k < 3; ++k) {
        lengths[k] = static_cast<uint8_t>(br[k].steps + (br[k].lastCrossing != 0 ? 64 : 0));
        dirs[k] = br[k].steps < minLength
                      ? 255
                      : static_cast<uint8_t>(dir240(br[k].ex - x, br[k].ey - y));
    }
    return spur;
}

int clear_path(const Image& img, int x0, int y0, int x1, int y1) {
    int adx = x1 > x0 ? x1 - x0 : x0 - x1, ady = y1 > y0 ? y1 - y0 : y0 - y1;
    const int n = adx > ady ? adx : ady;
    const int a = n < 10 ? 2 : n / 5;
    int b = 4 * n / 5;
    if (b > n - 2) b = n - 2;
    if (a >= b) return 1;
    int idx = 0;
    bool crossed = false;
    digital_line(x0, y0, x1, y1, [&](int px, int py) {
        if (idx >= a && idx < b && img.inside(px, py) && img.ridge(px, py)) crossed = true;
        ++idx;
    });
    return crossed ? 0 : 1;
}

}  // namespace skel

// ---------------------------------------------------------------------------
// Exported forms.  Functions that take no height trust the caller to keep
// their points inside the image, as their declarations say.

namespace {
// Height bound for the exported functions that are given only a width.
constexpr int kUnknownHeight = 1 << 20;
}  // namespace

using skel::Image;
using skel::Trail;

extern "C" int JudgeTzdType_New(int y, int x, uint8_t* code, const uint8_t* img, int width,
                                void*) {
    if (!code || !img) return -1;
    Image im{const_cast<uint8_t*>(img), width, kUnknownHeight};
    return skel::crossing(im, x, y, code);
}

extern "C" void GetNewRowCol_New(int* x, int* y, uint8_t* img, int width, int* rows, int* cols,
                                 int* n, uint8_t code, void*) {
    if (!x || !y || !img || !rows || !cols || !n) return;
    Image im{img, width, kUnknownHeight};
    skel::step(im, *x, *y, Trail{rows, cols, n, *n + 1}, code);
}

extern "C" int GetDirFromXY_New(int y1, int x1, int x0, int y0, void*) {
    return skel::dir240(x1 - x0, y1 - y0);
}

extern "C" int CalSqrt_New(int v, void*) { return skel::isqrt255(v); }

extern "C" int ProcessLinePoint_New(uint8_t* img, int width, int height, int y, int x, int* rows,
                                    int* cols, int* n) {
    if (!img || !rows || !cols || !n) return -1;
    Image im{img, width, height};
    int ex, ey;
    int i = skel::trace_line(im, x, y, 10, Trail{rows, cols, n, *n + 10}, &ex, &ey);
    return i > 3 ? skel::dir240(ex - x, ey - y) : -1;
}

extern "C" int CalLineDir_New(uint8_t* img, int width, int height, int y, int x, void*) {
    if (!img) return -1;
    skel::TrailBuf<10> buf;
    int r = ProcessLinePoint_New(img, width, height, y, x, buf.rows, buf.cols, &buf.n);
    skel::restore(Image{img, width, height}, buf.trail(), 0, buf.n);
    return r;
}

extern "C" int ProcessForkDir_New(uint8_t dirs[3], uint8_t* img, int width, int height, int y,
                                  int x, int minLength, int maxLength, uint8_t lengths[3],
                                  int* rows, int* cols, int* n) {
    if (!dirs || !img || !lengths || !rows || !cols || !n) return 0;
    const int room = skel::fork_trail_room(maxLength);
    skel::Branch br[3];
    bool spur = skel::fork_dirs240(Image{img, width, height}, x, y, minLength, maxLength,
                                   Trail{rows, cols, n, *n + room}, br, dirs, lengths);
    return spur ? 1 : 0;
}

extern "C" int CheckForkNeighbour_New(uint8_t* img, int width, int height, int y, int x,
                                      int* rows, int* cols, int* n) {
    if (!img || !rows || !cols || !n) return 0;
    return skel::spur_test(Image{img, width, height}, x, y, Trail{rows, cols, n, *n + 8});
}

extern "C" void FindConnectPoint_New(int y0, int x0, int y1, int x1, int* rows, int* cols,
                                     int* n) {
    if (!rows || !cols || !n) return;
    skel::digital_line(x0, y0, x1, y1, [&](int px, int py) {
        rows[*n] = py;
        cols[*n] = px;
        ++*n;
    });
}

extern "C" int ProcessConnectPoint_New(const uint8_t* img, int width, int x0, int y0, int x1,
                                       int y1) {
    if (!img) return 0;
    return skel::clear_path(Image{const_cast<uint8_t*>(img), width, kUnknownHeight}, x0, y0, x1,
                            y1);
}
