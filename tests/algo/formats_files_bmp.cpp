// Template files and BMP images: the byte-exact layouts of the three
// writers, round trips through the reader, an independent reader (Pillow)
// on what the writers produce, hostile BMP files, and short writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fpalgo.h"
#include "testkit.h"

namespace {

using Bytes = std::vector<uint8_t>;

using testkit::slurp;
using testkit::TempDir;
void spit(const std::string& path, const Bytes& b) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}
bool exists(const std::string& path) { return std::ifstream(path).good(); }

uint32_t le32(const Bytes& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t le16(const Bytes& b, std::size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }

Bytes ramp(int n, int start = 1) {
    Bytes b(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) b[static_cast<std::size_t>(i)] = static_cast<uint8_t>(start + 7 * i);
    return b;
}

// The headers every writer shares; offset 1078 with the grey palette, or 54.
void expect_headers(const Bytes& f, uint32_t size_field, uint32_t offset, int width, int height, int bits) {
    ASSERT_GE(f.size(), offset);
    EXPECT_EQ(f[0], 0x42);
    EXPECT_EQ(f[1], 0x4D);
    EXPECT_EQ(le32(f, 2), size_field);
    EXPECT_EQ(le32(f, 6), 0u);
    EXPECT_EQ(le32(f, 10), offset);
    EXPECT_EQ(le32(f, 14), 40u);
    EXPECT_EQ(static_cast<int32_t>(le32(f, 18)), width);
    EXPECT_EQ(static_cast<int32_t>(le32(f, 22)), height);
    EXPECT_EQ(le16(f, 26), 1);
    EXPECT_EQ(le16(f, 28), bits);
    for (std::size_t at = 30; at < 54; at += 4) EXPECT_EQ(le32(f, at), 0u) << "field at " << at;
    if (offset == 1078)
        for (uint32_t i = 0; i < 256; ++i) {
            const std::size_t p = 54 + 4 * i;
            ASSERT_EQ(Bytes(f.begin() + p, f.begin() + p + 4), (Bytes{uint8_t(i), uint8_t(i), uint8_t(i), 0}));
        }
}

TEST(BmpWriters, ByteExactLayouts) {
    TempDir dir;
    // A 3 x 2 image, rows top-down: 10 20 30 / 40 50 60.
    const Bytes img = {10, 20, 30, 40, 50, 60};

    ASSERT_EQ(SaveBMP(dir.file("a.bmp").c_str(), img.data(), 3, 2), 1);
    Bytes f = slurp(dir.file("a.bmp"));
    ASSERT_EQ(f.size(), 1084u);
    expect_headers(f, 0, 1078, 3, 2, 8);
    EXPECT_EQ(Bytes(f.begin() + 1078, f.end()), (Bytes{40, 50, 60, 10, 20, 30}));

    ASSERT_EQ(SaveBmp_T(dir.file("b.bmp").c_str(), img.data(), 3, 2), 0);
    f = slurp(dir.file("b.bmp"));
    ASSERT_EQ(f.size(), 1086u);
    expect_headers(f, 1086, 1078, 3, 2, 8);
    EXPECT_EQ(Bytes(f.begin() + 1078, f.end()), (Bytes{40, 50, 60, 0, 10, 20, 30, 0}));

    // Kind 1 is the padded 8-bit file.
    ASSERT_EQ(SaveBmpV2(dir.file("c.bmp").c_str(), img.data(), 3, 2, 1), 0);
    EXPECT_EQ(slurp(dir.file("c.bmp")), slurp(dir.file("b.bmp")));

    // Kind 3 of 5 x 2: rows of 15 bytes and 1 padding byte after 54 bytes.
    const Bytes rgb = ramp(30);
    ASSERT_EQ(SaveBmpV2(dir.file("d.bmp").c_str(), rgb.data(), 5, 2, 3), 0);
    f = slurp(dir.file("d.bmp"));
    ASSERT_EQ(f.size(), 86u);
    expect_headers(f, 86, 54, 5, 2, 24);
    Bytes rows(rgb.begin() + 15, rgb.end());
    rows.push_back(0);
    rows.insert(rows.end(), rgb.begin(), rgb.begin() + 15);
    rows.push_back(0);
    EXPECT_EQ(Bytes(f.begin() + 54, f.end()), rows);
}

TEST(BmpWriters, ReadBackTopDown) {
    TempDir dir;
    struct Case {
        int width, height;
    };
    // The reader assumes unpadded rows: SaveBMP files of any width read back,
    // padded ones when the width is a multiple of 4.
    for (const Case c : {Case{3, 2}, Case{1, 1}, Case{7, 5}, Case{256, 360}}) {
        const Bytes img = ramp(c.width * c.height, c.width);
        const std::string p = dir.file("r.bmp");
        ASSERT_EQ(SaveBMP(p.c_str(), img.data(), c.width, c.height), 1);
        Bytes back(img.size(), 0xEE);
        int w = 0, h = 0;
        ASSERT_EQ(ReadBMP(p.c_str(), back.data(), &w, &h), 1) << c.width << "x" << c.height;
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        EXPECT_EQ(back, img);
    }
    const Bytes img = ramp(8 * 3);
    ASSERT_EQ(SaveBmp_T(dir.file("t.bmp").c_str(), img.data(), 8, 3), 0);
    Bytes back(img.size());
    int w = 0, h = 0;
    ASSERT_EQ(ReadBMP(dir.file("t.bmp").c_str(), back.data(), &w, &h), 1);
    EXPECT_EQ(back, img);
}

// Pillow, from the Debian package python3-pil, reads each file and prints
// its mode, size and pixels (as RGB for 24-bit files).
std::string pillow_read(const std::string& bmp, const std::string& script_path) {
    {
        std::ofstream s(script_path);
        s << "import sys\n"
             "from PIL import Image\n"
             "im = Image.open(sys.argv[1])\n"
             "im.load()\n"
             "print(im.mode, im.size[0], im.size[1])\n"
             "px = im.convert('RGB' if im.mode == 'RGB' else 'L').tobytes()\n"
             "print(px.hex())\n";
    }
    const std::string cmd = "/usr/bin/python3 '" + script_path + "' '" + bmp + "' 2>&1";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

std::string hex(const Bytes& b) {
    static const char* d = "0123456789abcdef";
    std::string s;
    for (uint8_t v : b) {
        s += d[v >> 4];
        s += d[v & 15];
    }
    return s;
}

TEST(BmpWriters, IndependentReaderSeesSizeAndPixels) {
    if (std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3-pil is not installed";
    TempDir dir;
    const std::string script = dir.file("read.py");

    // 8-bit, odd width, padded rows (SaveBmp_T and kind 1).
    const Bytes grey = ramp(5 * 3, 3);
    ASSERT_EQ(SaveBmp_T(dir.file("g.bmp").c_str(), grey.data(), 5, 3), 0);
    EXPECT_EQ(pillow_read(dir.file("g.bmp"), script), "L 5 3\n" + hex(grey) + "\n");
    ASSERT_EQ(SaveBmpV2(dir.file("g1.bmp").c_str(), grey.data(), 5, 3, 1), 0);
    EXPECT_EQ(pillow_read(dir.file("g1.bmp"), script), "L 5 3\n" + hex(grey) + "\n");

    // SaveBMP leaves rows unpadded, which a standard reader takes right only
    // when the width is a multiple of 4.
    const Bytes grey8 = ramp(8 * 2, 9);
    ASSERT_EQ(SaveBMP(dir.file("u.bmp").c_str(), grey8.data(), 8, 2), 1);
    EXPECT_EQ(pillow_read(dir.file("u.bmp"), script), "L 8 2\n" + hex(grey8) + "\n");

    // 24-bit: the buffer holds blue, green, red; the reader reports RGB.
    const Bytes bgr = ramp(5 * 2 * 3, 2);
    ASSERT_EQ(SaveBmpV2(dir.file("c.bmp").c_str(), bgr.data(), 5, 2, 3), 0);
    Bytes rgb(bgr.size());
    for (std::size_t i = 0; i < bgr.size(); i += 3) {
        rgb[i] = bgr[i + 2];
        rgb[i + 1] = bgr[i + 1];
        rgb[i + 2] = bgr[i];
    }
    EXPECT_EQ(pillow_read(dir.file("c.bmp"), script), "RGB 5 2\n" + hex(rgb) + "\n");
}

// A BMP head as SaveBMP writes it with the given size fields, then `pixels`
// bytes of pixel data.
Bytes bmp_file(int32_t width, int32_t height, std::size_t pixels) {
    Bytes f(1078 + pixels, 0x33);
    f[0] = 'B';
    f[1] = 'M';
    for (int i = 0; i < 4; ++i) {
        f[18 + i] = static_cast<uint8_t>(static_cast<uint32_t>(width) >> (8 * i));
        f[22 + i] = static_cast<uint8_t>(static_cast<uint32_t>(height) >> (8 * i));
    }
    return f;
}

TEST(BmpReader, RefusesSizesTheFileDoesNotHold) {
    TempDir dir;
    struct Case {
        const char* what;
        Bytes file;
    };
    const Case cases[] = {
        {"zero width", bmp_file(0, 4, 16)},
        {"zero height", bmp_file(4, 0, 16)},
        {"negative width", bmp_file(-4, 4, 16)},
        {"top-down file", bmp_file(4, -4, 16)},
        {"one byte short", bmp_file(4, 4, 15)},
        {"no pixels at all", bmp_file(4, 4, 0)},
        {"huge height", bmp_file(4, 0x40000000, 16)},
        {"product overflows", bmp_file(0x10000, 0x10000, 16)},
        {"header cut short", Bytes(20, 0x42)},
        {"empty file", Bytes()},
    };
    for (const Case& c : cases) {
        const std::string p = dir.file("h.bmp");
        spit(p, c.file);
        Bytes image(64, 0xEE);
        int w = -7, h = -7;
        EXPECT_EQ(ReadBMP(p.c_str(), image.data(), &w, &h), 0) << c.what;
        EXPECT_EQ(w, -7) << c.what;
        EXPECT_EQ(h, -7) << c.what;
        EXPECT_EQ(image, Bytes(64, 0xEE)) << c.what;
    }
    // A file that holds exactly its pixels is read.
    const std::string p = dir.file("ok.bmp");
    spit(p, bmp_file(4, 4, 16));
    Bytes image(16);
    int w = 0, h = 0;
    EXPECT_EQ(ReadBMP(p.c_str(), image.data(), &w, &h), 1);
    EXPECT_EQ(image, Bytes(16, 0x33));

    EXPECT_EQ(ReadBMP(dir.file("missing.bmp").c_str(), image.data(), &w, &h), 0);
    EXPECT_EQ(ReadBMP(nullptr, image.data(), &w, &h), 0);
    EXPECT_EQ(ReadBMP(p.c_str(), nullptr, &w, &h), 0);
    EXPECT_EQ(ReadBMP(p.c_str(), image.data(), nullptr, &h), 0);
}

TEST(BmpWriters, FailuresCreateNothingOrReportTheShortWrite) {
    TempDir dir;
    const Bytes img = ramp(12);
    // An unknown kind fails before the file is created.
    for (int kind : {0, 2, 4, -1, 24}) {
        EXPECT_EQ(SaveBmpV2(dir.file("k.bmp").c_str(), img.data(), 2, 2, kind), ALGO_ERR_SAVE_FILE) << kind;
        EXPECT_FALSE(exists(dir.file("k.bmp"))) << kind;
    }
    // Missing pointers and negative sizes.
    EXPECT_EQ(SaveBMP(dir.file("n.bmp").c_str(), nullptr, 2, 2), 0);
    EXPECT_EQ(SaveBMP(nullptr, img.data(), 2, 2), 0);
    EXPECT_EQ(SaveBmp_T(dir.file("n.bmp").c_str(), img.data(), -2, 2), -1);
    EXPECT_EQ(SaveBmpV2(dir.file("n.bmp").c_str(), img.data(), 2, -2, 1), ALGO_ERR_SAVE_FILE);
    EXPECT_FALSE(exists(dir.file("n.bmp")));
    // A folder that does not exist.
    const std::string nowhere = dir.file("no/such/dir.bmp");
    EXPECT_EQ(SaveBMP(nowhere.c_str(), img.data(), 2, 2), 0);
    EXPECT_EQ(SaveBmp_T(nowhere.c_str(), img.data(), 2, 2), -1);
    EXPECT_EQ(SaveBmpV2(nowhere.c_str(), img.data(), 2, 2, 3), ALGO_ERR_SAVE_FILE);
    EXPECT_EQ(SaveTemplate(nowhere.c_str(), img.data(), 12), 0);

    // A device that accepts the open but has no room: the short write shows.
    if (!exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    EXPECT_EQ(SaveBMP("/dev/full", img.data(), 2, 2), 0);
    EXPECT_EQ(SaveBmp_T("/dev/full", img.data(), 2, 2), -1);
    EXPECT_EQ(SaveBmpV2("/dev/full", img.data(), 2, 2, 1), ALGO_ERR_SAVE_FILE);
    EXPECT_EQ(SaveBmpV2("/dev/full", img.data(), 2, 2, 3), ALGO_ERR_SAVE_FILE);
    EXPECT_EQ(SaveTemplate("/dev/full", img.data(), 12), 0);
}

TEST(TemplateFiles, WriteReadAndLengthRules) {
    TempDir dir;
    const Bytes t = testkit::random_bytes(1024, 7);
    const std::string p = dir.file("t.bin");
    ASSERT_EQ(SaveTemplate(p.c_str(), t.data(), 1024), 1);
    EXPECT_EQ(slurp(p), t);
    Bytes back(1024);
    EXPECT_EQ(ReadTemplate(p.c_str(), back.data(), 1024), 1);
    EXPECT_EQ(back, t);
    // Fewer bytes than asked for is a failure; fewer asked for is not.
    Bytes big(1025);
    EXPECT_EQ(ReadTemplate(p.c_str(), big.data(), 1025), 0);
    EXPECT_EQ(ReadTemplate(p.c_str(), back.data(), 512), 1);
    // Saving replaces the file.
    ASSERT_EQ(SaveTemplate(p.c_str(), t.data(), 10), 1);
    EXPECT_EQ(slurp(p).size(), 10u);
    EXPECT_EQ(ReadTemplate(dir.file("missing").c_str(), back.data(), 1), 0);
    EXPECT_EQ(SaveTemplate(p.c_str(), t.data(), -1), 0);
    EXPECT_EQ(ReadTemplate(p.c_str(), nullptr, 4), 0);
}

}  // namespace
