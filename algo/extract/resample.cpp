// Image geometry of the extractor: 500 -> 320 dpi resampling (in place, 1/64
// pixel fractions) and the fixed-point bilinear rotation of descriptor
// patches, plus the older geometry routines the library still exports.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fpalgo_engine.h"

namespace {

// Row width limit for ConvertX_500Dpito320Dpi and the width limit and row buffer size of
// ConvertX_T500.
constexpr int kMaxRow = 812;      // horizontal table capacity
// Size of the position and fraction arrays of ResampleTable, and the height limit of the vertical
// converters.
constexpr int kMaxColumn = 1000;  // vertical table capacity

// Output size rounded to the nearest multiple of 4, ties up: 500 gives 320/4*4 = 320; 256 gives
// (163 + 2)/4*4 = 164.
int size320(int s) { return (s * 320 / 500 + 2) / 4 * 4; }

// Source position and 1/64 fraction of every output index but the last.
struct ResampleTable {
    // Output count; pos and frac are filled only for indices 0 .. n - 2.
    int n = 0;
    int pos[kMaxColumn];
    int frac[kMaxColumn];
};

void build_table(int s, ResampleTable& t) {
    t.n = size320(s);
    // Source advance per output pixel in 1/64 pixel, plus one: 500 -> 320 gives 32000/320 + 1 =
    // 101, so output 1 reads source 1 with fraction 37. For s >= 4, n <= s, so the step is at
    // least 65 and pos[i] >= i.
    int step = s * 64 / t.n + 1;
    for (int i = 0; i + 1 < t.n; ++i) {
        int q = i * step;
        // The clamp to s - 2 keeps pos + 1 inside the row. Only the position is clamped; frac
        // keeps the low six bits of q.
        t.pos[i] = std::min(q >> 6, s - 2);
        t.frac[i] = q & 63;
    }
}

}  // namespace

extern "C" {

// Resamples each of `rows` packed rows in place to width n, so rows are stored at the new stride.
// Out-of-range widths leave the image untouched and report the old width.
void ConvertX_500Dpito320Dpi(uint8_t* image, int width, int rows, int* newWidth) {
    if (!image || !newWidth) return;
    if (width < 4 || width > kMaxRow || rows <= 0) {
        *newWidth = width;
        return;
    }
    ResampleTable t;
    build_table(width, t);
    const int n = t.n;
    // Output row r never starts after source row r, and pos[i] >= i, so
    // every source byte is read before it is overwritten.
    for (int r = 0; r < rows; ++r) {
        const uint8_t* a = image + static_cast<size_t>(r) * width;
        uint8_t* b = image + static_cast<size_t>(r) * n;
        // Saved before the loop, as the output row can overlap the source row. The last source
        // pixel becomes the last output pixel unchanged.
        uint8_t last = a[width - 1];
        for (int i = 0; i + 1 < n; ++i)
            b[i] = static_cast<uint8_t>(
                (a[t.pos[i]] * (64 - t.frac[i]) + a[t.pos[i] + 1] * t.frac[i]) >> 6);
        b[n - 1] = last;
    }
    *newWidth = n;
}

// Vertical pass, top to bottom in place. Output row j blends source rows pos[j] and pos[j] + 1,
// both at or below j, so neither has been overwritten yet.
void ConvertY_500Dpito320Dpi(uint8_t* image, int width, int height, int* newHeight) {
    if (!image || !newHeight) return;
    if (height < 4 || height > kMaxColumn || width <= 0) {
        *newHeight = height;
        return;
    }
    ResampleTable t;
    build_table(height, t);
    const int n = t.n;
    for (int j = 0; j + 1 < n; ++j) {
        uint8_t* out = image + static_cast<size_t>(j) * width;
        const uint8_t* r0 = image + static_cast<size_t>(t.pos[j]) * width;
        const uint8_t* r1 = r0 + width;
        const int f = t.frac[j], g = 64 - t.frac[j];
        for (int x = 0; x < width; ++x) out[x] = static_cast<uint8_t>((r0[x] * g + r1[x] * f) >> 6);
    }
    // The last source row becomes the last output row. It is placed after the loop, which writes
    // only rows 0 .. n - 2. memmove handles the case where both rows are the same.
    std::memmove(image + static_cast<size_t>(n - 1) * width,
                 image + static_cast<size_t>(height - 1) * width, static_cast<size_t>(width));
    *newHeight = n;
}

// The horizontal pass runs first, and the vertical pass then uses the new width. The result is
// packed at the front of the same buffer as width320 x height320.
void DpiChg_500Dpito320Dpi(uint8_t* image, int width, int height, int* width320, int* height320) {
    if (!image || !width320 || !height320) return;
    ConvertX_500Dpito320Dpi(image, width, height, width320);
    ConvertY_500Dpito320Dpi(image, *width320, height, height320);
}

// Rotates about (width/2, height/2) with 1/1024 fixed-point sine and cosine. Output pixels whose
// source point falls outside the image stay 255. scratch must hold width * height bytes and ends
// up as a copy of the result.
void RotateImg_T(uint8_t* image, int width, int height, int angle, uint8_t* scratch) {
    if (!image || !scratch) return;
    if (width <= 0 || height <= 0) return;
    const int32_t s = SinInt1024(static_cast<int16_t>(angle));
    const int32_t c = CosInt1024(static_cast<int16_t>(angle));
    const int cx = width / 2, cy = height / 2;
    std::memset(scratch, 255, static_cast<size_t>(width) * height);
    // Source point of output (i, j) in 1/1024 pixel, stepped incrementally:
    // X = 1024 cx + (j - cx) c - (i - cy) s + 512, Y = 1024 cy + (j - cx) s + (i - cy) c + 512.
    int32_t row_x = 1024 * cx - cx * c + cy * s + 512;
    int32_t row_y = 1024 * cy - cx * s - cy * c + 512;
    for (int i = 0; i < height; ++i, row_x -= s, row_y += c) {
        int32_t X = row_x, Y = row_y;
        for (int j = 0; j < width; ++j, X += c, Y += s) {
            const int x0 = X >> 10, y0 = Y >> 10;
            // X < 0 is tested directly because the right shift of a negative value would not give
            // a usable column.
            if (X < 0 || x0 >= width || Y < 0 || y0 >= height) continue;
            const int32_t fx = X & 1023, fy = Y & 1023;
            // At the last column or row, the neighbour is the pixel itself.
            const int x1 = std::min(x0 + 1, width - 1), y1 = std::min(y0 + 1, height - 1);
            const uint8_t* p0 = image + static_cast<size_t>(y0) * width;
            const uint8_t* p1 = image + static_cast<size_t>(y1) * width;
            // The four weights add up to 2^20. The sum is therefore at most 255 * 2^20, which fits
            // in 32 bits, and the shift of 20 divides by the total weight.
            const int32_t v = (p0[x0] * (1024 - fx) * (1024 - fy) + p0[x1] * fx * (1024 - fy) +
                               p1[x0] * (1024 - fx) * fy + p1[x1] * fx * fy) >> 20;
            scratch[static_cast<size_t>(i) * width + j] = static_cast<uint8_t>(std::min(v, 255));
        }
    }
    std::memcpy(image, scratch, static_cast<size_t>(width) * height);
}

// Bilinear sample in 1/32 pixel. mode is the number of interleaved channels and may only be 1 or
// 3; other modes give 0, and points outside the image give 255. Channel ch goes into byte ch of
// the result. For example, x = 2.5 gives fx = 16, an even blend of columns 2 and 3.
int bilinear(const uint8_t* data, int width, int height, int mode, double x, double y) {
    if (!data) return 255;
    if (x < 0 || y < 0 || x >= width || y >= height) return 255;
    if (mode != 1 && mode != 3) return 0;
    const int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
    const int x1 = std::min(x0 + 1, width - 1), y1 = std::min(y0 + 1, height - 1);
    const int fx = static_cast<int>((x - x0) * 32), fy = static_cast<int>((y - y0) * 32);
    const int channels = mode;
    int result = 0;
    for (int ch = 0; ch < channels; ++ch) {
        auto at = [&](int yy, int xx) {
            return static_cast<int>(data[(static_cast<size_t>(yy) * width + xx) * channels + ch]);
        };
        const int v = (at(y0, x0) * (32 - fx) * (32 - fy) + at(y0, x1) * fx * (32 - fy) +
                       at(y1, x0) * (32 - fx) * fy + at(y1, x1) * fx * fy) >> 10;
        result |= (v & 0xFF) << (8 * ch);
    }
    return result;
}

// Floating-point counterpart of RotateImg_T, sampling one channel through bilinear. If the
// allocation fails, the image is left unchanged.
void RotateImg(uint8_t* image, int width, int height, int angle) {
    if (!image) return;
    if (width <= 0 || height <= 0) return;
    uint8_t* out = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(width) * height));
    if (!out) return;
    const float sn = SinInt_ID(static_cast<int16_t>(angle));
    const float cs = CosInt_ID(static_cast<int16_t>(angle));
    const int cx = width / 2, cy = height / 2;
    for (int i = 0; i < height; ++i)
        for (int j = 0; j < width; ++j) {
            const float x = cx + (j - cx) * cs - (i - cy) * sn + 0.5f;
            const float y = cy + (j - cx) * sn + (i - cy) * cs + 0.5f;
            out[static_cast<size_t>(i) * width + j] =
                static_cast<uint8_t>(bilinear(image, width, height, 1, x, y));
        }
    std::memcpy(image, out, static_cast<size_t>(width) * height);
    std::free(out);
}

// Doubles the image in place, with each dimension capped at 1000. The buffer must hold W * H
// bytes. The source is copied first because the output uses a different stride. Odd output
// positions average their two or four source neighbours, clamped at the edges.
void ImageZoomIn(uint8_t* image, int width, int height) {
    if (!image) return;
    if (width <= 0 || height <= 0) return;
    const int W = std::min(2 * width, 1000), H = std::min(2 * height, 1000);
    std::vector<uint8_t> src(image, image + static_cast<size_t>(width) * height);
    auto at = [&](int y, int x) {
        return static_cast<int>(
            src[static_cast<size_t>(std::min(y, height - 1)) * width + std::min(x, width - 1)]);
    };
    for (int Y = H - 1; Y >= 0; --Y)
        for (int X = W - 1; X >= 0; --X) {
            const int x = X >> 1, y = Y >> 1;
            int v;
            if ((X & 1) && (Y & 1))
                v = (at(y, x) + at(y, x + 1) + at(y + 1, x) + at(y + 1, x + 1)) >> 2;
            else if (X & 1)
                v = (at(y, x) + at(y, x + 1)) >> 1;
            else if (Y & 1)
                v = (at(y, x) + at(y + 1, x)) >> 1;
            else
                v = at(y, x);
            image[static_cast<size_t>(Y) * W + X] = static_cast<uint8_t>(v);
        }
}

// Keeps every second pixel of every second row, packed at width/2. Each read index 2y*width + 2x
// is at or past the write index, so in-place writing only overwrites pixels already read.
void ImageDpiDown(uint8_t* image, int width, int height) {
    if (!image) return;
    if (height < 2 || width <= 0) return;
    const int w = width / 2, h = height / 2;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image[static_cast<size_t>(y) * w + x] = image[static_cast<size_t>(2 * y) * width + 2 * x];
}

// Fixed half-pixel step: output i reads source i/2 with fraction 0 or 64 of 128. Rows are handled
// from last to first and each is copied to a buffer before writing, so a wider output never
// overwrites a source row that is still unread.
void ConvertX_T500(uint8_t* image, int newWidth, int, int oldWidth, int rows) {
    if (!image) return;
    if (oldWidth < 2 || oldWidth > kMaxRow || newWidth < 1 || newWidth > kMaxRow || rows <= 0)
        return;
    uint8_t row[kMaxRow];
    for (int r = rows - 1; r >= 0; --r) {
        std::memcpy(row, image + static_cast<size_t>(r) * oldWidth, static_cast<size_t>(oldWidth));
        uint8_t* out = image + static_cast<size_t>(r) * newWidth;
        for (int i = 0; i + 1 < newWidth; ++i) {
            const int p = std::min((i * 64) >> 7, oldWidth - 2), f = (i * 64) & 127;
            out[i] = static_cast<uint8_t>((row[p] * (128 - f) + row[p + 1] * f) >> 7);
        }
        out[newWidth - 1] = row[oldWidth - 1];
    }
}

void ConvertY_T500(uint8_t* image, int width, int newHeight, int, int oldHeight) {
    if (!image) return;
    if (oldHeight < 2 || newHeight < 1 || newHeight > kMaxColumn || width <= 0) return;
    // The old last row is moved to the new last row before the loop, which then fills rows
    // newHeight - 2 down to 0. Even rows have f = 0, so row 0 does not depend on row 1, which is
    // already rewritten by then.
    std::memmove(image + static_cast<size_t>(newHeight - 1) * width,
                 image + static_cast<size_t>(oldHeight - 1) * width, static_cast<size_t>(width));
    std::vector<uint8_t> r0(static_cast<size_t>(width)), r1(static_cast<size_t>(width));
    for (int j = newHeight - 2; j >= 0; --j) {
        const int p = std::min((j * 64) >> 7, oldHeight - 2), f = (j * 64) & 127;
        std::memcpy(r0.data(), image + static_cast<size_t>(p) * width, r0.size());
        std::memcpy(r1.data(), image + static_cast<size_t>(p + 1) * width, r1.size());
        uint8_t* out = image + static_cast<size_t>(j) * width;
        for (int x = 0; x < width; ++x)
            out[x] = static_cast<uint8_t>((r0[x] * (128 - f) + r1[x] * f) >> 7);
    }
}

// The horizontal pass keeps oldHeight rows at stride newWidth, and the vertical pass then rescales
// those rows to newHeight.
void ChansformImgTwo(uint8_t* image, int newWidth, int newHeight, int oldWidth, int oldHeight) {
    ConvertX_T500(image, newWidth, 0, oldWidth, oldHeight);
    ConvertY_T500(image, newWidth, newHeight, 0, oldHeight);
}

}  // extern "C"
