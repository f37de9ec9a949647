// Minutiae drawing: the picture of a real print with its decoded minutiae,
// the ISO view decoder, the ring and direction mark clipped to the image,
// the line-offset tables, and the debugging drawers.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fpalgo.h"
#include "fpalgo_engine.h"
#include "testkit.h"
#include "testkit_iso.h"

namespace {

using Bytes = std::vector<uint8_t>;

using testkit::slurp;
using testkit::TempDir;
bool exists(const std::string& path) { return std::ifstream(path).good(); }

// The offsets of the ring and of the direction mark (points 4..11 of the
// line at the minutia's angle), by the drawing rule.
const int kRing[16][2] = {{-2, -2}, {-1, -3}, {0, -3}, {1, -3}, {2, -2}, {3, -1}, {3, 0}, {3, 1},
                          {2, 2},   {1, 3},   {0, 3},  {-1, 3}, {-2, 2}, {-3, 1}, {-3, 0}, {-3, -1}};
int line_x(int theta, int k) {
    return theta < 180 ? OffSetX_Point[theta][k] : -OffSetX_Point[theta - 180][k];
}
int line_y(int theta, int k) {
    return theta < 180 ? OffSetY_Point[theta][k] : -OffSetY_Point[theta - 180][k];
}

struct Pixel {
    uint8_t b, g, r;
    bool operator==(const Pixel& o) const { return b == o.b && g == o.g && r == o.r; }
};
const Pixel kRed{0, 0, 255}, kGreen{0, 255, 0};

// A 24-bit picture, top-down, from a buffer of 3 bytes a pixel.
struct Rgb {
    int width = 0, height = 0;
    Bytes px;
    Pixel at(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
        return {px[i], px[i + 1], px[i + 2]};
    }
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

// Parses a 24-bit BMP as a standard reader does (padded rows, bottom-up).
Rgb parse_bmp24(const Bytes& f) {
    Rgb p;
    if (f.size() < 54 || f[28] != 24) return p;
    p.width = f[18] | f[19] << 8;
    p.height = f[22] | f[23] << 8;
    const std::size_t stride = (static_cast<std::size_t>(p.width) * 3 + 3) / 4 * 4;
    if (f.size() != 54 + stride * p.height) return Rgb{};
    p.px.resize(static_cast<std::size_t>(p.width) * p.height * 3);
    for (int y = 0; y < p.height; ++y)
        std::copy_n(f.begin() + 54 + stride * (p.height - 1 - y), p.width * 3,
                    p.px.begin() + static_cast<std::size_t>(y) * p.width * 3);
    return p;
}

struct Minutia {
    int x, y, type, theta;
};

// The first view of an ISO 2005 record at 197 ppcm, read field by field.
std::vector<Minutia> iso_minutiae(const Bytes& iso) {
    std::vector<Minutia> out;
    const int n = iso[27] < 38 ? iso[27] : 38;
    for (int i = 0; i < n; ++i) {
        const uint8_t* m = iso.data() + 28 + 6 * i;
        const int theta = (359 - m[4] * 359 / 255) % 359;
        out.push_back({(m[0] & 0x3F) << 8 | m[1], (m[2] & 0x3F) << 8 | m[3], m[0] >> 6, theta});
    }
    return out;
}

TEST(MinutiaePicture, RealPrintCarriesRingAndMarkAtEveryDecodedMinutia) {
    TESTKIT_REQUIRE_DATASET("fvc2002_db1_b");
    const auto img = testkit::load_print("fvc2002_db1_b", "101_1.tif");
    ASSERT_FALSE(img.empty());
    TempDir dir;
    const std::string bmp = dir.file("points.bmp");
    const Bytes original = img.pixels;
    ASSERT_EQ(pvDrawPointImg(img.pixels.data(), img.width, img.height, bmp.c_str()), 0);
    EXPECT_EQ(img.pixels, original);  // the caller's image is not changed

    // The minutiae the picture should show: the same extraction, read here.
    Bytes iso(1024, 0);
    ASSERT_EQ(pvGetTz_ISO_V2005(img.pixels.data(), img.width, img.height, iso.data(), 0), 0);
    ASSERT_EQ((iso[18] << 8 | iso[19]), 197);
    const std::vector<Minutia> mins = iso_minutiae(iso);
    ASSERT_GE(mins.size(), 7u);

    const Bytes file = slurp(bmp);
    const Rgb pic = parse_bmp24(file);
    ASSERT_EQ(pic.width, img.width);
    ASSERT_EQ(pic.height, img.height);
    EXPECT_EQ(file[2] | file[3] << 8 | file[4] << 16, static_cast<int>(file.size()));

    // Every ring and mark pixel inside the image is pure red or green, and
    // most of each minutia's pixels carry its own colour (a later minutia
    // nearby may paint over a few).
    std::vector<uint8_t> marked(static_cast<std::size_t>(img.width) * img.height, 0);
    for (const Minutia& m : mins) {
        std::vector<std::pair<int, int>> pts;
        for (const auto& o : kRing) pts.push_back({m.x + o[0], m.y + o[1]});
        for (int k = 4; k <= 11; ++k) pts.push_back({m.x + line_x(m.theta, k), m.y + line_y(m.theta, k)});
        const Pixel own = m.type == 1 ? kRed : kGreen;
        int inside = 0, mine = 0;
        for (const auto& p : pts) {
            if (!pic.inside(p.first, p.second)) continue;
            ++inside;
            const Pixel c = pic.at(p.first, p.second);
            EXPECT_TRUE(c == kRed || c == kGreen) << "minutia at " << m.x << "," << m.y;
            mine += c == own;
            marked[static_cast<std::size_t>(p.second) * img.width + p.first] = 1;
        }
        EXPECT_GE(mine * 4, inside * 3) << "minutia at " << m.x << "," << m.y;
    }
    // Every other pixel is the grey image in all three bytes.
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            if (marked[static_cast<std::size_t>(y) * img.width + x]) continue;
            const uint8_t g = original[static_cast<std::size_t>(y) * img.width + x];
            ASSERT_EQ(pic.at(x, y), (Pixel{g, g, g})) << x << "," << y;
        }
}

TEST(MinutiaePicture, FailuresLeaveNoFile) {
    TempDir dir;
    const std::string bmp = dir.file("none.bmp");
    // Nothing to extract on a white image.
    Bytes white(300 * 300, 255);
    EXPECT_EQ(pvDrawPointImg(white.data(), 300, 300, bmp.c_str()), ALGO_ERR_EXTRACT);
    // Sizes outside the extraction window fail before any allocation.
    Bytes small(100 * 100, 128);
    EXPECT_EQ(pvDrawPointImg(small.data(), 100, 100, bmp.c_str()), ALGO_ERR_EXTRACT);
    EXPECT_EQ(pvDrawPointImg(small.data(), -300, -300, bmp.c_str()), ALGO_ERR_EXTRACT);
    EXPECT_EQ(pvDrawPointImg(small.data(), 0x10000, 0x10000, bmp.c_str()), ALGO_ERR_EXTRACT);
    EXPECT_FALSE(exists(bmp));
    EXPECT_EQ(pvDrawPointImg(nullptr, 300, 300, bmp.c_str()), ALGO_ERR_PARAM);
    EXPECT_EQ(pvDrawPointImg(white.data(), 300, 300, nullptr), ALGO_ERR_PARAM);
    EXPECT_EQ(DrawPointImg(nullptr, 300, 300), ALGO_ERR_PARAM);

    // DrawPointImg leaves a buffer whose extraction failed as it was.
    Bytes buffer(3 * 300 * 300, 255);
    EXPECT_EQ(DrawPointImg(buffer.data(), 300, 300), ALGO_ERR_EXTRACT);
    EXPECT_EQ(buffer, Bytes(3 * 300 * 300, 255));
}

TEST(MinutiaePicture, UnwritableFileIsReported) {
    TESTKIT_REQUIRE_DATASET("fvc2002_db1_b");
    const auto img = testkit::load_print("fvc2002_db1_b", "101_1.tif");
    ASSERT_FALSE(img.empty());
    TempDir dir;
    EXPECT_EQ(pvDrawPointImg(img.pixels.data(), img.width, img.height, dir.file("no/dir.bmp").c_str()),
              ALGO_ERR_SAVE_FILE);
}

TzdStruct decoded_of(const std::vector<Minutia>& mins, int height) {
    TzdStruct d{};
    d.count = static_cast<int16_t>(mins.size());
    d.height = static_cast<uint16_t>(height);
    for (std::size_t i = 0; i < mins.size(); ++i) {
        d.minutiae[i].x = static_cast<int16_t>(mins[i].x);
        d.minutiae[i].y = static_cast<int16_t>(mins[i].y);
        d.minutiae[i].type = static_cast<uint8_t>(mins[i].type);
        d.minutiae[i].angle = static_cast<int16_t>(mins[i].theta);
    }
    return d;
}

TEST(SinglePoint, RingAndMarkAreClippedToTheImage) {
    // Minutiae at the corners and one whose mark runs off the bottom; the
    // buffer is exactly the image, so a pixel drawn outside trips ASan.
    const int w = 20, h = 12;
    Rgb pic{w, h, Bytes(static_cast<std::size_t>(w) * h * 3, 0x80)};
    const std::vector<Minutia> mins = {{0, 0, 1, 0}, {19, 11, 2, 180}, {5, 6, 1, 90}};
    const TzdStruct d = decoded_of(mins, h);
    ASSERT_EQ(DrawSinglePoint(pic.px.data(), &d, w), 0);

    // Ending at the top-left corner, angle 0: mark along +x on row 0.
    for (int x = 4; x <= 11; ++x) EXPECT_EQ(pic.at(x, 0), kRed) << x;
    EXPECT_EQ(pic.at(3, 0), kRed);
    EXPECT_EQ(pic.at(0, 3), kRed);
    // Bifurcation at the bottom-right corner, angle 180: mark along -x.
    for (int x = 8; x <= 15; ++x) EXPECT_EQ(pic.at(x, 11), kGreen) << x;
    EXPECT_EQ(pic.at(16, 11), kGreen);
    EXPECT_EQ(pic.at(19, 8), kGreen);
    // Angle 90 points down (+y): points 4 and 5 fit, the rest are cut.
    EXPECT_EQ(pic.at(5, 10), kRed);
    EXPECT_EQ(pic.at(5, 11), kRed);

    // Nothing else changed: count the painted pixels against the rule.
    int painted = 0, expected = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) painted += !(pic.at(x, y) == (Pixel{0x80, 0x80, 0x80}));
    std::vector<uint8_t> hit(static_cast<std::size_t>(w) * h, 0);
    for (const Minutia& m : mins) {
        for (const auto& o : kRing)
            if (pic.inside(m.x + o[0], m.y + o[1])) hit[(m.y + o[1]) * w + m.x + o[0]] = 1;
        for (int k = 4; k <= 11; ++k) {
            const int x = m.x + line_x(m.theta, k), y = m.y + line_y(m.theta, k);
            if (pic.inside(x, y)) hit[y * w + x] = 1;
        }
    }
    for (uint8_t v : hit) expected += v;
    EXPECT_EQ(painted, expected);

    // A hostile count is clamped, a negative one draws nothing.
    TzdStruct bad = decoded_of({{5, 5, 1, 400}}, h);
    bad.count = -3;
    Rgb copy = pic;
    EXPECT_EQ(DrawSinglePoint(copy.px.data(), &bad, w), 0);
    EXPECT_EQ(copy.px, pic.px);
    EXPECT_EQ(DrawSinglePoint(nullptr, &bad, w), -1);
}

TEST(OffsetTables, FollowTheirRule) {
    const int row0[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    const int row45[16] = {0, 0, 1, 2, 2, 3, 4, 4, 5, 6, 7, 7, 8, 9, 9, 10};
    const int row135x[16] = {0, -1, -2, -3, -3, -4, -5, -5, -6, -7, -8, -8, -9, -10, -10, -11};
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(OffSetX_Point[0][k], row0[k]);
        EXPECT_EQ(OffSetY_Point[0][k], 0);
        EXPECT_EQ(OffSetX_Point[90][k], 0);
        EXPECT_EQ(OffSetY_Point[90][k], row0[k]);
        EXPECT_EQ(OffSetX_Point[45][k], row45[k]);
        EXPECT_EQ(OffSetY_Point[45][k], row45[k]);
        EXPECT_EQ(OffSetX_Point[135][k], row135x[k]);
        EXPECT_EQ(OffSetY_Point[135][k], row45[k]);
    }
    const double pi = std::acos(-1.0);
    for (int r = 0; r < 180; ++r)
        for (int k = 0; k < 16; ++k) {
            const double a = r * pi / 180;
            EXPECT_LE(std::abs(OffSetX_Point[r][k] - std::floor(k * std::cos(a))), 1) << r << "," << k;
            EXPECT_LE(std::abs(OffSetY_Point[r][k] - std::floor(k * std::sin(a))), 1) << r << "," << k;
        }
}

Bytes iso_view(int position, int impression, int count) {
    Bytes v(4 + 6 * 45, 0);
    v[0] = static_cast<uint8_t>(position);
    v[1] = static_cast<uint8_t>(impression);
    v[2] = 60;
    v[3] = static_cast<uint8_t>(count);
    for (int i = 0; i < 45; ++i) {
        uint8_t* m = v.data() + 4 + 6 * i;
        const int x = 100 + i, y = 300 + 2 * i;
        m[0] = static_cast<uint8_t>((i % 2 ? 0x80 : 0x40) | x >> 8);
        m[1] = static_cast<uint8_t>(x);
        m[2] = static_cast<uint8_t>(y >> 8);
        m[3] = static_cast<uint8_t>(y);
        m[4] = 64;
    }
    return v;
}

TEST(IsoViewDecoder, ResolutionScalingAndRejections) {
    TzdStruct d;
    struct Case {
        int xres, yres, x0, y0;
    };
    // 197 (per centimetre) and 500 (per inch) are taken as they are, other
    // values as dots per inch scaled to 500.
    for (const Case c : {Case{197, 197, 100, 300}, Case{500, 500, 100, 300}, Case{250, 250, 200, 600},
                         Case{197, 1000, 100, 150}}) {
        const Bytes v = iso_view(0, 0, 3);
        ASSERT_EQ(Decode_ISOtzTstruct(v.data(), c.xres, c.yres, &d), 0);
        EXPECT_EQ(d.count, 3);
        EXPECT_EQ(d.minutiae[0].x, c.x0) << c.xres;
        EXPECT_EQ(d.minutiae[0].y, c.y0) << c.yres;
        EXPECT_EQ(d.minutiae[0].type, 1);
        EXPECT_EQ(d.minutiae[1].type, 2);
        EXPECT_EQ(d.minutiae[0].angle, 269);
    }
    Bytes v = iso_view(0, 8, 45);
    ASSERT_EQ(Decode_ISOtzTstruct(v.data(), 197, 197, &d), 0);
    EXPECT_EQ(d.count, 38);

    struct Bad {
        const char* what;
        Bytes view;
        int res;
    };
    for (const Bad& b : {Bad{"finger position 11", iso_view(11, 0, 3), 197},
                         Bad{"impression 4", iso_view(0, 4, 3), 197},
                         Bad{"no minutiae", iso_view(0, 0, 0), 197},
                         Bad{"resolution 0", iso_view(0, 0, 3), 0}})
        EXPECT_EQ(Decode_ISOtzTstruct(b.view.data(), b.res, b.res, &d), -1) << b.what;

    // The record reader checks the magic and both resolutions.
    testkit::Iso2005Spec spec;
    spec.minutiae = {{400, 300, 1, 64, 50}, {10, 20, 2, 0, 50}};
    spec.width = 416;
    spec.height = 560;
    Bytes iso = testkit::iso2005_record(spec);
    ASSERT_EQ(DecodeISO_TZ(iso.data(), &d), 0);
    EXPECT_EQ(d.count, 2);
    EXPECT_EQ(d.width, 416);
    EXPECT_EQ(d.height, 560);
    EXPECT_EQ(d.minutiae[0].x, 400);
    EXPECT_EQ(d.minutiae[0].angle, 269);
    EXPECT_EQ(d.minutiae[1].angle, 0);
    Bytes bad = iso;
    bad[0] = 'X';
    EXPECT_EQ(DecodeISO_TZ(bad.data(), &d), -1);
    bad = iso;
    bad[19] = 97;
    EXPECT_EQ(DecodeISO_TZ(bad.data(), &d), -1);
    bad[19] = 98;
    EXPECT_EQ(DecodeISO_TZ(bad.data(), &d), 0);
    EXPECT_EQ(DecodeISO_TZ(nullptr, &d), -1);
}

TEST(DebugDrawers, ToDimTable) {
    Bytes img = {0, 100, 254, 255, 1, 128};
    EXPECT_EQ(ToDim(img.data(), 3, 2), 1);
    EXPECT_EQ(img, (Bytes{128, 178, 255, 255, 128, 192}));
}

TEST(DebugDrawers, DrawDirStepsAndClipping) {
    const int w = 10, h = 8;
    struct Case {
        int x, y, direction, flag;
        std::vector<std::pair<int, int>> points;
    };
    const Case cases[] = {
        {2, 3, 1, 0, {{2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}, {7, 3}, {8, 3}}},
        {0, 0, 4, 1, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}, {2, 5}, {3, 6}}},
        // Off the left edge: -0.5 truncates to 0 and is drawn, -1 is not.
        {0, 0, 6, 1, {{0, 0}, {0, 1}}},
        {2, 0, 7, 0, {{2, 0}, {1, 1}, {0, 2}}},
        // Off the right edge: no point wraps into the next row.
        {8, 0, 1, 0, {{8, 0}, {9, 0}}},
        {5, 5, 0, 0, {}},
        {5, 5, 17, 0, {}},
    };
    for (const Case& c : cases) {
        Rgb pic{w, h, Bytes(w * h * 3, 7)};
        DrawDir(c.x, c.y, pic.px.data(), w, c.direction, c.flag);
        const Pixel colour = c.flag ? kGreen : Pixel{255, 0, 0};
        Rgb want{w, h, Bytes(w * h * 3, 7)};
        for (const auto& p : c.points) {
            uint8_t* q = want.px.data() + (p.second * w + p.first) * 3;
            q[0] = colour.b;
            q[1] = colour.g;
            q[2] = colour.r;
        }
        EXPECT_EQ(pic.px, want.px) << "direction " << c.direction << " from " << c.x << "," << c.y;
    }
}

// A plain-packed native template with the byte-sum.
Bytes native_template(const std::vector<std::array<int, 3>>& mins, int quality = 60) {
    Bytes t(1024, 0);
    t[0] = 4;
    t[1] = static_cast<uint8_t>(mins.size());
    t[2] = static_cast<uint8_t>(quality);
    for (std::size_t i = 0; i < mins.size(); ++i) {
        const uint32_t w = static_cast<uint32_t>(mins[i][0]) << 24 | static_cast<uint32_t>(mins[i][1]) << 16 |
                           static_cast<uint32_t>(mins[i][2]);
        for (int b = 0; b < 4; ++b) t[56 + 4 * i + b] = static_cast<uint8_t>(w >> (24 - 8 * b));
    }
    unsigned sum = 0;
    for (uint8_t v : t) sum += v;
    t[3] = static_cast<uint8_t>(sum);
    return t;
}

TEST(DebugDrawers, CardAndNativeMarksStayInsideTheirFrames) {
    // Half-pixel (0, 0) -> card (0, 0); (127, 179) -> (254, 358); y 250 ->
    // card row 500, below the 360 rows of the picture.
    const Bytes native = native_template({{0, 0, 10}, {127, 179, 20}, {60, 250, 30}});
    Bytes card(512, 0);
    ASSERT_EQ(TransTemplet04TStandard(native.data(), card.data(), 18, 99), 0);

    for (int flag : {0, 1}) {
        Rgb pic{256, 360, Bytes(256 * 360 * 3, 0)};
        ASSERT_EQ(DrawTZDtoThinImage(pic.px.data(), card.data(), flag), 0);
        const Pixel c = flag ? kGreen : Pixel{255, 0, 0};
        std::vector<std::pair<int, int>> pts;
        if (flag)
            pts = {{0, 0}, {1, 1}, {254, 358}, {253, 357}, {255, 357}, {253, 359}, {255, 359}};
        else
            pts = {{0, 0}, {1, 0}, {0, 1}, {254, 358}, {253, 358}, {255, 358}, {254, 357}, {254, 359}};
        Rgb want{256, 360, Bytes(256 * 360 * 3, 0)};
        for (const auto& p : pts) {
            uint8_t* q = want.px.data() + (p.second * 256 + p.first) * 3;
            q[0] = c.b;
            q[1] = c.g;
            q[2] = c.r;
        }
        EXPECT_EQ(pic.px, want.px) << "flag " << flag;
    }
    Bytes broken = card;
    broken[511] ^= 1;
    Rgb pic{256, 360, Bytes(256 * 360 * 3, 0)};
    EXPECT_EQ(DrawTZDtoThinImage(pic.px.data(), broken.data(), 0), -1);

    // The native drawer: one green pixel at the half-pixel position, on a
    // 164 x 180 picture; x 200 and y 250 lie outside it.
    const Bytes wide = native_template({{5, 7, 0}, {163, 179, 0}, {200, 10, 0}, {10, 250, 0}});
    Rgb thin{164, 180, Bytes(164 * 180 * 3, 0)};
    ASSERT_EQ(PVDrawTZDtoThinImage(thin.px.data(), wide.data()), 0);
    int painted = 0;
    for (int y = 0; y < 180; ++y)
        for (int x = 0; x < 164; ++x) painted += thin.at(x, y) == kGreen;
    EXPECT_EQ(painted, 2);
    EXPECT_EQ(thin.at(5, 7), kGreen);
    EXPECT_EQ(thin.at(163, 179), kGreen);
    Bytes bad = wide;
    bad[3] ^= 1;
    EXPECT_EQ(PVDrawTZDtoThinImage(thin.px.data(), bad.data()), -1);
}

TEST(DebugDrawers, DrawPointSquaresOnAMinexString) {
    // Minex string: count in byte 1, then x, y low bytes, angle, and the high
    // bits (x bits 9..8 in 3..2, y bits 9..8 in 5..4) in byte 3.
    Bytes qb(520, 0);
    qb[1] = 3;
    const int pts[3][2] = {{0, 0}, {9, 4}, {300, 1}};
    for (int i = 0; i < 3; ++i) {
        uint8_t* m = qb.data() + 2 + 4 * i;
        m[0] = static_cast<uint8_t>(pts[i][0]);
        m[1] = static_cast<uint8_t>(pts[i][1]);
        m[2] = 90;
        m[3] = static_cast<uint8_t>((pts[i][0] >> 8) << 2 | (pts[i][1] >> 8) << 4);
    }
    const int w = 10, h = 6;
    Bytes grey(w * h, 200);
    DrawPoint(qb.data(), grey.data(), w);
    Bytes want(w * h, 200);
    for (const auto& p : {std::pair<int, int>{0, 0}, {1, 0}, {0, 1}, {1, 1}, {8, 3}, {9, 3}, {8, 4},
                          {9, 4}, {8, 5}, {9, 5}})
        want[p.second * w + p.first] = 0;
    EXPECT_EQ(grey, want);
}

}  // namespace
