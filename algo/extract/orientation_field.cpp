// Stage 3: orientation field, background and image quality. Per block of
// 3x3 pixels, four directional contrasts and a total contrast of its 5x5
// neighbourhood are summed over 11x11 blocks; the orientation is
// interpolated between eight reference axes, and the summed energies decide
// foreground. The quality grades amount and strength of the foreground.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "block_grid.h"
#include "fpalgo_engine.h"
#include "orientation_field.h"
#include "window_sums.h"

namespace {

// 48 pixel pairs in four groups of 12, (x, y) inside the 5x5 neighbourhood,
// and the signed weight of each pair. Group 0 weighs vertical pairs against
// horizontal ones, groups 1..3 the axes turned by 26.6, 45 and 63.4 degrees.
constexpr int XA[48] = {2, 2, 2, 2, 2, 2, 2, 2, 1, 1, 3, 3,  2, 2, 2, 2, 2, 2, 2, 2, 1, 3, 1, 3,
                        2, 2, 2, 2, 1, 3, 2, 2, 3, 2, 1, 2,  2, 2, 1, 1, 3, 3, 2, 2, 2, 2, 2, 2};
constexpr int YA[48] = {2, 2, 2, 2, 1, 1, 3, 3, 2, 2, 2, 2,  2, 2, 1, 1, 3, 3, 2, 2, 2, 2, 2, 2,
                        2, 2, 2, 2, 2, 2, 1, 3, 2, 3, 2, 1,  2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 1, 1};
constexpr int XB[48] = {2, 4, 0, 2, 0, 4, 0, 4, 1, 1, 3, 3,  0, 4, 4, 0, 4, 0, 1, 3, 0, 2, 2, 4,
                        0, 4, 0, 4, 3, 1, 4, 0, 1, 4, 3, 0,  1, 3, 2, 0, 4, 2, 4, 0, 0, 4, 4, 0};
constexpr int YB[48] = {4, 2, 2, 0, 1, 1, 3, 3, 0, 4, 0, 4,  1, 3, 2, 0, 4, 2, 4, 0, 4, 4, 0, 0,
                        4, 4, 0, 0, 4, 0, 3, 1, 4, 1, 0, 3,  0, 4, 4, 0, 4, 0, 1, 3, 4, 2, 0, 2};
constexpr int WA[48] = {2, -2, -2, 2, -1, -1, -1, -1, 1, 1, 1, 1,
                        -2, -2, -1, -1, -1, -1, 2, 2, 1, 1, 1, 1,
                        2, -2, -2, 2, -1, -1, -1, -1, 1, 1, 1, 1,
                        -2, -2, -1, -1, -1, -1, 2, 2, 1, 1, 1, 1};
constexpr int WT[12] = {2, 2, 1, 1, 1, 1, 2, 2, 1, 1, 1, 1};
// 96 divided by the pair length of each group (2, sqrt 5, 2 sqrt 2, sqrt 5).
constexpr int kGroupScale[4] = {48, 43, 34, 43};

// Octants between the reference axes, in quarter steps of 1.5 degrees.
constexpr int kOctBase[8] = {0, 71, 120, 169, 240, 311, 360, 409};
constexpr int kOctGain[8] = {71, 49, 49, 71, 71, 49, 49, 71};
constexpr int kOctFlat[8] = {0, 18, 30, 42, 60, 78, 90, 102};

constexpr int kWindowRadius = 5;  // 11x11 blocks
constexpr int64_t kStrictEnergy = 29039;
constexpr int64_t kStrictCoherence = 52271;
constexpr int64_t kMeanEnergy = 240;
constexpr int64_t kMeanCoherence = 432;
constexpr int kVoteMin = 61;  // more than 60 foreground blocks of 121

int round_scaled(int scale, int s) {
    const int v = scale * s;
    return v >= 0 ? (v + 16) >> 5 : -((-v + 16) >> 5);
}

// Orientation 0..119 from the window sums of the four directional contrasts.
int orientation(const int64_t S[4]) {
    int64_t a[8];
    for (int j = 0; j < 4; ++j) {
        a[j] = S[j];
        a[j + 4] = -S[j];
    }
    int k = 0;
    for (int c = 1; c < 8; ++c)
        if (a[c] + a[(c + 1) & 7] > a[k] + a[(k + 1) & 7]) k = c;
    const int64_t den = (a[k] + a[(k + 1) & 7]) - a[(k + 2) & 7] - a[(k + 7) & 7];
    const int64_t num = a[(k + 1) & 7] - a[(k + 7) & 7];
    if (den == 0) return kOctFlat[k];
    const int64_t q = (num * kOctGain[k] + den / 2) / den;
    const int d = static_cast<int>((kOctBase[k] + q + 2) >> 2);
    return d >= 120 ? 0 : d;
}

// Recounts every block over its clipped 11x11 window: foreground when more
// than 60 of the window were foreground before the pass.
void vote(uint8_t* map, const fpx::BlockGrid& g) {
    fpx::window_sums<kWindowRadius, 1>(
        g.cols, g.rows,
        [&](int y, int32_t* out) {
            const uint8_t* row = map + y * g.cols;
            for (int x = 0; x < g.cols; ++x) out[x] = fpx::is_background(row[x]) ? 0 : 1;
        },
        [&](int x, int y, const int32_t* s, int) {
            uint8_t& b = map[y * g.cols + x];
            b = static_cast<uint8_t>(s[0] >= kVoteMin ? (b & 0x7F) : (b | fpx::kBackground));
        });
}

// Steps 1..5 and 7: both maps with their votes; map receives the strict map,
// map + blocks the mean map.
fpx::Foreground orientation_maps(const uint8_t* image, uint8_t* map, int width,
                            const fpx::BlockGrid& g) {
    const int n_blocks = g.size();
    uint8_t* mean_map = map + n_blocks;
    fpx::Foreground fg;
    std::vector<int16_t> contrasts(static_cast<std::size_t>(g.cols) * 5);
    fpx::window_sums<kWindowRadius, 5>(
        g.cols, g.rows,
        [&](int y, int32_t* out) {
            CalFiveDirValue(image + static_cast<std::size_t>(3 * y) * width, width,
                            reinterpret_cast<int16_t(*)[5]>(contrasts.data()), g.cols);
            for (int i = 0; i < g.cols * 5; ++i) out[i] = contrasts[i];
        },
        [&](int x, int y, const int32_t* s, int n) {
            const int64_t S[4] = {s[0], s[1], s[2], s[3]};
            const int64_t E = s[4];
            const uint8_t d = static_cast<uint8_t>(orientation(S));
            const int64_t f = std::llabs(S[0]) + std::llabs(S[1]) + std::llabs(S[2]) + std::llabs(S[3]);
            const bool strict = E > kStrictEnergy && f > kStrictCoherence;
            if (strict) {
                fg.total += f >> 8;
                ++fg.count;
            }
            const bool mean = E >= kMeanEnergy * n && f >= kMeanCoherence * n;
            map[y * g.cols + x] = strict ? d : static_cast<uint8_t>(d | fpx::kBackground);
            mean_map[y * g.cols + x] = mean ? d : static_cast<uint8_t>(d | fpx::kBackground);
        });
    vote(map, g);
    vote(mean_map, g);
    return fg;
}

}  // namespace

namespace fpx {
namespace {

bool any_foreground(const uint8_t* map, int n) {
    for (int i = 0; i < n; ++i)
        if (!fpx::is_background(map[i])) return true;
    return false;
}

int grade(int64_t o) { return static_cast<int>(std::min<int64_t>(3 * o / 7, 100)); }

// The measures both gradings start from: the rounded mean strength l of the
// strict foreground (at least 100), and whether that foreground is small
// (under a fifth of the blocks, two fifths for small images).
struct Strength {
    int64_t l;
    bool small;
};
Strength strength(const Foreground& fg, int width, int height, const fpx::BlockGrid& gr) {
    const int64_t g = fg.count;
    const int64_t l = std::max<int64_t>((fg.total + g / 2) / g, 100);
    const int64_t r = (width > 300 && height > 400) ? 2 : 4;
    return {l, gr.size() * r > 10 * g};
}

}  // namespace

// Quality from the strict foreground (count and strength before the vote,
// the voted strict map for the no-foreground test).
int quality(const Foreground& fg, const uint8_t* strict, int width, int height,
            const fpx::BlockGrid& gr) {
    if (fg.count == 0) return 10;
    const auto [l, small] = strength(fg, width, height, gr);
    if (small) {
        const int64_t m = gr.size();
        const int64_t pct = (m / 2 + 100 * fg.count) / m;
        if (pct <= 15) return 2;
        if (l - 96 > 99 && 3 * ((l - 96) / 4) > 279 && pct > 33) return grade((l - 96) / 4);
        const int64_t v = std::max<int64_t>(l - 96, 100) - 10 * (39 - pct);
        if (v <= 11) return 1;
        return grade(v / 4);
    }
    if (!any_foreground(strict, gr.size())) return 1;
    if (l - 96 > 99) return grade((l - 96) / 4);
    return 10;
}

// The older grading: a small foreground scores 1, an off-centre one 2..5.
int quality_org(const Foreground& fg, const uint8_t* strict, int width, int height,
                const fpx::BlockGrid& gr) {
    if (fg.count == 0) return 10;
    const auto [l, small] = strength(fg, width, height, gr);
    if (small) return 1;
    int64_t k = 0, sx = 0, sy = 0;
    for (int y = 0; y < gr.rows; ++y)
        for (int x = 0; x < gr.cols; ++x)
            if (!fpx::is_background(strict[y * gr.cols + x])) {
                ++k;
                sx += x;
                sy += y;
            }
    if (k == 0) return 1;
    const int64_t cx = sx / k, cy = sy / k;
    const int64_t mx = gr.cols / 2, my = gr.rows / 2;
    const int64_t tx = gr.cols / 6, ty = gr.rows / 6;
    if (cx > mx + tx) return 2;
    if (cx < mx - tx) return 3;
    if (cy > my + ty) return 4;
    if (cy < my - ty) return 5;
    if (l - 96 > 99) return grade((l - 96) / 4);
    return 10;
}

}  // namespace fpx

namespace {

template <class Grade>
int orientation_stage(const uint8_t* image, uint8_t* map, int width, int height, Grade grade_fn) {
    const fpx::BlockGrid g(width, height);
    if (!image || !map || g.size() == 0) return 10;
    const fpx::Foreground fg = orientation_maps(image, map, width, g);
    const int score = grade_fn(fg, map, width, height, g);
    std::memcpy(map, map + g.size(), g.size());
    return score;
}

}  // namespace

// The weighted pair differences are summed at every pixel column of the
// row (contiguous, so the loops vectorise), and the sums at every third
// column are the neighbourhoods' values. Integer sums, exact in 16 bits:
// |group sum| <= 16 x 255, total <= 32 x 255.
extern "C" void CalFiveDirValue(const uint8_t* p, int stride, int16_t (*out)[5], int count) {
    if (!p || !out) return;
    if (count <= 0) return;
    const int n = 3 * (count - 1) + 1;  // columns of the top-left pixels, every third kept
    std::vector<int16_t> sums(static_cast<std::size_t>(5) * n, 0);
    int16_t* total = sums.data() + 4 * static_cast<std::size_t>(n);
    for (int g = 0; g < 4; ++g) {
        int16_t* acc = sums.data() + static_cast<std::size_t>(g) * n;
        for (int j = 12 * g; j < 12 * g + 12; ++j) {
            const uint8_t* a = p + YA[j] * stride + XA[j];
            const uint8_t* b = p + YB[j] * stride + XB[j];
            const int16_t w = static_cast<int16_t>(WA[j]);
            // Groups 1 and 3 also make up the total contrast.
            const int16_t wt = static_cast<int16_t>(g % 2 == 1 ? WT[j - 12 * g] : 0);
            auto diff = [&](int x) {
                const uint8_t hi = a[x] > b[x] ? a[x] : b[x];
                const uint8_t lo = a[x] > b[x] ? b[x] : a[x];
                return static_cast<int16_t>(hi - lo);
            };
            if (wt == 0) {
                for (int x = 0; x < n; ++x) acc[x] = static_cast<int16_t>(acc[x] + w * diff(x));
            } else {
                for (int x = 0; x < n; ++x) {
                    const int16_t d = diff(x);
                    acc[x] = static_cast<int16_t>(acc[x] + w * d);
                    total[x] = static_cast<int16_t>(total[x] + wt * d);
                }
            }
        }
    }
    for (int i = 0; i < count; ++i) {
        for (int g = 0; g < 4; ++g)
            out[i][g] = static_cast<int16_t>(
                round_scaled(kGroupScale[g], sums[static_cast<std::size_t>(g) * n + 3 * i]));
        out[i][4] = static_cast<int16_t>((total[3 * i] + 2) >> 2);
    }
}

extern "C" int CalImageDir_New(uint8_t*, const uint8_t* image, uint8_t* map, void*, int width,
                               int height) {
    return orientation_stage(image, map, width, height, fpx::quality);
}

extern "C" int CalImageDir_New_org(uint8_t*, const uint8_t* image, uint8_t* map, void*,
                                   int width, int height) {
    return orientation_stage(image, map, width, height, fpx::quality_org);
}

extern "C" int GetTzQuality_QB_new1(void*, uint8_t* image, int width, int height) {
    if (!image || !fpx::size_in_window(width, height)) return -1;
    constexpr std::size_t kMapRoom = 179820;  // two maps of the largest image
    std::vector<uint8_t> map(kMapRoom, 0);
    SmoothImg_New(image, width, height);
    NDF_SYGrayStrenchNew_T(image, width, height);
    return CalImageDir_New(image, image, map.data(), nullptr, width, height);
}
