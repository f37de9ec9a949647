// Image transform utilities: a floating-point spectrum image for testing, an
// integer radix-2 FFT of up to 128 points, the integer magnitude spectrum of
// an image, and small matrix and pixel helpers.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fpalgo_engine.h"

namespace {

constexpr int kMaxFftLog2 = 7;  // FFT_New_INT keeps 128-entry arrays
// Largest transform length FFT_New_INT accepts, 128 points (log2 7).
constexpr int kMaxFft = 1 << kMaxFftLog2;

// Largest power of two not above v, for example 300 gives 256. Any v below 2 gives 1.
int largest_power_of_two(int v) {
    int p = 1;
    while (p * 2 <= v) p *= 2;
    return p;
}

// In-place single-precision radix-2 FFT of n points (bit reversal first,
// twiddles from a double-precision sine recurrence).
void float_fft(float* re, float* im, int n) {
    // j tracks the bit reversal of i incrementally. Swapping only when i < j exchanges each pair
    // once. n must be a power of two.
    for (int i = 1, j = 0; i < n; ++i) {
        int bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
    }
    // Stages double the butterfly span. The twiddle is advanced by the recurrence w *= exp(i
    // theta), with wpr = cos theta - 1 written as -2 sin^2(theta/2) to keep precision. Iterating k
    // outside g reuses one twiddle across all groups of the stage.
    for (int len = 2; len <= n; len <<= 1) {
        const double theta = -2.0 * M_PI / len;
        const double wpr = -2.0 * std::sin(0.5 * theta) * std::sin(0.5 * theta);
        const double wpi = std::sin(theta);
        double wr = 1.0, wi = 0.0;
        for (int k = 0; k < len / 2; ++k) {
            for (int g = 0; g < n; g += len) {
                const int a = g + k, b = g + k + len / 2;
                // The rotation is computed in double and rounded to float before the butterfly.
                const float tr = static_cast<float>(wr * re[b] - wi * im[b]);
                const float ti = static_cast<float>(wr * im[b] + wi * re[b]);
                re[b] = re[a] - tr;
                im[b] = im[a] - ti;
                re[a] += tr;
                im[a] += ti;
            }
            const double t = wr;
            wr += t * wpr - wi * wpi;
            wi += wi * wpr + t * wpi;
        }
    }
}

}  // namespace

extern "C" {

// One zeroed contiguous block plus an array of row pointers. free2d relies on row 0 pointing at
// the block start. Returns null for a non-positive size or a failed allocation, and frees the
// pointer array in that case.
float** malloc2d(int rows, int columns) {
    if (rows <= 0 || columns <= 0) return nullptr;
    float** m = static_cast<float**>(std::malloc(sizeof(float*) * static_cast<size_t>(rows)));
    if (!m) return nullptr;
    float* block = static_cast<float*>(std::calloc(static_cast<size_t>(rows) * columns, sizeof(float)));
    if (!block) {
        std::free(m);
        return nullptr;
    }
    for (int r = 0; r < rows; ++r) m[r] = block + static_cast<size_t>(r) * columns;
    return m;
}

void free2d(float** matrix) {
    if (!matrix) return;
    std::free(matrix[0]);
    std::free(matrix);
}

// v & (v - 1) clears the lowest set bit, so the result is zero only for a single bit: 64 gives 1,
// 96 and 0 give 0.
int powerOf2(int v) { return v > 0 && (v & (v - 1)) == 0 ? 1 : 0; }

// Red lands in the low byte and alpha in the top byte. Each channel is masked to 8 bits, so 300
// becomes 44.
uint32_t toRGBA(int r, int g, int b, int a) {
    return (static_cast<uint32_t>(r) & 0xFF) | (static_cast<uint32_t>(g) & 0xFF) << 8 |
           (static_cast<uint32_t>(b) & 0xFF) << 16 | (static_cast<uint32_t>(a) & 0xFF) << 24;
}

// Cyclic half shift that moves element (0,0) to (rows/2, columns/2). dst must be a different
// matrix from src, or entries are overwritten before they are read.
void center(float** src, float** dst, int rows, int columns) {
    if (!src || !dst) return;
    const int hr = rows / 2, hc = columns / 2;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) dst[(r + hr) % rows][(c + hc) % columns] = src[r][c];
}

// Square power-of-two images only; otherwise a warning is printed and dst is left untouched. The
// image is loaded transposed, transformed by rows and then by columns, and written back
// transposed, so dst has the orientation of src.
void testFFT(const uint8_t* src, uint8_t* dst, int height, int width) {
    if (!src || !dst) return;
    if (width <= 0 || height <= 0) return;
    std::vector<uint8_t> copy(src, src + static_cast<size_t>(width) * width);
    if (height != width || !powerOf2(width)) {
        std::puts("Warning: Image dimensions must be a power of 2");
        return;
    }
    std::printf("width %d, height %d\n", width, width);
    const int n = width;
    float** re = malloc2d(n, n);
    float** im = malloc2d(n, n);
    float** mag = malloc2d(n, n);
    float** centred = malloc2d(n, n);
    // If any allocation failed, dst is not written. free2d accepts the null matrices.
    if (re && im && mag && centred) {
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c) re[c][r] = copy[static_cast<size_t>(r) * n + c];  // transposed
        std::vector<float> lr(static_cast<size_t>(n)), li(static_cast<size_t>(n));
        for (int r = 0; r < n; ++r) float_fft(re[r], im[r], n);
        for (int c = 0; c < n; ++c) {
            for (int r = 0; r < n; ++r) {
                lr[r] = re[r][c];
                li[r] = im[r][c];
            }
            float_fft(lr.data(), li.data(), n);
            for (int r = 0; r < n; ++r) {
                re[r][c] = lr[r];
                im[r][c] = li[r];
            }
        }
        float lo = INFINITY, hi = 0;
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c) {
                mag[r][c] = std::sqrt(re[r][c] * re[r][c] + im[r][c] * im[r][c]);
                if (mag[r][c] < lo) lo = mag[r][c];
            }
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c) {
                mag[r][c] -= lo;
                if (mag[r][c] > hi) hi = mag[r][c];
            }
        // A flat spectrum (an all-zero image) has no range to stretch: it stays 0.
        const float scale = hi > 0 ? 255.0f / hi : 0.0f;
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c) {
                // The factor 6.9 brightens weak components: any magnitude above hi / 6.9 saturates
                // at 255.
                float v = mag[r][c] * scale * 6.9f;
                mag[r][c] = v > 255 ? 255 : v;
            }
        center(mag, centred, n, n);
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c)
                dst[static_cast<size_t>(r) * n + c] = static_cast<uint8_t>(centred[c][r]);
    }
    free2d(re);
    free2d(im);
    free2d(mag);
    free2d(centred);
}

// Decimation in frequency. Stage s works on spans L = n >> s: the sum goes to a, and the
// difference rotated by twiddle k << s goes to b. Sums are not scaled between stages. Example of
// the truncated angle: n = 128, k = 1 gives -2. log2n = 0 copies the single point through.
int FFT_New_INT(const int32_t* reIn, const int32_t* imIn, int32_t* reOut, int32_t* imOut, int log2n) {
    if (!reIn || !imIn || !reOut || !imOut) return 0;
    if (log2n < 0 || log2n > kMaxFftLog2) return 0;
    const int n = 1 << log2n;
    int32_t cosk[kMaxFft / 2], sink[kMaxFft / 2];
    for (int k = 0; k < n / 2; ++k) {
        const int phi = -360 * k / n;  // truncated towards zero
        cosk[k] = CosInt1024(static_cast<int16_t>(phi));
        sink[k] = SinInt1024(static_cast<int16_t>(phi));
    }
    int32_t buf[2][2][kMaxFft];  // ping-pong pair of (re, im)
    std::memcpy(buf[0][0], reIn, sizeof(int32_t) * static_cast<size_t>(n));
    std::memcpy(buf[0][1], imIn, sizeof(int32_t) * static_cast<size_t>(n));
    // Each stage reads buf[cur] and writes the other buffer, so cur names the final result.
    int cur = 0;
    for (int s = 0; s < log2n; ++s) {
        const int L = n >> s;
        int32_t* xr = buf[cur][0];
        int32_t* xi = buf[cur][1];
        int32_t* yr = buf[1 - cur][0];
        int32_t* yi = buf[1 - cur][1];
        for (int g = 0; g < n; g += L)
            for (int k = 0; k < L / 2; ++k) {
                const int a = g + k, b = g + k + L / 2;
                yr[a] = xr[a] + xr[b];
                yi[a] = xi[a] + xi[b];
                const int64_t dr = static_cast<int64_t>(xr[a]) - xr[b];
                const int64_t di = static_cast<int64_t>(xi[a]) - xi[b];
                const int64_t c = cosk[k << s], sn = sink[k << s];
                yr[b] = static_cast<int32_t>((dr * c - di * sn) >> 10);
                yi[b] = static_cast<int32_t>((dr * sn + di * c) >> 10);
            }
        cur = 1 - cur;
    }
    int32_t last = 0;
    // Undoes the bit-reversed output order: for log2n = 3, k = 1 (001) reads entry 4 (100).
    for (int k = 0; k < n; ++k) {
        int r = 0;
        for (int b = 0; b < log2n; ++b) r |= ((k >> b) & 1) << (log2n - 1 - b);
        reOut[k] = buf[cur][0][r];
        imOut[k] = last = buf[cur][1][r];
    }
    // The imaginary part of the last output point. 0 also signals rejected arguments, so it cannot
    // tell a failure apart.
    return last;
}

// Only the top-left W x H corner is transformed, each side the largest power of two up to 128; a
// 300 x 400 image uses 128 x 128. That corner is overwritten by the quadrant-swapped magnitude,
// and the other pixels stay. Returns 0, or -1 on bad arguments or failed allocation.
int Fourier_New_INT(uint8_t* image, int width, int height, int mode) {
    if (!image) return -1;
    if (width <= 0 || height <= 0) return -1;
    // The transform size is limited to what FFT_New_INT's arrays hold.
    const int W = std::min(largest_power_of_two(width), kMaxFft);
    const int H = std::min(largest_power_of_two(height), kMaxFft);
    const size_t bytes = 4 * static_cast<size_t>(width) * height;
    int32_t* re = static_cast<int32_t*>(std::malloc(bytes));
    int32_t* im = static_cast<int32_t*>(std::malloc(bytes));
    int32_t* tre = static_cast<int32_t*>(std::malloc(bytes));
    int32_t* tim = static_cast<int32_t*>(std::malloc(bytes));
    if (!re || !im || !tre || !tim) {
        std::free(re);
        std::free(im);
        std::free(tre);
        std::free(tim);
        return -1;
    }
    // W and H are powers of two, so these loops give their exact log2.
    int log2w = 0, log2h = 0;
    while ((1 << log2w) < W) ++log2w;
    while ((1 << log2h) < H) ++log2h;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            re[y * W + x] = image[static_cast<size_t>(y) * width + x];
            im[y * W + x] = 0;
        }
    // Row transforms go to tre and tim. Each column is then gathered into cr and ci, transformed,
    // and stored back in re and im.
    for (int y = 0; y < H; ++y) FFT_New_INT(re + y * W, im + y * W, tre + y * W, tim + y * W, log2w);
    int32_t cr[kMaxFft], ci[kMaxFft], orr[kMaxFft], oi[kMaxFft];
    for (int x = 0; x < W; ++x) {
        for (int y = 0; y < H; ++y) {
            cr[y] = tre[y * W + x];
            ci[y] = tim[y * W + x];
        }
        FFT_New_INT(cr, ci, orr, oi, log2h);
        for (int y = 0; y < H; ++y) {
            re[y * W + x] = orr[y];
            im[y * W + x] = oi[y];
        }
    }
    // value = (10 x mag + q/2) / q, rounded to nearest and capped at 255. In the default mode, mag
    // 5000 gives (50000 + 500) / 1000 = 50. Any mode other than 16 or 32 uses q = 1000.
    int64_t q = 1000, h = 500;
    if (mode == 16) {
        q = 13760000;
        h = 6880000;
    } else if (mode == 32) {
        q = 238700000;
        h = 119350000;
    }
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const int64_t r = re[y * W + x], i = im[y * W + x];
            int64_t sq = r * r + i * i;
            if (sq > INT32_MAX) sq = INT32_MAX;  // SqrtLong_ID saturates there anyway
            const int64_t mag = SqrtLong_ID(static_cast<int32_t>(sq));
            int64_t value = (10 * mag + h) / q;
            if (value > 255) value = 255;
            // Writing into the image here only changes pixels whose values were already copied
            // into re at the start.
            image[static_cast<size_t>((y + H / 2) % H) * width + (x + W / 2) % W] =
                static_cast<uint8_t>(value);
        }
    std::free(re);
    std::free(im);
    std::free(tre);
    std::free(tim);
    return 0;
}

}  // extern "C"
