// Stage 5: ridge-period map. Pass 1 measures a raw period per foreground
// block from the zero crossings of a derivative profile across the ridges;
// pass 2 takes the most frequent raw period of a 7x7 window, refined by a
// quarter step; pass 3 averages pass 2 over 7x7 and spreads it to the
// foreground blocks near the border.
#include <algorithm>
#include <cstring>
#include <vector>

#include "block_grid.h"
#include "fpalgo_engine.h"
#include "period_tables.h"
#include "ridge_period.h"
#include "window_sums.h"

namespace {

constexpr int kSamples = 12;      // samples on each side of the centre
constexpr int kProfile = 25;      // 2 * 12 + 1
constexpr int kDerivative = 21;   // g_0 .. g_20
constexpr int kRawMargin = 4;     // pass 1 keeps 4 blocks from the border
constexpr int kModeMargin = 3;    // pass 2 region
constexpr int kWindow = 3;        // 7x7 windows of passes 2 and 3
constexpr int kMinPeriod = 4, kMaxPeriod = 12;

// Raw period of one block, P - 3 (1..9), or 0 with fewer than 3 crossings.
// off: the 12 sample offsets of orientation d in the image.
int raw_period(const uint8_t* img, int width, int cx, int cy, int d, const int* off) {
    int x[kProfile];
    const uint8_t* p = img + static_cast<std::size_t>(cy) * width + cx;
    x[kSamples] = p[0];
    for (int m = 1; m <= kSamples; ++m) {
        x[kSamples + m] = p[off[m - 1]];
        x[kSamples - m] = p[-off[m - 1]];
    }
    // The derivative g_n and its sign bits, in one scalar pass: the samples
    // were just stored one by one, so wide loads of them would stall.
    int g[kDerivative];
    uint32_t neg = 0, pos = 0;
    for (int n = 0; n < kDerivative; ++n) {
        g[n] = 5 * (x[n + 3] - x[n + 1]) + 3 * (x[n + 4] - x[n]);
        neg |= (static_cast<uint32_t>(g[n]) >> 31) << n;
        pos |= (static_cast<uint32_t>(-g[n]) >> 31) << n;
    }
    // Crossings at l = 0..18: a rise goes from negative to positive (a zero
    // in between looks one further), a fall the other way; one bit per l.
    const uint32_t zero = ~(neg | pos), first19 = (1u << 19) - 1;
    const uint32_t rises = neg & ((pos >> 1) | ((zero >> 1) & (pos >> 2))) & first19;
    const uint32_t falls = pos & ((neg >> 1) | ((zero >> 1) & (neg >> 2))) & first19;
    // The first crossing of either kind, then crossings of alternating kind.
    const uint32_t any = rises | falls;
    if (any == 0) return 0;
    int l = __builtin_ctz(any);
    const int e = l;
    int f = 0, k = 1;
    bool rose = (rises >> l) & 1;
    for (;;) {
        const uint32_t next = (rose ? falls : rises) & ~((2u << l) - 1);
        if (next == 0) break;
        l = __builtin_ctz(next);
        f = l;
        ++k;
        rose = !rose;
    }
    // A last crossing at 19, without the zero look-ahead.
    if ((!rose && g[19] < 0 && g[20] > 0) || (rose && g[19] > 0 && g[20] < 0)) {
        ++k;
        f = 19;
    }
    if (k < 3) return 0;
    const int P = (64 * (k - 1) + 2 * fpx::gGndTabData[d] * (f - e)) / (128 * (k - 1));
    return std::min(std::max(P, kMinPeriod), kMaxPeriod) - 3;
}

}  // namespace

namespace fpx {

void raw_pass(const uint8_t* img, int width, int height, const uint8_t* dir, uint8_t* gnd,
              const fpx::BlockGrid& g) {
    if (height < 30 || width / 3 < 10) return;
    // Sample offsets of every orientation in this image, at 12d + m - 1.
    int off[12 * fpx::kDirSteps];
    for (int i = 0; i < 12 * fpx::kDirSteps; ++i)
        off[i] = fpx::gnd_Offset_Row[i] * width + fpx::gnd_Offset_Col[i];
    for (int by = kRawMargin; by <= g.rows - 1 - kRawMargin; ++by)
        for (int bx = kRawMargin; bx <= g.cols - 1 - kRawMargin; ++bx) {
            const uint8_t b = dir[by * g.cols + bx];
            if (fpx::is_background(b)) continue;
            const int d = fpx::map_dir(b);
            gnd[by * g.cols + bx] = static_cast<uint8_t>(
                raw_period(img, width, 3 * bx + 2, 3 * by + 2, d, off + 12 * d));
        }
}

}  // namespace fpx

namespace {

// Mode of the raw periods in the window, shifted by a quarter step towards
// the more frequent neighbouring value.
int refined_mode(const int32_t* c) {
    int m = 9;
    for (int v = 8; v >= 1; --v)
        if (c[v] > c[m]) m = v;
    const int lo = c[m - 1];  // c[0] holds no count: value 0 is not counted
    const int hi = m < 9 ? c[m + 1] : 0;
    const int d = hi - lo;
    const int S = lo + c[m] + hi;
    return d >= 0 ? 4 * m + fpx::ConstTab_102160[32 * S + d]
                  : 4 * m - fpx::ConstTab_102160[32 * S - d];
}

}  // namespace

namespace fpx {

void mode_pass(const uint8_t* dir, uint8_t* gnd, const fpx::BlockGrid& g) {
    const int cols = g.cols - 2 * kModeMargin, rows = g.rows - 2 * kModeMargin;
    auto at = [&](int x, int y) { return (y + kModeMargin) * g.cols + x + kModeMargin; };
    fpx::window_sums<kWindow, 10>(
        cols, rows,
        [&](int y, int32_t* out) {
            std::fill(out, out + 10 * cols, 0);
            for (int x = 0; x < cols; ++x) {
                const int v = gnd[at(x, y)];
                if (v >= 1 && v <= 9) out[10 * x + v] = 1;
            }
        },
        [&](int x, int y, const int32_t* c, int) {
            const int i = at(x, y);
            gnd[i] = fpx::is_background(dir[i]) ? 0 : static_cast<uint8_t>(refined_mode(c));
        });
}

void mean_pass(const uint8_t* dir, uint8_t* gnd, const fpx::BlockGrid& g) {
    fpx::window_sums<kWindow, 2>(
        g.cols, g.rows,
        [&](int y, int32_t* out) {
            for (int x = 0; x < g.cols; ++x) {
                const int v = gnd[y * g.cols + x];
                out[2 * x] = v;
                out[2 * x + 1] = v != 0;
            }
        },
        [&](int x, int y, const int32_t* s, int) {
            const int i = y * g.cols + x;
            if (fpx::is_background(dir[i])) return;
            const int n = s[1];
            gnd[i] = n == 0 ? 0 : static_cast<uint8_t>((4 * s[0] + n / 2) / n);
        });
}

}  // namespace fpx

extern "C" void CalImageGnd_New(const uint8_t* image, int width, int height,
                                const uint8_t* dirMap, uint8_t* gndMap, void*) {
    const fpx::BlockGrid g(width, height);
    if (!image || !dirMap || !gndMap || g.size() == 0) return;
    fpx::raw_pass(image, width, height, dirMap, gndMap, g);
    fpx::mode_pass(dirMap, gndMap, g);
    fpx::mean_pass(dirMap, gndMap, g);
}
