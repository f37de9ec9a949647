// Spectral descriptors: for every final minutia a 48 x 48 patch of the
// 320-dpi image, turned to the minutia direction, and 19 magnitude bytes of
// the fixed-point Fourier transforms of its centred 16 x 16 and 32 x 32
// blocks; byte 301 of the record summarises the print's mean energy.
#include <cmath>
#include <cstring>

#include "fpalgo_engine.h"

extern "C" const int32_t SortTab_32[32] = {0, 16, 8,  24, 4, 20, 12, 28, 2, 18, 10, 26, 6, 22, 14, 30,
                                           1, 17, 9,  25, 5, 21, 13, 29, 3, 19, 11, 27, 7, 23, 15, 31};

namespace {

// W_t = (C_t - i S_t) / 1024 for e^(-2 pi i t / 32); the values are these
// exactly (1005 and 195, not the rounded 1004 and 200).
constexpr int64_t kCos[16] = {1024, 1005, 942, 848, 724, 572, 400, 195,
                              0,    -195, -400, -572, -724, -848, -942, -1005};
constexpr int64_t kSin[16] = {0,    195, 400, 572, 724, 848, 942, 1005,
                              1024, 1005, 942, 848, 724, 572, 400, 195};

constexpr int kPatch = 48;
constexpr int kMaxVectors = 38;

// One butterfly of the decimation in frequency: a gets the sum, b the
// difference turned by twiddle t (exact for t = 0 and t = 8).
inline void butterfly(int64_t* re, int64_t* im, int a, int b, int t) {
    const int64_t pr = re[a], pi = im[a], qr = re[b], qi = im[b];
    re[a] = pr + qr;
    im[a] = pi + qi;
    const int64_t dr = pr - qr, di = pi - qi;
    if (t == 0) {
        re[b] = dr;
        im[b] = di;
    } else if (t == 8) {
        re[b] = di;
        im[b] = -dr;
    } else {
        // Arithmetic shifts: rounding towards minus infinity.
        re[b] = (dr * kCos[t] + di * kSin[t]) >> 10;
        im[b] = (di * kCos[t] - dr * kSin[t]) >> 10;
    }
}

// Radix-2 decimation in frequency on n = 16 or 32 points (in place,
// bit-reversed output). Twiddle index t = 16 k / h.
void fft_dif(int64_t* re, int64_t* im, int n) {
    for (int h = n / 2; h >= 1; h /= 2)
        for (int g = 0; g < n; g += 2 * h)
            for (int k = 0; k < h; ++k) butterfly(re, im, g + k, g + k + h, 16 * k / h);
}

int reverse_bits(int k, int bits) {
    int r = 0;
    for (int b = 0; b < bits; ++b) r |= ((k >> b) & 1) << (bits - 1 - b);
    return r;
}

// Transform in natural order along a line of n values with stride `step`.
void fft_line(int64_t* re, int64_t* im, int n, int step) {
    int64_t lr[32], li[32];
    for (int k = 0; k < n; ++k) {
        lr[k] = re[k * step];
        li[k] = im[k * step];
    }
    fft_dif(lr, li, n);
    for (int k = 0; k < n; ++k) {
        const int src = n == 32 ? SortTab_32[k] : reverse_bits(k, 4);
        re[k * step] = lr[src];
        im[k * step] = li[src];
    }
}

// Two-dimensional transform, columns first, then rows; work holds n*n real
// parts followed by n*n imaginary parts.
void fft_2d(int64_t* re, int64_t* im, int n) {
    for (int c = 0; c < n; ++c) fft_line(re + c, im + c, n, n);
    for (int r = 0; r < n; ++r) fft_line(re + r * n, im + r * n, n, 1);
}

uint8_t magnitude16(int64_t re, int64_t im) {
    if (re > 8191) return 255;
    const int64_t sq = re * re + im * im;
    const int64_t e = static_cast<int64_t>(std::sqrt(static_cast<double>(sq)) * 255.0);
    return e >= (int64_t{1} << 20) ? 255 : static_cast<uint8_t>(e >> 12);
}

uint8_t magnitude32(int64_t re, int64_t im) {
    if (re > 32767) return 255;
    // The squares and their sum wrap at 32 bits here, unlike the 16 x 16 map.
    const uint32_t r = static_cast<uint32_t>(re), i = static_cast<uint32_t>(im);
    const uint32_t s = r * r + i * i;
    const int64_t e = static_cast<int64_t>(std::sqrt(static_cast<double>(s)) * 255.0);
    return e >= (int64_t{1} << 22) ? 255 : static_cast<uint8_t>(e >> 14);
}

// Centred magnitude map of an n x n transform: frequency u = (r - n/2) mod n,
// v = (c - n/2) mod n for rows n/2..n-1 and 0; the other rows by point symmetry.
template <typename Magnitude>
void centred_map(const int64_t* re, const int64_t* im, int n, uint8_t* map, Magnitude magnitude) {
    const int half = n / 2;
    for (int r = half; r <= n; ++r) {
        const int row = r % n, u = (row - half + n) % n;
        for (int c = 0; c < n; ++c) {
            const int v = (c - half + n) % n;
            map[row * n + c] = magnitude(re[u * n + v], im[u * n + v]);
        }
    }
    for (int r = 1; r < half; ++r)
        for (int c = 0; c < n; ++c) map[r * n + c] = map[(n - r) * n + (n - c) % n];
}

// The descriptors read only a few frequencies of each transform, so a line
// transform runs only the butterflies of fft_dif whose results lead to a
// wanted output, on the same values. Plan::need[s] marks the positions that
// must hold their value after stage s (half n >> (s + 1)); a butterfly is
// run when either of its results is needed.
struct Plan {
    uint32_t wanted = 0;  // natural-order output indices
    uint32_t need[5] = {0, 0, 0, 0, 0};
};

Plan make_plan(int n, uint32_t wanted) {
    const int bits = n == 32 ? 5 : 4;
    Plan plan;
    plan.wanted = wanted;
    for (int k = 0; k < n; ++k)
        if ((wanted >> k) & 1) plan.need[bits - 1] |= uint32_t{1} << reverse_bits(k, bits);
    for (int s = bits - 1; s > 0; --s) {
        const int h = n >> (s + 1);
        uint32_t before = plan.need[s];
        for (int p = 0; p < n; ++p)
            if ((plan.need[s] >> p) & 1) before |= uint32_t{1} << (p ^ h);
        plan.need[s - 1] = before;
    }
    return plan;
}

// The line of n values along `step`, transformed in place; only the wanted
// outputs are written back.
void fft_line_wanted(int64_t* re, int64_t* im, int n, int step, const Plan& plan) {
    const int bits = n == 32 ? 5 : 4;
    int64_t lr[32], li[32];
    for (int k = 0; k < n; ++k) {
        lr[k] = re[k * step];
        li[k] = im[k * step];
    }
    for (int s = 0, h = n / 2; h >= 1; ++s, h /= 2) {
        const uint32_t need = plan.need[s];
        for (int g = 0; g < n; g += 2 * h)
            for (int k = 0; k < h; ++k) {
                const int a = g + k, b = g + k + h;
                if (!(((need >> a) | (need >> b)) & 1)) continue;
                butterfly(lr, li, a, b, 16 * k / h);
            }
    }
    for (int k = 0; k < n; ++k) {
        if (!((plan.wanted >> k) & 1)) continue;
        const int src = reverse_bits(k, bits);
        re[k * step] = lr[src];
        im[k * step] = li[src];
    }
}

// A frequency (u, v) of an n x n transform, u along the columns.
struct Freq {
    int u, v;
};

// The plans of a two-dimensional transform, columns first, then the rows
// that hold wanted frequencies.
struct Plan2d {
    int n;
    Plan columns;
    Plan rows[32];
};

template <int N>
Plan2d make_plan_2d(int n, const Freq (&f)[N]) {
    uint32_t rows = 0, cols[32] = {0};
    for (const Freq& q : f) {
        rows |= uint32_t{1} << q.u;
        cols[q.u] |= uint32_t{1} << q.v;
    }
    Plan2d p;
    p.n = n;
    p.columns = make_plan(n, rows);
    for (int r = 0; r < n; ++r) p.rows[r] = make_plan(n, cols[r]);
    return p;
}

// The butterflies of fft_dif for all columns of the n x n matrix at once:
// a butterfly acts on two whole rows (one value per column), so each runs as
// a plain loop over the columns. Output row k of every column transform
// stays at row reverse_bits(k), and only the rows the plan needs are made.
void fft_columns(int64_t* re, int64_t* im, int n, const Plan& plan) {
    for (int s = 0, h = n / 2; h >= 1; ++s, h /= 2) {
        const uint32_t need = plan.need[s];
        for (int g = 0; g < n; g += 2 * h)
            for (int k = 0; k < h; ++k) {
                const int a = g + k, b = g + k + h;
                if (!(((need >> a) | (need >> b)) & 1)) continue;
                int64_t* __restrict ra = re + a * n;
                int64_t* __restrict ia = im + a * n;
                int64_t* __restrict rb = re + b * n;
                int64_t* __restrict ib = im + b * n;
                const int t = 16 * k / h;
                const int64_t wc = kCos[t], ws = kSin[t];
                for (int c = 0; c < n; ++c) {
                    const int64_t pr = ra[c], pi = ia[c], qr = rb[c], qi = ib[c];
                    ra[c] = pr + qr;
                    ia[c] = pi + qi;
                    const int64_t dr = pr - qr, di = pi - qi;
                    if (t == 0) {
                        rb[c] = dr;
                        ib[c] = di;
                    } else if (t == 8) {
                        rb[c] = di;
                        ib[c] = -dr;
                    } else {
                        rb[c] = (dr * wc + di * ws) >> 10;
                        ib[c] = (di * wc - dr * ws) >> 10;
                    }
                }
            }
    }
}

// The wanted frequencies of the transform, columns first, then rows: (u, v)
// ends at re[wanted_at(p, u, v)]; other entries are left as the first pass
// or the input had them.
void fft_2d_wanted(int64_t* re, int64_t* im, const Plan2d& p) {
    const int n = p.n, bits = n == 32 ? 5 : 4;
    fft_columns(re, im, n, p.columns);
    for (int r = 0; r < n; ++r)
        if (p.rows[r].wanted) {
            const int at = reverse_bits(r, bits) * n;
            fft_line_wanted(re + at, im + at, n, 1, p.rows[r]);
        }
}

int wanted_at(const Plan2d& p, const Freq& q) {
    return reverse_bits(q.u, p.n == 32 ? 5 : 4) * p.n + q.v;
}

// Rows and columns 8..39 of RotateImg_T's 48 x 48 result (the only ones the
// descriptors read), by the same arithmetic, into out (32 x 32).
void rotate_centre(const uint8_t* patch, int angle, uint8_t* out) {
    constexpr int n = kPatch, c0 = 8, m = 32;
    const int32_t s = SinInt1024(static_cast<int16_t>(angle));
    const int32_t c = CosInt1024(static_cast<int16_t>(angle));
    const int cx = n / 2, cy = n / 2;
    int32_t row_x = 1024 * cx - cx * c + cy * s + 512 - c0 * s + c0 * c;
    int32_t row_y = 1024 * cy - cx * s - cy * c + 512 + c0 * c + c0 * s;
    for (int i = 0; i < m; ++i, row_x -= s, row_y += c) {
        int32_t X = row_x, Y = row_y;
        for (int j = 0; j < m; ++j, X += c, Y += s) {
            const int x0 = X >> 10, y0 = Y >> 10;
            uint8_t v = 255;
            if (!(X < 0 || x0 >= n || Y < 0 || y0 >= n)) {
                const int32_t fx = X & 1023, fy = Y & 1023;
                const int x1 = x0 + 1 < n ? x0 + 1 : n - 1, y1 = y0 + 1 < n ? y0 + 1 : n - 1;
                const uint8_t* p0 = patch + y0 * n;
                const uint8_t* p1 = patch + y1 * n;
                const int32_t t = (p0[x0] * (1024 - fx) * (1024 - fy) + p0[x1] * fx * (1024 - fy) +
                                   p1[x0] * (1024 - fx) * fy + p1[x1] * fx * fy) >> 20;
                v = static_cast<uint8_t>(t < 255 ? t : 255);
            }
            out[i * m + j] = v;
        }
    }
}

}  // namespace

extern "C" {

void FFT1D_DIF_32Dots(int64_t re[32], int64_t im[32]) { if (!re || !im) return; fft_dif(re, im, 32); }

int FourierTransfer_Block_16Dots(const uint8_t block[256], uint8_t map[256], int, int64_t* work) {
    if (!block || !map || !work) return 0;
    int64_t* re = work;
    int64_t* im = work + 256;
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c) {
            re[r * 16 + c] = block[(15 - r) * 16 + c];  // turned upside down
            im[r * 16 + c] = 0;
        }
    fft_2d(re, im, 16);
    centred_map(re, im, 16, map, magnitude16);
    return 0;
}

int FourierTransfer_Block_32Dots(const uint8_t block[1024], uint8_t map[1024], int, int64_t* work) {
    if (!block || !map || !work) return 0;
    int64_t* re = work;
    int64_t* im = work + 1024;
    for (int k = 0; k < 1024; ++k) {
        re[k] = block[k];
        im[k] = 0;
    }
    fft_2d(re, im, 32);
    centred_map(re, im, 32, map, magnitude32);
    return 0;
}

void Gettzdneighbor_kest_mar_new(const uint8_t* image320, int width320, int height320,
                                 uint8_t record[1024]) {
    if (!image320 || !record) return;
    const int n = record[1];
    if (n == 0) return;
    const int m = n < kMaxVectors ? n : kMaxVectors;

    uint8_t patch[kPatch * kPatch];
    int64_t work[2 * 1024];
    int64_t total = 0;

    // The frequencies (u, v) of the 6 bytes taken from the centred 16 x 16
    // magnitude map and the 13 from the 32 x 32 map: map entry (n/2 + u,
    // (n/2 + v) mod n) is the magnitude at (u, v mod n).
    static constexpr Freq kWanted16[6] = {{5, 1}, {4, 0}, {3, 2}, {3, 14}, {2, 0}, {1, 15}};
    static constexpr Freq kWanted32[13] = {{9, 1}, {8, 0}, {8, 31}, {7, 2},  {7, 30}, {6, 3}, {6, 0},
                                           {6, 29}, {5, 2}, {5, 30}, {4, 1}, {4, 0},  {3, 31}};
    const Plan2d plan16 = make_plan_2d(16, kWanted16);
    const Plan2d plan32 = make_plan_2d(32, kWanted32);

    for (int i = 0; i < m; ++i) {
        const uint8_t* b = record + 2 + 4 * i;
        const int x = b[0] + 256 * ((b[3] >> 2) & 3);
        const int y = b[1] + 256 * ((b[3] >> 4) & 3);
        const int a = b[2] + 256 * ((b[3] >> 1) & 1);
        const int rotation = 360 - a;
        const int xs = 320 * x / 500, ys = 320 * y / 500;

        for (int row = 0; row < kPatch; ++row) {
            const int yy = ys - 24 + row;
            for (int col = 0; col < kPatch; ++col) {
                const int xx = xs - 24 + col;
                // Image column 0 counts as outside.
                const bool inside = yy >= 0 && yy < height320 && xx >= 1 && xx < width320;
                patch[row * kPatch + col] =
                    inside ? image320[static_cast<size_t>(yy) * width320 + xx] : 255;
            }
        }
        uint8_t turned[32 * 32];
        rotate_centre(patch, rotation, turned);
        // The 16 x 16 block turned upside down, as FourierTransfer_Block_16Dots reads it.
        int64_t* re = work;
        int64_t* im = work + 256;
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < 16; ++c) {
                re[r * 16 + c] = turned[(8 + 15 - r) * 32 + 8 + c];
                im[r * 16 + c] = 0;
            }
        fft_2d_wanted(re, im, plan16);
        uint8_t* vec = record + SPECTRUM_VECTOR_OFFSET + SPECTRUM_VECTOR_SIZE * i;
        for (int k = 0; k < 6; ++k) {
            const Freq q = kWanted16[k];
            vec[k] = magnitude16(re[wanted_at(plan16, q)], im[wanted_at(plan16, q)]);
        }
        re = work;
        im = work + 1024;
        for (int k = 0; k < 1024; ++k) {
            re[k] = turned[k];
            im[k] = 0;
        }
        fft_2d_wanted(re, im, plan32);
        for (int k = 0; k < 13; ++k) {
            const Freq q = kWanted32[k];
            vec[6 + k] = magnitude32(re[wanted_at(plan32, q)], im[wanted_at(plan32, q)]);
        }
        int sum = 0;
        for (int k = 3; k < SPECTRUM_VECTOR_SIZE; ++k) sum += vec[k];
        total += sum >> 4;
    }
    record[SPECTRUM_ENERGY_OFFSET] = static_cast<uint8_t>(total / m);
}

}  // extern "C"
