// Directional filter bank: every block with a ridge period is filtered by
// one of 160 five-tap filters, chosen by the block's ridge direction (40
// bins of 4.5 degrees) and its period (4 classes).  A filter adds the two
// neighbours along the ridge and subtracts samples across it at distances
// matched to the period; its coefficients sum to zero, so flat areas come
// out at 127 and ridges and valleys are pushed apart.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "extract/period_tables.h"
#include "fpalgo_engine.h"

namespace {

constexpr int kBins = 40;
constexpr int kClasses = 4;
constexpr int kTaps = 5;
constexpr int kFilters = kBins * kClasses;

// Direction bin of a DirMap orientation d: floor((d + 1) / 3) mod 40.  The
// entries past 119 serve orientations that carry stray bits (d mod 120).
constexpr std::array<uint8_t, 128> make_table_dir() {
    std::array<uint8_t, 128> t{};
    for (int d = 0; d < 128; ++d) t[d] = static_cast<uint8_t>(((d + 1) / 3) % kBins);
    return t;
}
constexpr std::array<uint8_t, 128> Table_DIR = make_table_dir();

// Period class of a GndMap value: floor((v - 17) / 32) limited to 0..3.
constexpr int period_class(int v) {
    int c = v >= 17 ? (v - 17) / 32 : -1;
    return c < 0 ? 0 : (c > 3 ? 3 : c);
}

// Tap weights of bins 0..10 (taps 0..4) per class; the other bins mirror
// them: bin b uses 40 - b above 20, then 20 - b above 10.
constexpr int16_t kWeights[kClasses][11][kTaps] = {
    {{176, 0, -137, -147, -20}, {176, 0, -138, -147, -19}, {176, 0, -143, -146, -15},
     {176, 0, -151, -144, -9},  {176, 0, -163, -140, -1},  {176, 0, -174, -130, 0},
     {176, 0, -187, -117, 0},   {176, 0, -206, -98, 0},    {176, 0, -230, -74, 0},
     {176, 0, -264, -40, 0},    {176, -16, -288, 0, 0}},
    {{176, -37, -141, -103, -23}, {176, -38, -141, -103, -22}, {176, -42, -143, -100, -19},
     {175, -48, -145, -96, -14},  {175, -57, -149, -90, -7},   {176, -69, -153, -82, 0},
     {176, -84, -152, -68, 0},    {176, -102, -151, -51, 0},   {176, -125, -147, -32, 0},
     {176, -156, -139, -9, 0},    {176, -187, -117, 0, 0}},
    {{176, 0, -123, -124, -57},  {176, -1, -124, -124, -55},  {176, -4, -126, -122, -52},
     {176, -10, -129, -118, -47}, {176, -18, -133, -114, -39}, {176, -29, -138, -108, -29},
     {176, -43, -144, -99, -18},  {176, -61, -150, -87, -6},   {176, -82, -153, -69, 0},
     {176, -109, -150, -45, 0},   {176, -143, -142, -19, 0}},
    {{175, 0, -88, -126, -89},   {176, 0, -89, -126, -89},    {176, 0, -92, -126, -86},
     {176, 0, -96, -126, -82},   {176, 0, -102, -126, -76},   {176, 0, -111, -125, -68},
     {176, 0, -123, -124, -57},  {176, -15, -131, -116, -42}, {176, -34, -141, -104, -25},
     {176, -59, -150, -88, -7},  {175, -89, -152, -62, 0}},
};

// Each filter, used on both sides with the centre at +256, sums to zero.
constexpr bool weights_balanced() {
    for (const auto& cls : kWeights)
        for (const auto& w : cls) {
            int s = 0;
            for (int t = 0; t < kTaps; ++t) s += w[t];
            if (s != -128) return false;
        }
    return true;
}
static_assert(weights_balanced(), "every filter's five weights add up to -128");

struct FilterBank {
    std::array<int32_t, kFilters * kTaps> row{};  // gRowDataBuf1_T
    std::array<int32_t, kFilters * kTaps> col{};  // gColDataBuf1_T
    std::array<int32_t, kFilters * kTaps> weight{};  // gTmpDataBuf_T
};

constexpr FilterBank make_bank() {
    FilterBank fb{};
    for (int cls = 0; cls < kClasses; ++cls) {
        for (int bin = 0; bin < kBins; ++bin) {
            const int f = kBins * cls + bin;
            int mirror = bin > 20 ? kBins - bin : bin;
            if (mirror > 10) mirror = 20 - mirror;
            // Tap 0: the 8-neighbour nearest the ridge direction.
            int alongRow = 0, alongCol = 1;
            if (bin >= 6 && bin <= 14) alongRow = 1;
            else if (bin >= 15 && bin <= 25) alongRow = 1, alongCol = 0;
            else if (bin >= 26 && bin <= 34) alongRow = 1, alongCol = -1;
            fb.row[kTaps * f] = alongRow;
            fb.col[kTaps * f] = alongCol;
            // Taps 1..4: samples 1..4 (class 0) or 2..5 across the ridge.
            // the offsets of the ridge-period sampling at orientation 3 * bin.
            for (int t = 1; t < kTaps; ++t) {
                const int sample = 12 * (3 * bin) + (cls == 0 ? t : t + 1) - 1;
                fb.row[kTaps * f + t] = fpx::gnd_Offset_Row[sample];
                fb.col[kTaps * f + t] = fpx::gnd_Offset_Col[sample];
            }
            for (int t = 0; t < kTaps; ++t) fb.weight[kTaps * f + t] = kWeights[cls][mirror][t];
        }
    }
    return fb;
}

constexpr FilterBank kBank = make_bank();
constexpr const std::array<int32_t, kFilters * kTaps>& gRowDataBuf1_T = kBank.row;
constexpr const std::array<int32_t, kFilters * kTaps>& gColDataBuf1_T = kBank.col;
constexpr const std::array<int32_t, kFilters * kTaps>& gTmpDataBuf_T = kBank.weight;

// The farthest a tap reaches, in pixels, along either axis.
constexpr int kReach = 5;

inline uint8_t clamp_out(int v) { return v < 0 ? 0 : (v > 65535 ? 255 : static_cast<uint8_t>(v >> 8)); }

}  // namespace

extern "C" void sub_100058D0_Minex(uint8_t* image, int width, int height, const uint8_t* dirMap,
                                   const uint8_t* gndMap, void*) {
    if (!image || !dirMap || !gndMap || width < 3 || height < 3) return;
    const int W = width / 3 - 1, H = height / 3 - 1;
    if (W <= 0 || H <= 0) return;
    // The filter reads only input values. Taps reach two block rows up and
    // down, so the results of a block row wait in a ring of three block rows
    // and go back into the image once no later block row reads its pixels.
    // A ring row starts as the input, so unfiltered blocks keep their pixels.
    const size_t span = static_cast<size_t>(3 * W);  // pixel columns 1 .. 3W
    std::vector<uint8_t> ring(3 * 3 * span);
    auto slot = [&](int by) { return ring.data() + (by % 3) * 3 * span; };
    auto pixels = [&](int by, int r) { return image + static_cast<size_t>(3 * by + 1 + r) * width + 1; };
    auto flush = [&](int by) {
        for (int r = 0; r < 3; ++r) std::memcpy(pixels(by, r), slot(by) + r * span, span);
    };
    const uint8_t* in = image;
    for (int by = 0; by < H; ++by) {
        if (by >= 3) flush(by - 3);
        uint8_t* out = slot(by);
        for (int r = 0; r < 3; ++r) std::memcpy(out + r * span, pixels(by, r), span);
        for (int bx = 0; bx < W; ++bx) {
            const int g = gndMap[by * W + bx];
            if (g == 0) continue;
            const int f = kBins * period_class(g) + Table_DIR[dirMap[by * W + bx] & 0x7F];
            const int32_t* rows = &gRowDataBuf1_T[kTaps * f];
            const int32_t* cols = &gColDataBuf1_T[kTaps * f];
            const int32_t* w = &gTmpDataBuf_T[kTaps * f];
            const int x0 = 3 * bx + 1, y0 = 3 * by + 1;
            const bool interior = x0 - kReach >= 0 && y0 - kReach >= 0 &&
                                  x0 + 2 + kReach < width && y0 + 2 + kReach < height;
            if (interior) {
                int off[kTaps];
                for (int t = 0; t < kTaps; ++t) off[t] = rows[t] * width + cols[t];
                for (int r = 0; r < 3; ++r) {
                    const uint8_t* p = in + static_cast<size_t>(y0 + r) * width + x0;
                    uint8_t* o = out + r * span + 3 * bx;
                    for (int c = 0; c < 3; ++c) {
                        int v = 32512 + 256 * p[c];
                        for (int t = 0; t < kTaps; ++t) v += w[t] * (p[c + off[t]] + p[c - off[t]]);
                        o[c] = clamp_out(v);
                    }
                }
                continue;
            }
            for (int y = y0; y < y0 + 3; ++y) {
                for (int x = x0; x < x0 + 3; ++x) {
                    // Only the samples inside the image take part.
                    int v = 32512;
                    const int centre = in[static_cast<size_t>(y) * width + x];
                    for (int t = 0; t < kTaps; ++t) {
                        for (int sgn = -1; sgn <= 1; sgn += 2) {
                            const int sx = x + sgn * cols[t], sy = y + sgn * rows[t];
                            if (sx < 0 || sy < 0 || sx >= width || sy >= height) continue;
                            v += w[t] * (in[static_cast<size_t>(sy) * width + sx] - centre);
                        }
                    }
                    out[(y - y0) * span + (x - 1)] = clamp_out(v);
                }
            }
        }
    }
    for (int by = std::max(0, H - 3); by < H; ++by) flush(by);
}
