// The pipeline driver: size refusal, a uniform image, the stages on real
// prints, and concurrent extractions.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "extract/block_grid.h"
#include "fpalgo_engine.h"
#include "testkit.h"
#include "testkit_extract.h"

namespace {

using Image = std::vector<uint8_t>;

// Holds one enrolment's whole observable result. The image field is the working copy handed to
// pv_EnrollTemplate, so anything the call writes into it is compared by operator== along with the
// result code, quality and record.
struct Extraction {
    int result = 0;
    int quality = -1;
    Image image;
    Image record;
    bool operator==(const Extraction& o) const {
        return result == o.result && quality == o.quality && image == o.image && record == o.record;
    }
};

// Copies the input so the caller's pixels stay untouched, zeroes a 1024-byte record and leaves
// quality at -1 until pv_EnrollTemplate sets it.
Extraction extract(const Image& img, int w, int h) {
    Extraction e;
    e.image = img;
    e.record.assign(1024, 0);
    e.result = pv_EnrollTemplate(e.image.data(), w, h, e.record.data(), &e.quality);
    return e;
}

// The accepted window is 150..812 wide and 166..1000 high. Each case lies just past one end, or is
// zero or negative. On refusal the call must return -1 and leave quality, record and image exactly
// as they came in.
TEST(ExtractPipeline, RefusesSizesOutsideTheWindowWithoutWriting) {
    const int sizes[][2] = {{149, 200}, {813, 200}, {200, 165}, {200, 1001}, {0, 0}, {-150, 200}};
    for (const auto& s : sizes) {
        // abs and max keep the buffer size non-negative: -150 x 200 allocates 30000 bytes and 0 x
        // 0 an empty image.
        Image img(static_cast<std::size_t>(std::max(0, std::abs(s[0]) * std::abs(s[1]))), 77);
        Image record(1024, 0xA5);
        int quality = -7;
        EXPECT_EQ(pv_EnrollTemplate(img.data(), s[0], s[1], record.data(), &quality), -1)
            << s[0] << "x" << s[1];
        EXPECT_EQ(quality, -7);
        EXPECT_TRUE(std::all_of(record.begin(), record.end(), [](uint8_t b) { return b == 0xA5; }));
        EXPECT_TRUE(std::all_of(img.begin(), img.end(), [](uint8_t b) { return b == 77; }));
    }
}

TEST(ExtractPipeline, UniformImageRunsThroughWithoutMinutiae) {
    // These are both corners of the size window plus one size in between. A flat grey image must
    // still finish with result 0, quality 10 and no minutiae.
    for (const auto& s : {std::pair<int, int>{150, 166}, {256, 360}, {812, 1000}}) {
        const Extraction e = extract(testkit::uniform_image(s.first, s.second, 128), s.first, s.second);
        EXPECT_EQ(e.result, 0);
        EXPECT_EQ(e.quality, 10);
        EXPECT_EQ(e.record[1], 0) << "minutia count";
    }
}

TEST(ExtractPipeline, RunsAtTheEdgesOfTheWindowOnTexturedImages) {
    // Sizes at both ends of the window, odd and not multiples of 3, with
    // ridges and with noise: every stage must stay inside its buffers.
    const std::pair<int, int> sizes[] = {{150, 166}, {151, 167}, {152, 200}, {401, 499},
                                         {811, 999}, {812, 1000}};
    // The seed advances per image, so every size gets different noise.
    uint32_t seed = 3;
    for (const auto& s : sizes) {
        const Image ridges = testkit::ridge_image(s.first, s.second, 33, 8.5);
        for (const Image& img : {ridges, testkit::random_bytes(ridges.size(), seed++)}) {
            const Extraction e = extract(img, s.first, s.second);
            EXPECT_EQ(e.result, 0) << s.first << "x" << s.second;
            EXPECT_GE(e.quality, 0);
            EXPECT_LE(e.quality, 100);
            EXPECT_LE(e.record[1], 38) << "minutia count";
        }
    }
}

// Block counts are each side divided by 3, less one. For example 812/3 = 270 gives 269 columns and
// 1000/3 = 333 gives 332 rows. Twice the 269 x 332 = 89308 blocks is the 178616-byte map
// CalImageDir_New fills.
TEST(ExtractPipeline, BlockGridOfTheWindowEnds) {
    EXPECT_EQ(fpx::BlockGrid(256, 360).cols, 84);
    EXPECT_EQ(fpx::BlockGrid(256, 360).rows, 119);
    const fpx::BlockGrid big(812, 1000);
    EXPECT_EQ(big.cols, 269);
    EXPECT_EQ(big.rows, 332);
    EXPECT_EQ(2 * big.size(), 178616);
}

// The orientation map of the smoothed and stretched image.
Image orientation_map(Image img, int w, int h, int* quality) {
    // The image is taken by value, so smoothing and stretching never reach the caller's pixels.
    // CalImageDir_New writes 2 * g.size() bytes. Only the first g.size(), one byte per block with
    // 0x80 marking background, are kept.
    const fpx::BlockGrid g(w, h);
    SmoothImg_New(img.data(), w, h);
    NDF_SYGrayStrenchNew_T(img.data(), w, h);
    Image map(2 * g.size());
    *quality = CalImageDir_New(nullptr, img.data(), map.data(), nullptr, w, h);
    map.resize(g.size());
    return map;
}

TEST(ExtractPipeline, RealPrintIsForegroundInsideAndBackgroundOutside) {
    TESTKIT_REQUIRE_DATASET("fvc2002_db1_b");
    for (const char* file : {"101_1.tif", "104_3.tif", "108_6.tif"}) {
        const auto print = testkit::load_print("fvc2002_db1_b", file);
        ASSERT_FALSE(print.empty());
        const int w = print.width, h = print.height;
        const fpx::BlockGrid g(w, h);
        int quality = 0;
        const Image map = orientation_map(print.pixels, w, h, &quality);
        // Blocks without the 0x80 bit are foreground. A real print should cover between a quarter
        // and nine tenths of them.
        const auto fg = std::count_if(map.begin(), map.end(), [](uint8_t b) { return !(b & 0x80); });
        EXPECT_GT(fg, map.size() / 4) << file;
        EXPECT_LT(fg, map.size() * 9 / 10) << file;
        // The image corners lie off the finger.
        for (int i : {0, g.cols - 1, (g.rows - 1) * g.cols, g.size() - 1}) EXPECT_TRUE(map[i] & 0x80) << file;

        // Blocks whose 5x5-block surround has almost no grey variation are background.
        int flat = 0, flat_bg = 0;
        // Skipping two blocks at each edge keeps the window 3*by-5 .. 3*by+9 inside the image.
        // With h = 360 there are 119 rows, the last by is 116 and y reaches 357.
        for (int by = 2; by < g.rows - 2; ++by)
            for (int bx = 2; bx < g.cols - 2; ++bx) {
                int lo = 255, hi = 0;
                for (int y = 3 * by - 5; y <= 3 * by + 9; ++y)
                    for (int x = 3 * bx - 5; x <= 3 * bx + 9; ++x) {
                        lo = std::min<int>(lo, print.pixels[y * w + x]);
                        hi = std::max<int>(hi, print.pixels[y * w + x]);
                    }
                // A grey range under 20 counts as flat.
                if (hi - lo < 20) {
                    ++flat;
                    flat_bg += (map[by * g.cols + bx] & 0x80) != 0;
                }
            }
        if (flat > 0) {
            // At least nine in ten flat blocks must be marked background.
            EXPECT_GT(flat_bg * 10, flat * 9) << file;
        }
    }
}

// Scores come from the same orientation stage. A real print must reach 50 and beat a blank and a
// noise image by more than 30 points.
TEST(ExtractPipeline, GoodPrintScoresAboveBlankAndNoise) {
    TESTKIT_REQUIRE_DATASET("fvc2002_db1_b");
    const auto print = testkit::load_print("fvc2002_db1_b", "101_1.tif");
    const int w = print.width, h = print.height;
    int q_print = 0, q_blank = 0, q_noise = 0;
    orientation_map(print.pixels, w, h, &q_print);
    orientation_map(testkit::uniform_image(w, h, 200), w, h, &q_blank);
    orientation_map(testkit::random_bytes(print.pixels.size(), 3), w, h, &q_noise);
    EXPECT_GE(q_print, 50);
    EXPECT_LE(q_blank, 10);
    EXPECT_LE(q_noise, 20);
    EXPECT_GT(q_print, q_blank + 30);
    EXPECT_GT(q_print, q_noise + 30);
}

TEST(ExtractPipeline, ConcurrentExtractionsGiveTheSerialBytes) {
    TESTKIT_REQUIRE_DATASET("fvc2002_db2_b");
    const auto a = testkit::load_print("fvc2002_db2_b", "102_1.tif");
    const auto b = testkit::load_print("fvc2002_db2_b", "107_4.tif");
    const Extraction serial_a = extract(a.pixels, a.width, a.height);
    const Extraction serial_b = extract(b.pixels, b.width, b.height);
    // The two prints must give different results; otherwise a swap between threads would pass
    // unseen.
    EXPECT_FALSE(serial_a == serial_b);
    // Two rounds run the threads together, and each result must match its serial bytes.
    for (int round = 0; round < 2; ++round) {
        Extraction ta, tb;
        std::thread t1([&] { ta = extract(a.pixels, a.width, a.height); });
        std::thread t2([&] { tb = extract(b.pixels, b.width, b.height); });
        t1.join();
        t2.join();
        EXPECT_TRUE(ta == serial_a);
        EXPECT_TRUE(tb == serial_b);
    }
}

// Applying the table twice restores the input. In-place use matches a separate output, and a
// length of 0 writes nothing.
TEST(ExtractPipeline, ChangeTableIsItsOwnInverse) {
    const Image src = testkit::random_bytes(300, 9);
    Image once(300), twice(300);
    ChangeTable_New(src.data(), once.data(), 300);
    EXPECT_NE(once, src);
    ChangeTable_New(once.data(), twice.data(), 300);
    EXPECT_EQ(twice, src);
    Image in_place = src;
    ChangeTable_New(in_place.data(), in_place.data(), 300);
    EXPECT_EQ(in_place, once);
    Image untouched(4, 0xEE);
    ChangeTable_New(src.data(), untouched.data(), 0);
    EXPECT_EQ(untouched, Image(4, 0xEE));
}

}  // namespace
