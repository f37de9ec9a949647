// The three codec libraries with one pointer argument null and the others
// valid (a shared print and streams the codecs made of it): each call fails
// and leaves every buffer and out-value as it was, except that a compressor
// sets *outLen to 0 on every return (its callers read the length alone).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "jp2kcodec.h"
#include "jpegcodec.h"
#include "testkit.h"
#include "wsqcodec.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Holds everything one call can touch: the print's size and pixels, one stream per codec, an
// output buffer and the out-values. All ints start at -7, so any write to them shows.
struct Fx {
    int w = 0, h = 0;
    Bytes image, jpeg, j2k, wsq, out;
    int len = -7, width = -7, height = -7, res = -7, aux = -7;

    // Joins all buffers, then each out-value's four bytes low byte first, so one comparison covers
    // every buffer and out-value. w and h are not included.
    Bytes snapshot() const {
        Bytes s;
        for (const Bytes* b : {&image, &jpeg, &j2k, &wsq, &out}) s.insert(s.end(), b->begin(), b->end());
        for (int v : {len, width, height, res, aux})
            for (int k = 0; k < 4; ++k) s.push_back(uint8_t(unsigned(v) >> (8 * k)));
        return s;
    }
};

struct Case {
    const char* name;
    std::function<int(Fx&)> call;
    bool zero_len = false;  // *outLen was given and becomes 0
};

TEST(CodecNullPointers, EachPointerArgument) {
    TESTKIT_REQUIRE_DATASET("fvc2002_db1_b");
    const imageio::GrayImage print = testkit::load_print("fvc2002_db1_b", "101_1.tif");
    ASSERT_FALSE(print.empty());
    Fx base;
    base.w = print.width;
    base.h = print.height;
    base.image = print.pixels;
    const std::size_t n = base.image.size();
    int len = 0;
    base.jpeg.assign(n, 0);
    // len is reused by every encoder, so each resize must follow its own encode.
    ASSERT_EQ(jpegCompress(base.image.data(), base.w, base.h, base.jpeg.data(), 50, &len), 0);
    base.jpeg.resize(std::size_t(len));
    base.j2k.assign(n, 0);
    ASSERT_EQ(kvRawCompressJp2k(base.image.data(), base.w, base.h, 1, 10, base.j2k.data(), &len), 0);
    base.j2k.resize(std::size_t(len));
    // The WSQ encoder works in place: it reads the pixels from the buffer and leaves the stream
    // there, with its length in len.
    base.wsq = base.image;
    ASSERT_EQ(wsq_encode_new(base.wsq.data(), base.w, base.h, &len, 500, 2.25f), 0);
    base.wsq.resize(std::size_t(len));
    base.wsq.resize(n, 0);  // room for the pixels, as the decoder's buffer
    base.out.assign(n, 0xA7);
    // wsqLen keeps the stream length, since the padded base.wsq no longer gives it by size.
    const int wsqLen = len;

    // Only compressor cases that pass &x.len set zero_len. With outLen null, nothing may change at
    // all.
    const Case cases[] = {
        {"jpegCompress image", [](Fx& x) { return jpegCompress(nullptr, x.w, x.h, x.out.data(), 50, &x.len); }, true},
        {"jpegCompress out", [](Fx& x) { return jpegCompress(x.image.data(), x.w, x.h, nullptr, 50, &x.len); }, true},
        {"jpegCompress outLen", [](Fx& x) { return jpegCompress(x.image.data(), x.w, x.h, x.out.data(), 50, nullptr); }},
        {"jpegDecompress buf", [](Fx& x) { return jpegDecompress(nullptr, int(x.jpeg.size()), &x.width, &x.height, &x.res, &x.aux); }},
        {"jpegDecompress width", [](Fx& x) { return jpegDecompress(x.jpeg.data(), int(x.jpeg.size()), nullptr, &x.height, &x.res, &x.aux); }},
        {"jpegDecompress height", [](Fx& x) { return jpegDecompress(x.jpeg.data(), int(x.jpeg.size()), &x.width, nullptr, &x.res, &x.aux); }},
        {"jpegDecompress resolution", [](Fx& x) { return jpegDecompress(x.jpeg.data(), int(x.jpeg.size()), &x.width, &x.height, nullptr, &x.aux); }},
        {"jpegDecompress aux", [](Fx& x) { return jpegDecompress(x.jpeg.data(), int(x.jpeg.size()), &x.width, &x.height, &x.res, nullptr); }},
        {"kvRawCompressJp2k image", [](Fx& x) { return kvRawCompressJp2k(nullptr, x.w, x.h, 1, 10, x.out.data(), &x.len); }, true},
        {"kvRawCompressJp2k out", [](Fx& x) { return kvRawCompressJp2k(x.image.data(), x.w, x.h, 1, 10, nullptr, &x.len); }, true},
        {"kvRawCompressJp2k outLen", [](Fx& x) { return kvRawCompressJp2k(x.image.data(), x.w, x.h, 1, 10, x.out.data(), nullptr); }},
        {"kvRawDecompressJp2k data", [](Fx& x) { return kvRawDecompressJp2k(nullptr, int(x.j2k.size()), x.out.data(), &x.width, &x.height, &x.aux); }},
        {"kvRawDecompressJp2k out", [](Fx& x) { return kvRawDecompressJp2k(x.j2k.data(), int(x.j2k.size()), nullptr, &x.width, &x.height, &x.aux); }},
        {"kvRawDecompressJp2k width", [](Fx& x) { return kvRawDecompressJp2k(x.j2k.data(), int(x.j2k.size()), x.out.data(), nullptr, &x.height, &x.aux); }},
        {"kvRawDecompressJp2k height", [](Fx& x) { return kvRawDecompressJp2k(x.j2k.data(), int(x.j2k.size()), x.out.data(), &x.width, nullptr, &x.aux); }},
        {"kvRawDecompressJp2k aux", [](Fx& x) { return kvRawDecompressJp2k(x.j2k.data(), int(x.j2k.size()), x.out.data(), &x.width, &x.height, nullptr); }},
        {"wsq_encode_new buf", [](Fx& x) { return wsq_encode_new(nullptr, x.w, x.h, &x.len, 500, 2.25f); }, true},
        {"wsq_encode_new outLen", [](Fx& x) { return wsq_encode_new(x.image.data(), x.w, x.h, nullptr, 500, 2.25f); }},
        {"wsq_decode_new buf", [wsqLen](Fx& x) { return wsq_decode_new(nullptr, wsqLen, &x.width, &x.height, &x.res, &x.aux); }},
        {"wsq_decode_new width", [wsqLen](Fx& x) { return wsq_decode_new(x.wsq.data(), wsqLen, nullptr, &x.height, &x.res, &x.aux); }},
        {"wsq_decode_new height", [wsqLen](Fx& x) { return wsq_decode_new(x.wsq.data(), wsqLen, &x.width, nullptr, &x.res, &x.aux); }},
        {"wsq_decode_new resolution", [wsqLen](Fx& x) { return wsq_decode_new(x.wsq.data(), wsqLen, &x.width, &x.height, nullptr, &x.aux); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case works on fresh copies of base, so one case's writes can't reach the next.
        Fx fx = base;
        Fx expected = base;
        if (c.zero_len) expected.len = 0;
        EXPECT_NE(c.call(fx), 0);
        // Byte-for-byte equality of the snapshots means no buffer or out-value changed, apart from
        // len where expected.
        EXPECT_TRUE(fx.snapshot() == expected.snapshot());
    }

    // The WSQ decoder's aux is optional: the stream decodes without it.
    Fx fx = base;
    // Stating the print's own size makes the padded buffer exactly the room for its pixels.
    fx.width = base.w;
    fx.height = base.h;
    EXPECT_EQ(wsq_decode_new(fx.wsq.data(), wsqLen, &fx.width, &fx.height, &fx.res, nullptr), 0);
    EXPECT_EQ(fx.width, base.w);
    EXPECT_EQ(fx.height, base.h);
}

}  // namespace
