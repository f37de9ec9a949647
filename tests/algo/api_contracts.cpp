// What a caller of the application header relies on, on templates and images
// of real prints: the 1:N search judges every slot it is given but searches
// only the first 15000; which slots it passes over; the success value of
// each conversion; the WSQ encoder's re-encoding limit and the room the WSQ
// decoders need.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "fpalgo.h"
#include "kit/bytes.h"
#include "testkit.h"
#include "testkit_iso.h"
#include "wsqcodec.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int kRec = FP_TEMPLATE_SIZE;
const char* const kSet = "fvc2002_db1_b";

// The ISO 2005 record of a print (flag as pvGetTz_ISO's: 1 keeps the
// spectrum marker and area), extracted once per run.
const Bytes& iso_of(int finger, int impression, int flag) {
    static std::map<std::string, Bytes> cache;
    const std::string name = std::to_string(finger) + "_" + std::to_string(impression) + ".tif";
    const std::string key = name + "/" + std::to_string(flag);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    const imageio::GrayImage img = testkit::load_print(kSet, name);
    Bytes r(kRec, 0);
    EXPECT_FALSE(img.empty()) << name;
    if (!img.empty()) {
        EXPECT_EQ(pvGetTz_ISO(img.pixels.data(), img.width, img.height, r.data(), flag), FP_OK) << name;
    }
    return cache.emplace(key, r).first->second;
}

// The record in a template format, in a 1024-byte slot.
Bytes as_format(int format, const Bytes& iso) {
    Bytes out(kRec, 0);
    int r = 0;
    switch (format) {
        case FP_FORMAT_IDCARD: r = pvTransISO2005_IDCard(iso.data(), out.data()); break;
        case FP_FORMAT_ANSI2004: r = pvTransISO2005_ANSI2004(iso.data(), out.data()); break;
        case FP_FORMAT_ANSI2009: r = pvTransISO2005_ANSI2009(iso.data(), out.data()); break;
        case FP_FORMAT_ISO2005: out = iso; r = 1; break;
        case FP_FORMAT_ISO2011: r = pvTransISO2005_ISO2011(iso.data(), out.data()); break;
        case FP_FORMAT_ISOONCARD: r = pvTransISO2005_ISOonCard(iso.data(), out.data()) == 0 ? 1 : -1; break;
    }
    EXPECT_GT(r, 0) << "format " << format;
    return out;
}

Bytes gallery_of(std::initializer_list<const Bytes*> slots) {
    Bytes g;
    for (const Bytes* s : slots) g.insert(g.end(), s->begin(), s->end());
    return g;
}

int search(int format, const Bytes& gallery, const Bytes& probe) {
    return pvFingerprintFeatureSearch(format, gallery.data(), static_cast<int>(gallery.size() / kRec),
                                      probe.data());
}

// Probe 101_1, its mate 101_2 (accepted) and 105_1 (another finger).
struct Trio {
    Bytes probe, mate, other;
};
Trio trio(int format, int flag = 0) {
    return {as_format(format, iso_of(101, 1, flag)), as_format(format, iso_of(101, 2, flag)),
            as_format(format, iso_of(105, 1, flag))};
}

// A gallery of 15001 slots (exactly 15001 x 1024 bytes, so that a read past
// the caller's count is caught): the mate in one slot, the other finger in
// the rest.  The slot past 15000 is read and judged, never searched.
TEST(SearchLimit, First15000SlotsSearchedEverySlotJudged) {
    TESTKIT_REQUIRE_DATASET(kSet);
    constexpr int n = 15001;
    const Bytes zeros(kRec, 0);
    for (int flag : {0, 1}) {  // unmarked records: minutia route; marked: spectrum route first
        SCOPED_TRACE(flag ? "spectrum route" : "minutia route");
        const Trio t = trio(FP_FORMAT_ISO2005, flag);
        ASSERT_EQ(search(FP_FORMAT_ISO2005, gallery_of({&t.other, &t.mate}), t.probe), 2);
        Bytes gallery(static_cast<std::size_t>(n) * kRec);
        auto put = [&](int slot, const Bytes& r) {  // slot 1-based
            std::memcpy(&gallery[static_cast<std::size_t>(slot - 1) * kRec], r.data(), kRec);
        };
        for (int s = 1; s <= n; ++s) put(s, t.other);
        put(15001, t.mate);
        EXPECT_EQ(pvFingerprintFeatureSearch(FP_FORMAT_ISO2005, gallery.data(), n, t.probe.data()), 0);
        EXPECT_EQ(pvKVSearch_ISO_V2005(gallery.data(), n, t.probe.data()), 0);
        put(15000, t.mate);
        put(15001, zeros);
        EXPECT_EQ(pvKVSearch_ISO_V2005(gallery.data(), n, t.probe.data()), ALGO_ERR_FEATURE_FORMAT);
        EXPECT_EQ(pvKVSearch_ISO_V2005(gallery.data(), n - 1, t.probe.data()), 15000);
        put(15001, t.other);
        EXPECT_EQ(pvKVSearch_ISO_V2005(gallery.data(), n, t.probe.data()), 15000);
    }
}

// One zeroed slot fails the whole search, wherever it lies: every slot is
// judged before any is searched.  The on-card judge refuses only records that
// begin "FMR\0", so there a zeroed slot is a template without minutiae.
TEST(SearchSlots, ZeroedSlotFailsTheSearchOfEveryFormButOnCard) {
    TESTKIT_REQUIRE_DATASET(kSet);
    const Bytes zeros(kRec, 0);
    for (int format = FP_FORMAT_IDCARD; format <= FP_FORMAT_ISOONCARD; ++format) {
        SCOPED_TRACE("format " + std::to_string(format));
        const Trio t = trio(format);
        const bool onCard = format == FP_FORMAT_ISOONCARD;
        EXPECT_EQ(search(format, gallery_of({&t.other, &t.mate}), t.probe), 2);
        EXPECT_EQ(search(format, gallery_of({&t.other, &zeros, &t.mate}), t.probe),
                  onCard ? 3 : ALGO_ERR_FEATURE_FORMAT);
        EXPECT_EQ(search(format, gallery_of({&t.mate, &t.other, &zeros}), t.probe),
                  onCard ? 1 : ALGO_ERR_FEATURE_FORMAT);
    }
}

// Slots that judge as the format but give no usable record are passed over:
// the mate after them is found.
TEST(SearchSlots, SlotsThatJudgeButGiveNoRecordArePassedOver) {
    TESTKIT_REQUIRE_DATASET(kSet);
    Bytes cardHeadOnly(kRec, 0), isoHeadOnly(kRec, 0), ansiEmpty(kRec, 0);
    cardHeadOnly[0] = 'C';
    std::memcpy(isoHeadOnly.data(), "FMR\0 20\0", 8);
    testkit::Iso2005Spec empty;
    empty.width = 388;
    empty.height = 374;
    const Bytes noMinutiae = testkit::iso2005_record(empty);
    ASSERT_EQ(pvTransISO2005_ANSI2004(noMinutiae.data(), ansiEmpty.data()), 32);
    Bytes overlong = as_format(FP_FORMAT_ISO2011, iso_of(101, 3, 0));
    kit::put_be32(&overlong[8], 2000);  // a length past its 1024-byte slot
    Bytes scratch(kRec);
    ASSERT_LT(pvTransISO2011_ISO2005(overlong.data(), scratch.data()), 0);
    const struct {
        const char* name;
        int format;
        const Bytes* slot;
    } cases[] = {
        {"ID card 'C' then zeros", FP_FORMAT_IDCARD, &cardHeadOnly},
        {"ANSI 2004 without minutiae", FP_FORMAT_ANSI2004, &ansiEmpty},
        {"ISO 2005 header only", FP_FORMAT_ISO2005, &isoHeadOnly},
        {"ISO 2005 without minutiae", FP_FORMAT_ISO2005, &noMinutiae},
        {"ISO 2011 longer than its slot", FP_FORMAT_ISO2011, &overlong},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Trio t = trio(c.format);
        ASSERT_EQ(pvFeatureFormatJudge(c.format, c.slot->data()), FP_OK);
        EXPECT_EQ(search(c.format, gallery_of({&t.other, c.slot, &t.mate}), t.probe), 3);
        EXPECT_EQ(search(c.format, gallery_of({c.slot, c.slot}), t.probe), 0);
    }
}

// pvTransISO2005_ISOonCard and pvTransTempletXT04_ISO succeed with 0; every
// other conversion with the length of the record it wrote, as its header
// states it (the ID card: 512).
TEST(Conversions, SuccessValueOfEveryConversionOnARealRecord) {
    TESTKIT_REQUIRE_DATASET(kSet);
    const Bytes& iso = iso_of(101, 1, 1);
    ASSERT_GT(iso[27], 0);
    const Bytes i11 = as_format(FP_FORMAT_ISO2011, iso), a4 = as_format(FP_FORMAT_ANSI2004, iso),
                a9 = as_format(FP_FORMAT_ANSI2009, iso), id = as_format(FP_FORMAT_IDCARD, iso),
                card = as_format(FP_FORMAT_ISOONCARD, iso);
    enum Length { kZero, kBe32At8, kBe16At8, kIdCard };
    const struct {
        const char* name;
        int (*fn)(const uint8_t*, uint8_t*);
        const Bytes* in;
        int outFormat;  // 0: the native template
        Length length;
    } cases[] = {
        {"2005->2011", pvTransISO2005_ISO2011, &iso, FP_FORMAT_ISO2011, kBe32At8},
        {"2005->on-card", pvTransISO2005_ISOonCard, &iso, FP_FORMAT_ISOONCARD, kZero},
        {"2005->ANSI 2004", pvTransISO2005_ANSI2004, &iso, FP_FORMAT_ANSI2004, kBe16At8},
        {"2005->ANSI 2009", pvTransISO2005_ANSI2009, &iso, FP_FORMAT_ANSI2009, kBe32At8},
        {"2005->ID card", pvTransISO2005_IDCard, &iso, FP_FORMAT_IDCARD, kIdCard},
        {"2011->2005", pvTransISO2011_ISO2005, &i11, FP_FORMAT_ISO2005, kBe32At8},
        {"2011->ID card", pvTransISO2011_IDCard, &i11, FP_FORMAT_IDCARD, kIdCard},
        {"on-card->2005", pvTransISOonCard_ISO2005, &card, FP_FORMAT_ISO2005, kBe32At8},
        {"ANSI 2004->2005", pvTransANSI2004_ISO2005, &a4, FP_FORMAT_ISO2005, kBe32At8},
        {"ANSI 2004->ID card", pvTransANSI2004_IDCard, &a4, FP_FORMAT_IDCARD, kIdCard},
        {"ANSI 2009->2005", pvTransANSI2009_ISO2005, &a9, FP_FORMAT_ISO2005, kBe32At8},
        {"ANSI 2009->ID card", pvTransANSI2009_IDCard, &a9, FP_FORMAT_IDCARD, kIdCard},
        {"ID card->2005", pvTransIDCard_ISO2005, &id, FP_FORMAT_ISO2005, kBe32At8},
        {"2005->native", pvTransTempletXT04_ISO, &iso, 0, kZero},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes out(kRec, 0);
        const int r = c.fn(c.in->data(), out.data());
        switch (c.length) {
            case kZero: EXPECT_EQ(r, 0); break;
            case kBe32At8: EXPECT_EQ(r, static_cast<int>(kit::get_be32(&out[8]))); break;
            case kBe16At8: EXPECT_EQ(r, kit::get_be16(&out[8])); break;
            case kIdCard: EXPECT_EQ(r, FP_IDCARD_SIZE); break;
        }
        // A record was written, of the form the conversion names.
        if (c.outFormat != 0) {
            EXPECT_EQ(pvFeatureFormatJudge(c.outFormat, out.data()), FP_OK);
        } else {
            EXPECT_EQ(out[0], 4);
        }
        if (c.outFormat == FP_FORMAT_ISOONCARD) {
            EXPECT_NE(out[0] | out[1], 0) << "first minutia written";
        }
        if (c.length != kZero) {
            EXPECT_GT(r, 30);
        }
    }
}

Bytes wsq_stream(const imageio::GrayImage& img, int index, int* result) {
    Bytes out(img.pixels.size());
    char msg[256];
    int len = 0;
    *result = pvCompressWSQ(img.width, img.height, 500, img.pixels.data(), index, out.data(), msg, &len);
    out.resize(static_cast<std::size_t>(len));
    return out;
}

// The codec's own stream of the image at one bit-rate index.
Bytes codec_stream(const imageio::GrayImage& img, int index) {
    Bytes buf = img.pixels;
    int len = 0;
    EXPECT_EQ(wsq_encode_new(buf.data(), img.width, img.height, &len, 500, gBitRate[index]), 0) << index;
    buf.resize(static_cast<std::size_t>(len));
    return buf;
}

// Every index gives the codec's stream at the first index from there on
// whose stream fits 20457 bytes: on a 388 x 374 print the high rates are
// encoded again at a lower one.  An image whose index-15 stream is longer
// gets that stream from every index, with success.
TEST(WsqEncoding, HighRatesGiveTheStreamOfTheFirstIndexThatFits) {
    TESTKIT_REQUIRE_DATASET(kSet);
    constexpr std::size_t kLimit = 20457;
    const imageio::GrayImage img = testkit::load_print(kSet, "102_1.tif");
    ASSERT_FALSE(img.empty());
    std::vector<Bytes> own(16);
    for (int i = 1; i <= 15; ++i) own[i] = codec_stream(img, i);
    ASSERT_GT(own[1].size(), kLimit) << "the print must be too large for index 1";
    for (int i = 1; i <= 15; ++i) {
        int fits = i;
        while (fits < 15 && own[fits].size() > kLimit) ++fits;
        int r = 0;
        const Bytes got = wsq_stream(img, i, &r);
        EXPECT_EQ(r, FP_OK) << i;
        EXPECT_LE(got.size(), kLimit) << i;
        EXPECT_TRUE(got == own[fits]) << "index " << i << " should give index " << fits << "'s stream";
    }

    // The print tiled 2 x 2 (776 x 748).
    imageio::GrayImage big;
    big.width = 2 * img.width;
    big.height = 2 * img.height;
    big.pixels.resize(static_cast<std::size_t>(big.width) * big.height);
    for (int y = 0; y < big.height; ++y)
        for (int x = 0; x < big.width; ++x)
            big.pixels[static_cast<std::size_t>(y) * big.width + x] =
                img.pixels[static_cast<std::size_t>(y % img.height) * img.width + x % img.width];
    int r15 = 0, r1 = 0;
    const Bytes last = wsq_stream(big, 15, &r15), first = wsq_stream(big, 1, &r1);
    EXPECT_EQ(r15, FP_OK);
    EXPECT_EQ(r1, FP_OK);
    EXPECT_GT(last.size(), kLimit);
    EXPECT_TRUE(first == last);
}

// The WSQ decoders take the room for the image from *width and *height; when
// either is not positive the room is the stream's length, which no stream of
// a real image decodes within.
TEST(WsqDecoding, RoomComesFromWidthAndHeight) {
    TESTKIT_REQUIRE_DATASET(kSet);
    const imageio::GrayImage img = testkit::load_print(kSet, "102_1.tif");
    ASSERT_FALSE(img.empty());
    int r = 0;
    const Bytes stream = wsq_stream(img, 8, &r);
    ASSERT_EQ(r, FP_OK);
    const int len = static_cast<int>(stream.size());
    const std::string decodeFailed = "\xb8\xb4\xcf\xd6\xca\xa7\xb0\xdc";
    const struct {
        int width, height;
        bool decodes;
    } cases[] = {{388, 374, true}, {400, 400, true}, {0, 0, false},    {0, 374, false},
                 {388, 0, false},  {-1, -1, false},  {388, 373, false}, {387, 374, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        for (int way = 0; way < 3; ++way) {
            Bytes image(static_cast<std::size_t>(400) * 400);
            char msg[256] = {};
            int res = 0, w = c.width, h = c.height;
            int got = 0;
            if (way == 0) got = pvDecompressWSQ(stream.data(), len, image.data(), msg, &res, &w, &h);
            if (way == 1) got = pvDecompress(stream.data(), len, image.data(), msg, &res, &w, &h, 2);
            if (way == 2) got = KV_FP_Decompress(stream.data(), len, image.data(), msg, &res, &w, &h);
            const int ok = way == 2 ? 1 : FP_OK, refused = way == 2 ? -9 : ALGO_ERR_DECOMPRESS;
            EXPECT_EQ(got, c.decodes ? ok : refused) << "way " << way;
            EXPECT_EQ(w, c.decodes ? img.width : c.width) << "way " << way;
            EXPECT_EQ(h, c.decodes ? img.height : c.height) << "way " << way;
            if (way == 2 && !c.decodes) {
                EXPECT_EQ(std::string(msg), decodeFailed);
            }
        }
    }
    // The older record decoder takes the expected size by value.
    Bytes rec(2 + stream.size());
    rec[0] = static_cast<uint8_t>(len & 0xFF);
    rec[1] = static_cast<uint8_t>(len >> 8);
    std::memcpy(&rec[2], stream.data(), stream.size());
    Bytes image(img.pixels.size());
    char msg[256] = {};
    EXPECT_EQ(KV_FP_Decompress_old(388, 374, 500, rec.data(), image.data(), msg), 1);
    EXPECT_EQ(KV_FP_Decompress_old(0, 374, 500, rec.data(), image.data(), msg), -9);
    EXPECT_EQ(KV_FP_Decompress_old(388, 0, 500, rec.data(), image.data(), msg), -9);

    // A 64 x 64 stream lengthened past 4096 bytes by a comment segment
    // decodes with no size given: the room is its length.
    const imageio::GrayImage small = testkit::centre_crop(img, 64, 64);
    const Bytes shortStream = wsq_stream(small, 8, &r);
    ASSERT_EQ(r, FP_OK);
    ASSERT_LT(shortStream.size(), 4096u);
    Bytes padded(shortStream.begin(), shortStream.begin() + 2);
    const int comment = 4100;  // segment length, its two length bytes included
    const uint8_t head[] = {0xFF, 0xA8, comment >> 8, comment & 0xFF};
    padded.insert(padded.end(), head, head + sizeof head);
    padded.insert(padded.end(), comment - 2, 'x');
    padded.insert(padded.end(), shortStream.begin() + 2, shortStream.end());
    const Bytes* const streams[] = {&shortStream, &padded};
    for (const Bytes* s : streams) {
        Bytes buf(s->size() < 4096 ? 4096 : s->size());
        int res = 0, w = 0, h = 0;
        EXPECT_EQ(pvDecompressWSQ(s->data(), static_cast<int>(s->size()), buf.data(), msg, &res, &w, &h),
                  s == &padded ? FP_OK : ALGO_ERR_DECOMPRESS);
        EXPECT_EQ(w, s == &padded ? 64 : 0);
    }
}

}  // namespace
