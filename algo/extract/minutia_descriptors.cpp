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

// Radix-2 decimation in frequency on n = 16 or 32 points (in place,
// bit-reversed output). Twiddle index t = 16 k / h.
void fft_dif(int64_t* re, int64_t* im, int n) {
    for (int h = n / 2; h >= 1; h /= 2)
        for (int g = 0; g < n; g += 2 * h)
            for (int k = 0; k < h; ++k) {
                const int a = g + k, b = g + k + h;
                const int64_t pr = re[a], pi = im[a], qr = re[b], qi = im[b];
                re[a] = pr + qr;
                im[a] = pi + qi;
                const int64_t dr = pr - qr, di = pi - qi;
                const int t = 16 * k / h;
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
    uint8_t b16[256], b32[1024], map16[256], map32[1024];
    int64_t work[2 * 1024];
    uint8_t* scratch = reinterpret_cast<uint8_t*>(work);  // the rotation's scratch
    int64_t total = 0;

    // (u, v) of the 6 bytes taken from the 16 x 16 map and the 13 from the 32 x 32 map.
    static const int8_t k16[6][2] = {{5, 1}, {4, 0}, {3, 2}, {3, -2}, {2, 0}, {1, -1}};
    static const int8_t k32[13][2] = {{9, 1}, {8, 0},  {8, -1}, {7, 2},  {7, -2}, {6, 3}, {6, 0},
                                      {6, -3}, {5, 2}, {5, -2}, {4, 1},  {4, 0},  {3, -1}};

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
        RotateImg_T(patch, kPatch, kPatch, rotation, scratch);
        for (int r = 0; r < 16; ++r) std::memcpy(b16 + 16 * r, patch + (16 + r) * kPatch + 16, 16);
        for (int r = 0; r < 32; ++r) std::memcpy(b32 + 32 * r, patch + (8 + r) * kPatch + 8, 32);
        FourierTransfer_Block_16Dots(b16, map16, 16, work);
        FourierTransfer_Block_32Dots(b32, map32, 32, work);

        uint8_t* vec = record + SPECTRUM_VECTOR_OFFSET + SPECTRUM_VECTOR_SIZE * i;
        for (int k = 0; k < 6; ++k) vec[k] = map16[(8 + k16[k][0]) * 16 + ((8 + k16[k][1]) & 15)];
        for (int k = 0; k < 13; ++k)
            vec[6 + k] = map32[(16 + k32[k][0]) * 32 + ((16 + k32[k][1]) & 31)];
        int sum = 0;
        for (int k = 3; k < SPECTRUM_VECTOR_SIZE; ++k) sum += vec[k];
        total += sum >> 4;
    }
    record[SPECTRUM_ENERGY_OFFSET] = static_cast<uint8_t>(total / m);
}

}  // extern "C"
