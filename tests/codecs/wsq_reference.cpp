// Interoperability with the NIST WSQ reference set: our decoder against the
// reference decodes of every reference stream (the non-standard filter-tap
// streams included), and our encoder against the reference encoder's
// streams at 0.75 and 2.25 bits per pixel: sizes, bin widths, and what the
// two streams decode to.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "wsq_testing.h"
#include "wsqcodec.h"

namespace {

using wsqtest::Bytes;

struct Compare {
    int max_dev = 0;
    size_t differing = 0;
};

Compare compare(const uint8_t* a, const Bytes& b) {
    Compare c;
    for (size_t i = 0; i < b.size(); ++i) {
        const int d = std::abs(a[i] - b[i]);
        c.max_dev = std::max(c.max_dev, d);
        c.differing += d != 0;
    }
    return c;
}

// Decodes in place, in a buffer of exactly the stated image size.
bool decode(const Bytes& stream, int w, int h, Bytes* pixels, int* ppi) {
    Bytes buf(std::max(stream.size(), static_cast<size_t>(w) * h));
    std::copy(stream.begin(), stream.end(), buf.begin());
    int dw = w, dh = h, aux = -5;
    *ppi = 0;
    if (wsq_decode_new(buf.data(), static_cast<int>(stream.size()), &dw, &dh, ppi, &aux) != 0) return false;
    if (dw != w || dh != h) return false;
    buf.resize(static_cast<size_t>(w) * h);
    *pixels = std::move(buf);
    return true;
}

// The reference set's images (IMAGES.tsv) and its non-standard streams.
struct RefImage {
    const char* name;
    int width, height;
};
const RefImage kImages[] = {
    {"cmp00010", 375, 526}, {"cmp00014", 466, 578}, {"cmp00015", 436, 670}, {"cmp00017", 521, 666},
    {"cmp00009", 512, 678}, {"cmp00007", 545, 638}, {"cmp00013", 539, 651}, {"cmp00001", 589, 605},
    {"a129", 398, 919},     {"cmp00012", 516, 716}, {"b186", 398, 933},     {"b158", 399, 965},
};
struct RefStream {
    std::string folder, name;
    int width, height;  // 0: taken from the reference decode's size
};

std::vector<RefStream> reference_streams() {
    std::vector<RefStream> v;
    for (const char* folder : {"wsq075", "wsq225"})
        for (const auto& im : kImages) v.push_back({folder, im.name, im.width, im.height});
    // Geometry of the non-standard streams, from their frame headers.
    const RefImage nonstandard[] = {{"cmp00009", 512, 678}, {"cmp00010", 375, 526}, {"cmp00013", 539, 651},
                                    {"cmp00014", 466, 578}, {"cmp00015", 436, 670}, {"cmp00016", 666, 758}};
    for (const auto& im : nonstandard) v.push_back({"nonstandard", im.name, im.width, im.height});
    return v;
}

// The reference set's tolerance: no pixel off by more than one grey level,
// and at least 99.9 % of them equal.
void expect_within_tolerance(const Compare& c, size_t pixels) {
    EXPECT_LE(c.max_dev, 1);
    EXPECT_LE(c.differing * 1000, pixels) << c.differing << " pixels differ";
}

class WsqReferenceDecode : public ::testing::TestWithParam<RefStream> {};

TEST_P(WsqReferenceDecode, MatchesReferenceDecode) {
    const std::string dir = wsqtest::reference_dir();
    if (dir.empty()) GTEST_SKIP() << "WSQ reference set not found";
    const RefStream& r = GetParam();
    const Bytes stream = wsqtest::read_file(dir + "/" + r.folder + "/" + r.name + ".wsq");
    const Bytes expected = wsqtest::read_file(dir + "/decoded/" + r.folder + "/" + r.name + ".raw");
    ASSERT_FALSE(stream.empty());
    ASSERT_EQ(expected.size(), static_cast<size_t>(r.width) * r.height);
    Bytes pixels;
    int ppi = 0;
    ASSERT_TRUE(decode(stream, r.width, r.height, &pixels, &ppi));
    EXPECT_EQ(ppi, -1);  // the reference streams carry no comment
    const Compare c = compare(pixels.data(), expected);
    expect_within_tolerance(c, expected.size());
    RecordProperty("max_dev", c.max_dev);
    RecordProperty("differing", static_cast<int>(c.differing));
}

INSTANTIATE_TEST_SUITE_P(AllStreams, WsqReferenceDecode, ::testing::ValuesIn(reference_streams()),
                         [](const auto& info) { return info.param.folder + "_" + info.param.name; });

struct EncodeCase {
    RefImage image;
    const char* folder;
    float rate;
};

std::vector<EncodeCase> encode_cases() {
    std::vector<EncodeCase> v;
    for (const auto& im : kImages) {
        v.push_back({im, "wsq075", 0.75f});
        v.push_back({im, "wsq225", 2.25f});
    }
    return v;
}

class WsqReferenceEncode : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(WsqReferenceEncode, AgreesWithReferenceEncoder) {
    const std::string dir = wsqtest::reference_dir();
    if (dir.empty()) GTEST_SKIP() << "WSQ reference set not found";
    const EncodeCase& c = GetParam();
    const int w = c.image.width, h = c.image.height;
    const std::string name = c.image.name;
    const Bytes raw = wsqtest::read_file(dir + "/raw/" + name + ".raw");
    const Bytes ref = wsqtest::read_file(dir + "/" + c.folder + "/" + name + ".wsq");
    const Bytes ref_decoded = wsqtest::read_file(dir + "/decoded/" + c.folder + "/" + name + ".raw");
    ASSERT_EQ(raw.size(), static_cast<size_t>(w) * h);
    ASSERT_FALSE(ref.empty());

    Bytes buf = raw;
    int len = -1;
    ASSERT_EQ(wsq_encode_new(buf.data(), w, h, &len, 500, c.rate), 0);
    ASSERT_GT(len, 0);
    const Bytes ours(buf.begin(), buf.begin() + len);

    // Size: within 10 % overall, and within the certification's 0.4 % once
    // the comments (the reference streams have none) are left out.
    EXPECT_LE(std::abs(len - static_cast<double>(ref.size())), 0.10 * ref.size());
    const auto segs = wsqtest::segments(ours);
    size_t comments = 0;
    for (const auto& g : segs)
        if (g.code == 0xA8) comments += 4 + g.length;
    const double bare = static_cast<double>(len - comments);
    EXPECT_LE(std::abs(bare - ref.size()), 0.004 * ref.size()) << "size " << len << " reference " << ref.size();
    RecordProperty("size", len);
    RecordProperty("reference_size", static_cast<int>(ref.size()));

    // Bin widths: every Q and Z of the coded subbands within 0.051 %.
    const auto ref_segs = wsqtest::segments(ref);
    const auto* dq = wsqtest::find_segment(segs, 0xA5);
    const auto* rq = wsqtest::find_segment(ref_segs, 0xA5);
    ASSERT_TRUE(dq && rq);
    for (int k = 0; k < 60; ++k) {
        for (int z = 0; z < 2; ++z) {
            const double a = wsqtest::scaled(ours, dq->payload + 3 + 6 * k + 3 * z);
            const double b = wsqtest::scaled(ref, rq->payload + 3 + 6 * k + 3 * z);
            EXPECT_LE(std::abs(a - b), 0.00051 * b) << (z ? "Z" : "Q") << k << ": " << a << " vs " << b;
        }
    }

    // What our stream decodes to, against the reference decode of the
    // reference stream.
    Bytes pixels;
    int ppi = 0;
    ASSERT_TRUE(decode(ours, w, h, &pixels, &ppi));
    EXPECT_EQ(ppi, 500);
    const Compare d = compare(pixels.data(), ref_decoded);
    expect_within_tolerance(d, ref_decoded.size());
    RecordProperty("max_dev", d.max_dev);
    RecordProperty("differing", static_cast<int>(d.differing));
}

INSTANTIATE_TEST_SUITE_P(AllImages, WsqReferenceEncode, ::testing::ValuesIn(encode_cases()),
                         [](const auto& info) {
                             return std::string(info.param.folder) + "_" + info.param.image.name;
                         });

}  // namespace
