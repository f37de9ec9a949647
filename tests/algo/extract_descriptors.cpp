// 320-dpi resampling, patch rotation, the fixed-point block transforms and
// the spectral descriptors written into the extractor record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "fpalgo_engine.h"
#include "testkit.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Scales a length to 320/500 of itself and rounds to the nearest multiple of 4. For example, 256
// gives 81920 / 500 = 163, then (163 + 2) / 4 * 4 = 164; 400 gives exactly 256.
int ref_size320(int s) { return (s * 320 / 500 + 2) / 4 * 4; }

// Out-of-place resampling of one line of s samples to n samples.
Bytes ref_resample_line(const uint8_t* a, int s, int stride) {
    // The step is a source advance per output sample in 1/64 units, rounded up by the +1. For s =
    // 400 and n = 256 it is 25600 / 256 + 1 = 101.
    int n = ref_size320(s), step = s * 64 / n + 1;
    Bytes out(static_cast<size_t>(n));
    // The last output is left out here and set below, so it is always the source's final sample
    // rather than an interpolation.
    for (int i = 0; i + 1 < n; ++i) {
        // Clamping to s - 2 keeps p + 1 inside the line. With s = 400 and step 101, output 254
        // sits at 25654 >> 6 = 400, so it falls back to 398 with fraction 25654 & 63 = 54.
        int p = std::min((i * step) >> 6, s - 2), f = (i * step) & 63;
        // The two weights add up to 64, so the >> 6 gives a truncated linear blend of neighbours p
        // and p + 1, which are stride apart.
        out[i] = static_cast<uint8_t>((a[p * stride] * (64 - f) + a[(p + 1) * stride] * f) >> 6);
    }
    out[n - 1] = a[(s - 1) * stride];
    return out;
}

// The passes run in a fixed order, rows first and then columns, because the truncation in each
// pass makes the result depend on that order. tmp is nw wide and still h tall, so the column pass
// reads it with a stride of nw.
Bytes ref_resample(const Bytes& img, int w, int h) {
    int nw = ref_size320(w), nh = ref_size320(h);
    Bytes tmp(static_cast<size_t>(nw) * h), out(static_cast<size_t>(nw) * nh);
    for (int r = 0; r < h; ++r) {
        Bytes row = ref_resample_line(&img[static_cast<size_t>(r) * w], w, 1);
        std::copy(row.begin(), row.end(), tmp.begin() + static_cast<long>(r) * nw);
    }
    for (int c = 0; c < nw; ++c) {
        Bytes col = ref_resample_line(&tmp[c], h, nw);
        for (int r = 0; r < nh; ++r) out[static_cast<size_t>(r) * nw + c] = col[r];
    }
    return out;
}

// Recursive decimation-in-frequency transform in natural order, written from
// the butterfly rule: sums go to the even outputs, twiddled differences to the odd.
const int64_t kC[16] = {1024, 1005, 942, 848, 724, 572, 400, 195, 0, -195, -400, -572, -724, -848, -942, -1005};
// Both tables are indexed by t = 32k/m. Products with them are shifted right by 10, so they are in
// units of 1/1024. Entries 0 and 8 are never read, because the transform handles those two cases
// without multiplying.
const int64_t kS[16] = {0, 195, 400, 572, 724, 848, 942, 1005, 1024, 1005, 942, 848, 724, 572, 400, 195};

// m must be a power of two. Each level splits the m values into m/2 sums and m/2 differences,
// transforms each half recursively, then interleaves them so the output stays in natural order.
// For m = 16, t = 2k, so the 16-point case uses every other table entry.
void ref_dif(std::vector<int64_t>& re, std::vector<int64_t>& im) {
    size_t m = re.size();
    if (m == 1) return;
    size_t h = m / 2;
    std::vector<int64_t> tr(h), ti(h), br(h), bi(h);
    for (size_t k = 0; k < h; ++k) {
        int64_t dr = re[k] - re[k + h], di = im[k] - im[k + h];
        tr[k] = re[k] + re[k + h];
        ti[k] = im[k] + im[k + h];
        int t = static_cast<int>(32 * k / m);
        // For t = 0 the difference passes through unchanged, and t = 8 is an exact multiply by -i.
        // Neither case rounds, while the general case floors its result through the arithmetic >>
        // 10.
        if (t == 0) { br[k] = dr; bi[k] = di; }
        else if (t == 8) { br[k] = di; bi[k] = -dr; }
        else { br[k] = (dr * kC[t] + di * kS[t]) >> 10; bi[k] = (di * kC[t] - dr * kS[t]) >> 10; }
    }
    ref_dif(tr, ti);
    ref_dif(br, bi);
    for (size_t k = 0; k < h; ++k) {
        re[2 * k] = tr[k]; im[2 * k] = ti[k];
        re[2 * k + 1] = br[k]; im[2 * k + 1] = bi[k];
    }
}

// The 2-D transform of an n x n block (columns, then rows) and its magnitude byte rule.
void ref_2d(const uint8_t* block, int n, bool flip, std::vector<int64_t>& re, std::vector<int64_t>& im) {
    // Only the real part is loaded from the block and the imaginary part starts at zero. With flip
    // set (the 16-point case), block rows are read bottom to top.
    re.assign(static_cast<size_t>(n * n), 0);
    im.assign(static_cast<size_t>(n * n), 0);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) re[r * n + c] = block[(flip ? n - 1 - r : r) * n + c];
    std::vector<int64_t> lr(static_cast<size_t>(n)), li(static_cast<size_t>(n));
    for (int pass = 0; pass < 2; ++pass)
        for (int line = 0; line < n; ++line) {
            for (int k = 0; k < n; ++k) {
                // Pass 0 gathers column `line` into the work line (stride n) and pass 1 gathers
                // row `line`, so every column is transformed before any row.
                int idx = pass == 0 ? k * n + line : line * n + k;
                lr[k] = re[idx]; li[k] = im[idx];
            }
            ref_dif(lr, li);
            for (int k = 0; k < n; ++k) {
                int idx = pass == 0 ? k * n + line : line * n + k;
                re[idx] = lr[k]; im[idx] = li[k];
            }
        }
}

// Turns a complex value into a byte scaled by 255/4096 for n = 16 and by 255/16384 for n = 32. It
// returns 255 once re alone passes the limit, or once the scaled root reaches 2^20 or 2^22. For n
// = 32 only the low 32 bits of the sum of squares are kept before the root. Example: a magnitude
// of 4096 at n = 16 gives e = 1044480, below 2^20, and 1044480 >> 12 = 255.
uint8_t ref_mag(int64_t re, int64_t im, int n) {
    if (n == 16) {
        if (re > 8191) return 255;
        int64_t e = static_cast<int64_t>(std::sqrt(double(re * re + im * im)) * 255.0);
        return e >= (1 << 20) ? 255 : uint8_t(e >> 12);
    }
    if (re > 32767) return 255;
    uint64_t s = (uint64_t(re) * uint64_t(re) + uint64_t(im) * uint64_t(im)) & 0xFFFFFFFFu;
    int64_t e = static_cast<int64_t>(std::sqrt(double(s)) * 255.0);
    return e >= (1 << 22) ? 255 : uint8_t(e >> 14);
}

// A 1024-byte record holding a Minex string of minutiae (x, y, angle 1..360).
struct Minutia { int x, y, angle; };
// Byte 0 is 0, byte 1 holds the count, and each minutia takes 4 bytes from offset 2: the low bytes
// of x, y and angle, then a byte packing x bits 8–9 into bits 2–3, y bits 8–9 into bits 4–5, angle
// bit 8 into bit 1, and bit 6 set. Example: x 300, angle 360 give 0x2C, 0x68 and high bits 0x04 |
// 0x02 | 0x40. The fill value marks every byte not written here, so tests can tell which bytes the
// extractor changed.
Bytes record_with(const std::vector<Minutia>& ms, uint8_t fill) {
    Bytes rec(1024, fill);
    rec[0] = 0;
    rec[1] = static_cast<uint8_t>(ms.size());
    for (size_t i = 0; i < ms.size(); ++i) {
        uint8_t* b = &rec[2 + 4 * i];
        b[0] = uint8_t(ms[i].x & 0xFF);
        b[1] = uint8_t(ms[i].y & 0xFF);
        b[2] = uint8_t(ms[i].angle & 0xFF);
        b[3] = uint8_t(((ms[i].x >> 8) & 3) << 2 | ((ms[i].y >> 8) & 3) << 4 | ((ms[i].angle >> 8) & 1) << 1 | 0x40);
    }
    return rec;
}

}  // namespace

// The expected image is computed before the call because the call overwrites img in place. Only
// the first w320 * h320 bytes are compared afterwards.
TEST(Resample320, SizesStepsAndInPlaceResultMatchAnOutOfPlaceReference) {
    struct Case { int w, h, w320, h320; } cases[] = {
        {256, 360, 164, 232}, {400, 500, 256, 320}, {812, 1000, 520, 640}, {151, 167, 96, 108}, {388, 374, 248, 240}};
    for (const auto& c : cases) {
        Bytes img = testkit::random_bytes(static_cast<size_t>(c.w) * c.h, uint32_t(c.w * 1000 + c.h));
        Bytes expected = ref_resample(img, c.w, c.h);
        int w320 = 0, h320 = 0;
        DpiChg_500Dpito320Dpi(img.data(), c.w, c.h, &w320, &h320);
        ASSERT_EQ(w320, c.w320) << c.w;
        ASSERT_EQ(h320, c.h320) << c.h;
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), img.begin())) << c.w << "x" << c.h;
    }
}

TEST(Resample320, LastSampleIsTheSourceEdgeAndPositionsStayInside) {
    // A ramp row: output i must interpolate at i * step / 64 clamped to s - 2.
    Bytes row(400);
    for (int i = 0; i < 400; ++i) row[i] = uint8_t(i * 255 / 399);
    Bytes img = row;
    int n = 0;
    // With a height of 1 this resamples a single row, and n reports its new width.
    ConvertX_500Dpito320Dpi(img.data(), 400, 1, &n);
    ASSERT_EQ(n, 256);
    EXPECT_EQ(img[255], row[399]);
    // Columns 253, 254 sample at 398 (step 101 would give 399 and 400).
    EXPECT_EQ(img[254], uint8_t((row[398] * (64 - ((254 * 101) & 63)) + row[399] * ((254 * 101) & 63)) >> 6));
}

// Each expected pixel is the truncated mean of the 2x2 block whose top-left corner is that pixel,
// with the right and bottom neighbours clamped at the last column and row. The three angles must
// give identical results, so whole turns in either direction act like no turn.
TEST(RotatePatch, ZeroAndFullTurnsAveragePixelBlocks) {
    const int n = 48;
    Bytes src = testkit::random_bytes(n * n, 7);
    Bytes expected(n * n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            int i1 = std::min(i + 1, n - 1), j1 = std::min(j + 1, n - 1);
            expected[i * n + j] = uint8_t((src[i * n + j] + src[i * n + j1] + src[i1 * n + j] + src[i1 * n + j1]) >> 2);
        }
    Bytes scratch(n * n);
    for (int angle : {0, 360, -360}) {
        Bytes img = src;
        RotateImg_T(img.data(), n, n, angle, scratch.data());
        EXPECT_EQ(img, expected) << angle;
    }
}

TEST(RotatePatch, QuarterTurnSamplesTheTurnedSourceAndFillsWhite) {
    const int w = 48, h = 40, cx = w / 2, cy = h / 2;
    Bytes src = testkit::random_bytes(w * h, 11);
    Bytes img = src, scratch(w * h);
    RotateImg_T(img.data(), w, h, 90, scratch.data());
    int white = 0;
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j) {
            // A 90° turn about (cx, cy) maps output row i, column j to source column cx + cy - i
            // and row cy - cx + j. Sources that fall outside the image expect white.
            int x0 = cx + cy - i, y0 = cy - cx + j;  // s = 1024, c = 0, fractions 1/2
            int expect = 255;
            if (x0 >= 0 && x0 < w && y0 >= 0 && y0 < h) {
                int x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
                expect = (src[y0 * w + x0] + src[y0 * w + x1] + src[y1 * w + x0] + src[y1 * w + x1]) >> 2;
            } else {
                ++white;
            }
            ASSERT_EQ(img[i * w + j], expect) << i << "," << j;
        }
    // Because w ≠ h, some corners of the turned rectangle lie outside the source. For example,
    // output (0, 0) maps to source row -4, so at least one white pixel must appear.
    EXPECT_GT(white, 0);
}

// The engine's output is not in natural order, so SortTab_32[k] gives the slot holding bin k.
// Every third seed scales the real input by -37 to push large negative values through the flooring
// shifts, and the imaginary input is centred by subtracting 128.
TEST(BlockTransform, OneDimensionalMatchesTheRecursiveReference) {
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        Bytes v = testkit::random_bytes(64, seed);
        int64_t re[32], im[32];
        std::vector<int64_t> rr(32), ri(32);
        for (int k = 0; k < 32; ++k) {
            re[k] = rr[k] = int64_t(v[k]) * (seed % 3 ? 1 : -37);
            im[k] = ri[k] = int64_t(v[32 + k]) - 128;
        }
        FFT1D_DIF_32Dots(re, im);
        ref_dif(rr, ri);
        for (int k = 0; k < 32; ++k) {
            ASSERT_EQ(re[SortTab_32[k]], rr[k]) << seed << " " << k;
            ASSERT_EQ(im[SortTab_32[k]], ri[k]) << seed << " " << k;
        }
    }
}

TEST(BlockTransform, MapsMatchTheReferenceAndAreCentred) {
    std::vector<int64_t> work(2048);
    for (int n : {16, 32}) {
        for (uint32_t seed = 1; seed <= 5; ++seed) {
            Bytes block = testkit::random_bytes(static_cast<size_t>(n * n), seed * 31 + n);
            Bytes map(static_cast<size_t>(n * n));
            if (n == 16) {
                FourierTransfer_Block_16Dots(block.data(), map.data(), 16, work.data());
            } else {
                FourierTransfer_Block_32Dots(block.data(), map.data(), 32, work.data());
            }
            std::vector<int64_t> re, im;
            // The reference flips rows only for the 16-point block, and the 2048-entry work buffer
            // is shared by both sizes.
            ref_2d(block.data(), n, n == 16, re, im);
            int half = n / 2;
            for (int r = 0; r < n; ++r)
                for (int c = 0; c < n; ++c) {
                    uint8_t expect;
                    // Row 0 and rows from half upward hold the spectrum shifted so DC sits at
                    // (half, half): bin (u, v) = ((r - half) mod n, (c - half) mod n). The rows in
                    // between must mirror their point-symmetric partner; for n = 16, map[3][5]
                    // equals map[13][11].
                    if (r == 0 || r >= half) {
                        int u = (r - half + n) % n, v = (c - half + n) % n;
                        expect = ref_mag(re[u * n + v], im[u * n + v], n);
                    } else {
                        expect = map[(n - r) * n + (n - c) % n];
                    }
                    ASSERT_EQ(map[r * n + c], expect) << n << " " << r << "," << c;
                }
        }
    }
}

TEST(Descriptors, WhiteSurroundingsGiveZeroVectorsAndStripesHitTheirBin) {
    const int w = 200, h = 200;
    Bytes white(w * h, 255);
    // The 0xEE fill makes sure that zeros read back were written by the extractor.
    Bytes rec = record_with({{150, 150, 360}}, 0xEE);
    Gettzdneighbor_kest_mar_new(white.data(), w, h, rec.data());
    // An all-white neighbourhood must give an all-zero vector and a zero mean in byte 301.
    for (int k = 0; k < 19; ++k) EXPECT_EQ(rec[302 + k], 0) << k;
    EXPECT_EQ(rec[301], 0);

    // Horizontal stripes of period 4 under a minutia of direction 0 (angle 360:
    // no rotation): 8 cycles over the 32 x 32 block, energy at u = 8, v = 0.
    Bytes stripes(w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) stripes[y * w + x] = (y / 2) % 2 ? 0 : 255;
    rec = record_with({{150, 150, 360}}, 0xEE);
    Gettzdneighbor_kest_mar_new(stripes.data(), w, h, rec.data());
    // Vector byte 7 is the second 32-point entry, offset (8, 0) from the centre, so it takes the
    // stripes' energy. The other 32-point bytes must stay near zero.
    EXPECT_EQ(rec[302 + 7], 255);
    for (int k : {6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}) EXPECT_LE(rec[302 + k], 8) << k;
    int sum = 0;
    for (int k = 3; k < 19; ++k) sum += rec[302 + k];
    // Byte 301 takes each minutia's bytes 3..18, sums them and shifts right by 4, then divides the
    // total by the number of minutiae. Here there is one minutia, so it equals this value.
    EXPECT_EQ(rec[301], sum >> 4);
}

TEST(Descriptors, WritesExactlyTheVectorsOfItsMinutiae) {
    const int w = 256, h = 320;
    Bytes img = testkit::random_bytes(w * h, 5);
    Bytes rec = record_with({{10, 20, 90}, {300, 400, 180}, {0, 0, 1}}, 0xA5);
    Bytes before = rec;
    Gettzdneighbor_kest_mar_new(img.data(), w, h, rec.data());
    for (int i = 0; i < 1024; ++i) {
        // Three vectors occupy bytes 302..358 and byte 301 holds their mean. The 0xA5 fill must
        // survive everywhere else, including the minutia string.
        bool inside = i >= 301 && i <= 358;
        if (!inside) {
            ASSERT_EQ(rec[i], before[i]) << i;
        }
    }
    EXPECT_NE(std::memcmp(&rec[302], &before[302], 57), 0);

    Bytes empty = record_with({}, 0xA5);
    before = empty;
    Gettzdneighbor_kest_mar_new(img.data(), w, h, empty.data());
    // With a count of zero, nothing is written, byte 301 included.
    EXPECT_EQ(empty, before);

    // More than 38 minutiae in the string: only the first 38 are described.
    std::vector<Minutia> many;
    for (int i = 0; i < 40; ++i) many.push_back({20 + 9 * i, 30 + 7 * i, 1 + 9 * i});
    Bytes full = record_with(many, 0x5A);
    full[1] = 40;
    Gettzdneighbor_kest_mar_new(img.data(), w, h, full.data());
    // 38 vectors of 19 bytes end at byte 302 + 722 - 1 = 1023, the record's last byte. A changed
    // byte 1023 therefore shows that the 38th vector was written.
    EXPECT_NE(full[1023], 0x5A);
}

// The descriptor bytes of one minutia composed from the whole-patch
// functions: the 48 x 48 patch turned by RotateImg_T, the full 16 x 16 and
// 32 x 32 magnitude maps, and the 19 map entries the vector takes.
Bytes composed_vector(const Bytes& img, int w, int h, const Minutia& m) {
    // Minutia coordinates are scaled to 320 dpi by truncation; x 150 becomes 96. The 48x48 patch
    // is centred there, and pixels outside the image, or in column 0, read as 255.
    const int xs = 320 * m.x / 500, ys = 320 * m.y / 500;
    Bytes patch(48 * 48), scratch(48 * 48);
    for (int r = 0; r < 48; ++r)
        for (int c = 0; c < 48; ++c) {
            const int yy = ys - 24 + r, xx = xs - 24 + c;
            patch[r * 48 + c] = yy >= 0 && yy < h && xx >= 1 && xx < w ? img[yy * w + xx] : 255;
        }
    // Turning by 360 - angle leaves angle 360 unturned. The 16x16 and 32x32 blocks are then cut
    // from the centre of the turned patch, at offsets 16 and 8.
    RotateImg_T(patch.data(), 48, 48, 360 - m.angle, scratch.data());
    Bytes b16(256), b32(1024), map16(256), map32(1024);
    for (int r = 0; r < 16; ++r) std::memcpy(&b16[16 * r], &patch[(16 + r) * 48 + 16], 16);
    for (int r = 0; r < 32; ++r) std::memcpy(&b32[32 * r], &patch[(8 + r) * 48 + 8], 32);
    std::vector<int64_t> work(2048);
    FourierTransfer_Block_16Dots(b16.data(), map16.data(), 16, work.data());
    FourierTransfer_Block_32Dots(b32.data(), map32.data(), 32, work.data());
    // Each pair is a (row, column) offset from the map centre, 8 for the 16-point map and 16 for
    // the 32-point map. Columns wrap through the mask, so {3, -2} reads map16 row 11, column 6.
    // The six 16-point entries come first, then the thirteen 32-point ones.
    const int k16[6][2] = {{5, 1}, {4, 0}, {3, 2}, {3, -2}, {2, 0}, {1, -1}};
    const int k32[13][2] = {{9, 1}, {8, 0}, {8, -1}, {7, 2}, {7, -2}, {6, 3}, {6, 0},
                            {6, -3}, {5, 2}, {5, -2}, {4, 1}, {4, 0}, {3, -1}};
    Bytes v;
    for (const auto& k : k16) v.push_back(map16[(8 + k[0]) * 16 + ((8 + k[1]) & 15)]);
    for (const auto& k : k32) v.push_back(map32[(16 + k[0]) * 32 + ((16 + k[1]) & 31)]);
    return v;
}

// The descriptors transform only the frequencies they keep; every byte must
// be what the whole-patch functions give, for prints and noise, minutiae in
// the middle, at the edges and corners, and directions all round.
TEST(Descriptors, VectorsEqualThoseOfTheWholePatchTransforms) {
    const int w = 248, h = 240;
    Bytes stripes(w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            stripes[y * w + x] = static_cast<uint8_t>(127 + 120 * std::sin(0.7 * x + 0.3 * y));
    const Bytes pictures[] = {testkit::random_bytes(w * h, 11), stripes};
    std::vector<Minutia> ms;
    for (int i = 0; i < 38; ++i) {
        const int x = (i * 97) % 390, y = (i * 53) % 380;
        // Every fifth minutia sits on x = 0 and every seventh on y = 379, past the bottom once
        // scaled (242 > 240). Angles run over 1..360, and the 38 minutiae fill the record's vector
        // area.
        ms.push_back({i % 5 == 0 ? 0 : x, i % 7 == 0 ? 379 : y, 1 + (i * 37) % 360});
    }
    for (const Bytes& img : pictures) {
        Bytes rec = record_with(ms, 0);
        Gettzdneighbor_kest_mar_new(img.data(), w, h, rec.data());
        int64_t total = 0;
        for (size_t i = 0; i < ms.size(); ++i) {
            const Bytes want = composed_vector(img, w, h, ms[i]);
            const Bytes got(rec.begin() + 302 + 19 * i, rec.begin() + 302 + 19 * (i + 1));
            ASSERT_EQ(got, want) << "minutia " << i;
            int sum = 0;
            for (int k = 3; k < 19; ++k) sum += want[k];
            total += sum >> 4;
        }
        // Matches the per-minutia rule checked on the stripes: the mean of each vector's (sum of
        // bytes 3..18) >> 4, taken over all 38 minutiae.
        EXPECT_EQ(rec[301], total / 38);
    }
}

TEST(TransformUtilities, SmallHelpers) {
    struct Case { int v, expect; } pow2[] = {{0, 0}, {1, 1}, {2, 1}, {96, 0}, {128, 1}, {-128, 0}};
    for (const auto& c : pow2) EXPECT_EQ(powerOf2(c.v), c.expect) << c.v;
    uint32_t rgba = toRGBA(1, 2, 3, 4);
    // Red goes in the low byte and alpha in the high byte. The next check shows each channel keeps
    // only its low 8 bits, so 257 gives 1 and 256 gives 0.
    EXPECT_EQ(rgba, 0x04030201u);
    EXPECT_EQ(toRGBA(257, 0, 0, 256), 1u);

    float** a = malloc2d(6, 4);
    float** b = malloc2d(6, 4);
    float** c = malloc2d(6, 4);
    for (int r = 0; r < 6; ++r)
        for (int k = 0; k < 4; ++k) a[r][k] = float(r * 10 + k);
    center(a, b, 6, 4);
    // Centring moves each entry by half the rows (3) and half the columns (2), so a[0][0] lands at
    // [3][2]. With both sizes even, applying it twice restores the original.
    EXPECT_EQ(b[3][2], a[0][0]);
    center(b, c, 6, 4);
    for (int r = 0; r < 6; ++r)
        for (int k = 0; k < 4; ++k) EXPECT_EQ(c[r][k], a[r][k]);
    free2d(a);
    free2d(b);
    free2d(c);
}

TEST(TransformUtilities, SpectrumImageOfTestFft) {
    Bytes src(100 * 100, 7), dst(100 * 100, 42);
    testFFT(src.data(), dst.data(), 100, 100);
    // 100 is not a power of two, so dst keeps its 42s.
    EXPECT_EQ(dst, Bytes(100 * 100, 42));  // refused: not a power of two

    Bytes flat(64 * 64, 200), out(64 * 64, 42);
    testFFT(flat.data(), out.data(), 64, 64);
    // A flat input has only a DC term. Normalised to 0..255 and centred, it gives 255 at (32, 32)
    // and 0 elsewhere.
    for (int i = 0; i < 64 * 64; ++i) ASSERT_EQ(out[i], i == 32 * 64 + 32 ? 255 : 0) << i;

    Bytes zero(64 * 64, 0);
    testFFT(zero.data(), out.data(), 64, 64);  // no range to normalise: all zero
    EXPECT_EQ(out, Bytes(64 * 64, 0));
}

TEST(TransformUtilities, IntegerSpectrumStaysInsideItsArrays) {
    Bytes flat(300 * 260, 100);
    // Only the top-left 128x128 region is transformed and written back in place, so pixels outside
    // it keep the input value.
    ASSERT_EQ(Fourier_New_INT(flat.data(), 300, 260, 0), 0);  // sizes clamp to 128
    // The DC term lands at (64, 64): 128 * 128 * 100 = 1638400 -> (10 m + 500) / 1000 = 16384 -> 255.
    EXPECT_EQ(flat[64 * 300 + 64], 255);
    EXPECT_EQ(flat[64 * 300 + 65], 0);
    EXPECT_EQ(flat[200 * 300 + 200], 100);  // outside the transformed region

    // FFT_New_INT against a direct DFT on a small signal.
    int32_t re[8] = {10, 20, 30, 40, 50, 60, 70, 80}, im[8] = {}, ore[8], oim[8];
    // The last argument is the log2 of the length, giving 8 points. Bin 0 is the plain sum, 360.
    // The other bins follow the e^(-2πikt/8) convention within 3 units of fixed-point rounding.
    FFT_New_INT(re, im, ore, oim, 3);
    EXPECT_EQ(ore[0], 360);
    for (int k = 0; k < 8; ++k) {
        double dr = 0, di = 0;
        for (int t = 0; t < 8; ++t) {
            dr += re[t] * std::cos(-2 * M_PI * k * t / 8);
            di += re[t] * std::sin(-2 * M_PI * k * t / 8);
        }
        EXPECT_NEAR(ore[k], dr, 3) << k;
        EXPECT_NEAR(oim[k], di, 3) << k;
    }
}
