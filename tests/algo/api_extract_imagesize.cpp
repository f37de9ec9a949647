// The 152x200 -> 208x288 enlargement and the finger-centred cut.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "fpalgo.h"
#include "testkit.h"
#include "testkit_extract.h"

namespace {

using Image = std::vector<uint8_t>;

// Out-of-place enlargement straight from the rule.
Image reference_enlarge(const Image& in) {
    auto idx = [](int k) { return 93 * k / 128; };
    auto frac = [](int k) { return 93 * k % 128; };
    std::vector<int> rows(209 * 200);
    for (int r = 0; r < 200; ++r) {
        const uint8_t* s = &in[r * 152];
        for (int k = 0; k < 208; ++k) rows[r * 209 + k] = (s[idx(k)] * (128 - frac(k)) + s[idx(k) + 1] * frac(k)) >> 7;
        rows[r * 209 + 208] = s[151];
    }
    std::vector<int> cols(209 * 275);
    for (int x = 0; x < 209; ++x) {
        cols[274 * 209 + x] = rows[199 * 209 + x];
        for (int k = 0; k < 274; ++k)
            cols[k * 209 + x] =
                (rows[idx(k) * 209 + x] * (128 - frac(k)) + rows[(idx(k) + 1) * 209 + x] * frac(k)) >> 7;
    }
    Image out(208 * 288, 255);
    for (int r = 0; r < 275; ++r)
        for (int x = 0; x < 208; ++x) out[(r + 6) * 208 + x] = static_cast<uint8_t>(cols[r * 209 + x]);
    return out;
}

Image enlarge(const Image& in) {
    Image buf(292864, 0);
    std::copy(in.begin(), in.end(), buf.begin());
    ChansformImg_152X200T208X288(buf.data());
    buf.resize(208 * 288);
    return buf;
}

TEST(ApiImageSize, EnlargementMatchesTheOutOfPlaceRule) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        const Image in = testkit::random_bytes(152 * 200, seed);
        EXPECT_EQ(enlarge(in), reference_enlarge(in)) << "seed " << seed;
    }
}

TEST(ApiImageSize, EnlargementEdgesAndPadding) {
    const Image flat = enlarge(testkit::uniform_image(152, 200, 73));
    for (int y = 0; y < 288; ++y)
        for (int x = 0; x < 208; ++x)
            ASSERT_EQ(flat[y * 208 + x], (y >= 6 && y <= 280) ? 73 : 255) << x << "," << y;

    const Image in = testkit::random_bytes(152 * 200, 7);
    const Image out = enlarge(in);
    // Row 6 is the row pass of input row 0, row 280 that of input row 199.
    for (int r : {0, 199}) {
        const int y = r == 0 ? 6 : 280;
        EXPECT_EQ(out[y * 208 + 0], in[r * 152 + 0]);
        EXPECT_EQ(out[y * 208 + 207], (in[r * 152 + 150] * 77 + in[r * 152 + 151] * 51) >> 7);
    }
}

// A 400x500 white image with a noise patch: its finger.
Image patch_image(int px, int py, int pw, int ph) {
    Image img(400 * 500, 255);
    const Image noise = testkit::random_bytes(400 * 500, 99);
    for (int y = py; y < py + ph; ++y)
        for (int x = px; x < px + pw; ++x) img[y * 400 + x] = noise[y * 400 + x];
    return img;
}

TEST(ApiImageSize, CutFollowsTheFinger) {
    struct Case {
        int px, py, pw, ph;  // the patch
        int x0, y0;          // expected window origin
    };
    // Block-aligned patches; the origin is the mean centre block times 8 less
    // half the window, clamped to 2 .. size - window - 3.
    const Case cases[] = {
        {0, 120, 96, 256, 2, 60},       // far left
        {304, 120, 96, 256, 141, 60},   // far right
        {96, 400, 208, 96, 64, 137},    // far down
        {0, 0, 96, 96, 2, 2},           // top-left corner
    };
    for (const Case& c : cases) {
        Image img = patch_image(c.px, c.py, c.pw, c.ph);
        const Image src = img;
        EXPECT_EQ(CutImg_400X500T256X360(img.data(), 400, 500, 256, 360), 0);
        for (int r = 0; r < 360; r += 7)
            for (int x = 0; x < 256; x += 5)
                ASSERT_EQ(img[r * 256 + x], src[(c.y0 + r) * 400 + c.x0 + x])
                    << "patch at " << c.px << "," << c.py << " row " << r;
    }
}

TEST(ApiImageSize, CutWithoutCentreBlockUsesTheCentredOrigin) {
    // Isolated finger blocks: no 3x3 neighbourhood holds 7 of them.
    Image img(400 * 500, 255);
    const Image noise = testkit::random_bytes(400 * 500, 5);
    for (int by = 2; by < 60; by += 4)
        for (int bx = 2; bx < 48; bx += 4)
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) img[(8 * by + y) * 400 + 8 * bx + x] = noise[(8 * by + y) * 400 + 8 * bx + x];
    const Image src = img;
    EXPECT_EQ(CutImg_400X500T256X360(img.data(), 400, 500, 256, 360), 0);
    for (int r = 0; r < 360; r += 3) ASSERT_EQ(0, std::memcmp(&img[r * 256], &src[(70 + r) * 400 + 72], 256));
}

TEST(ApiImageSize, CutLeavesUnmeasurableImagesUntouched) {
    const Image white(400 * 500, 255);
    Image img = white;
    EXPECT_EQ(CutImg_400X500T256X360(img.data(), 400, 500, 256, 360), 0);
    EXPECT_EQ(img, white);
    // A window that does not fit, a tiny image, and more blocks than the tables hold.
    Image patch = patch_image(100, 100, 200, 300);
    const Image before = patch;
    EXPECT_EQ(CutImg_400X500T256X360(patch.data(), 400, 500, 398, 360), 0);
    EXPECT_EQ(CutImg_400X500T256X360(patch.data(), 7, 7, 1, 1), 0);
    EXPECT_EQ(CutImg_400X500T256X360(patch.data(), 400, 500, 0, 360), 0);
    EXPECT_EQ(patch, before);
    Image big(1000 * 1000, 0);
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 37);
    const Image big_before = big;
    EXPECT_EQ(CutImg_400X500T256X360(big.data(), 1000, 1000, 256, 360), 0);
    EXPECT_EQ(big, big_before);
}

TEST(ApiImageSize, CutReportsAFullCentre) {
    // Finger blocks everywhere except one flat block in every 3x3 group:
    // every interior block is a centre (8 of its 9 neighbours are finger).
    Image img = testkit::random_bytes(400 * 500, 3);
    for (int y = 0; y < 500; ++y)
        for (int x = 0; x < 400; ++x)
            if ((x / 8) % 3 == 0 && (y / 8) % 3 == 0) img[y * 400 + x] = 128;
    EXPECT_EQ(CutImg_400X500T256X360(img.data(), 400, 500, 256, 360), 1);
}

}  // namespace
