// The WSQ decoder on hostile and unusual input: truncated and corrupt
// streams are refused without reading past the stream or writing past the
// caller's capacity; layouts other encoders may write are accepted.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "wsq_codec.h"
#include "wsq_testing.h"
#include "wsqcodec.h"

namespace {

using wsqtest::Bytes;
using wsqtest::Segment;

constexpr int kW = 96, kH = 80;

class WsqDecode : public ::testing::Test {
protected:
    void SetUp() override {
        image_ = wsqtest::ridge_print(kW, kH, 5);
        Bytes buf = image_;
        int len = 0;
        ASSERT_EQ(wsq_encode_new(buf.data(), kW, kH, &len, 500, 2.25f), 0);
        stream_.assign(buf.begin(), buf.begin() + len);
        ASSERT_TRUE(decode_exact(stream_, &decoded_));
    }

    // The decoder on a heap copy of exactly the stream's bytes, into an
    // output of exactly the image's size, so that the sanitizers see any
    // access past either.
    static bool decode_exact(const Bytes& s, Bytes* out, uint64_t capacity = kW * kH) {
        std::vector<uint8_t> data(s.begin(), s.end());
        std::vector<uint8_t> px(capacity);
        wsq::ImageInfo info;
        if (!wsq::decode(data.data(), data.size(), capacity, px.data(), &info)) return false;
        EXPECT_EQ(static_cast<uint64_t>(info.width) * info.height, std::min<uint64_t>(capacity, kW * kH));
        if (out) *out = std::move(px);
        return true;
    }

    Bytes with_segment_removed(uint8_t code) const {
        const auto segs = wsqtest::segments(stream_);
        const Segment* g = wsqtest::find_segment(segs, code);
        Bytes s = stream_;
        s.erase(s.begin() + g->at, s.begin() + g->payload + g->length);
        return s;
    }

    Bytes with_insert_before(uint8_t code, int nth, const Bytes& bytes) const {
        const auto segs = wsqtest::segments(stream_);
        const Segment* g = wsqtest::find_segment(segs, code, nth);
        Bytes s = stream_;
        s.insert(s.begin() + g->at, bytes.begin(), bytes.end());
        return s;
    }

    // The stream with one byte of a segment's payload replaced.
    Bytes with_payload_byte(uint8_t code, size_t offset, uint8_t value, int nth = 0) const {
        const auto segs = wsqtest::segments(stream_);
        Bytes s = stream_;
        s[wsqtest::find_segment(segs, code, nth)->payload + offset] = value;
        return s;
    }

    Bytes image_, stream_, decoded_;
};

TEST_F(WsqDecode, EveryTruncationIsRefused) {
    for (size_t n = 0; n < stream_.size(); ++n) {
        const Bytes prefix(stream_.begin(), stream_.begin() + n);
        EXPECT_FALSE(decode_exact(prefix, nullptr)) << "prefix of " << n << " bytes";
    }
}

TEST_F(WsqDecode, CorruptStreamsAreRefused) {
    const auto segs = wsqtest::segments(stream_);
    const Segment* dqt = wsqtest::find_segment(segs, 0xA5);
    struct Case {
        const char* what;
        Bytes stream;
    } cases[] = {
        {"no start of image", [&] { Bytes s = stream_; s[1] = 0xA1; return s; }()},
        {"restart definition", with_insert_before(0xA2, 0, {0xFF, 0xA7, 0x00, 0x04, 0x00, 0x10})},
        {"unknown marker", with_insert_before(0xA2, 0, {0xFF, 0xB0, 0x00, 0x02})},
        {"segment longer than the stream", [&] { Bytes s = stream_; s[dqt->at + 2] = 0xFF; return s; }()},
        {"segment length below two", [&] { Bytes s = stream_; s[dqt->at + 2] = 0; s[dqt->at + 3] = 1; return s; }()},
        {"frame narrower than 32", with_payload_byte(0xA2, 5, 31)},
        {"second frame header", with_insert_before(0xA6, 0, Bytes(stream_.begin() + wsqtest::find_segment(segs, 0xA2)->at, stream_.begin() + wsqtest::find_segment(segs, 0xA2)->at + 19))},
        {"no transform table", with_segment_removed(0xA4)},
        {"no quantisation table", with_segment_removed(0xA5)},
        {"no Huffman table", with_segment_removed(0xA6)},
        {"no tap in the lowpass filter", with_payload_byte(0xA4, 0, 0)},
        {"odd and even filter lengths mixed", with_payload_byte(0xA4, 1, 8)},
        {"filter longer than the table", with_payload_byte(0xA4, 0, 31)},
        {"Huffman table id 8", with_payload_byte(0xA6, 0, 8)},
        {"Huffman table longer than its segment", with_payload_byte(0xA6, 16, 200)},
        {"more codes of one length than fit", [&] {
             // Three codes of one bit, the table's other codes all of 16 bits.
             Bytes s = stream_;
             const size_t p = wsqtest::find_segment(segs, 0xA6)->payload;
             int n = 0;
             for (int l = 1; l <= 16; ++l) n += s[p + l];
             for (int l = 1; l <= 16; ++l) s[p + l] = 0;
             s[p + 1] = 3;
             s[p + 16] = static_cast<uint8_t>(n - 3);
             return s;
         }()},
        {"block naming an undefined table", with_payload_byte(0xA3, 0, 5)},
        // A subband the table no longer codes leaves more coefficients in the
        // blocks than the image has room for.
        {"more coefficients than subbands", [&] {
             Bytes s = stream_;
             std::memset(&s[dqt->payload + 3 + 6 * 55], 0, 6);
             return s;
         }()},
        {"no end of image", Bytes(stream_.begin(), stream_.end() - 2)},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(decode_exact(c.stream, nullptr)) << c.what;
        Bytes buf = c.stream;
        buf.resize(std::max(buf.size(), static_cast<size_t>(kW * kH)));
        const Bytes before = buf;
        int w = kW, h = kH, res = 0, aux = 0;
        EXPECT_NE(wsq_decode_new(buf.data(), static_cast<int>(c.stream.size()), &w, &h, &res, &aux), 0) << c.what;
        EXPECT_EQ(buf, before) << c.what << ": a refused stream leaves the buffer alone";
    }
}

TEST_F(WsqDecode, RandomDamageNeverReadsOrWritesOutOfBounds) {
    const Bytes noise = testkit::random_bytes(3 * 4000, 321);
    int accepted = 0;
    for (int i = 0; i < 4000; ++i) {
        Bytes s = stream_;
        const size_t at = (noise[3 * i] << 8 | noise[3 * i + 1]) % s.size();
        s[at] = noise[3 * i + 2];
        accepted += decode_exact(s, nullptr);
    }
    // Damage to block data mostly still decodes; damage to the framing does not.
    EXPECT_GT(accepted, 0);
    EXPECT_LT(accepted, 4000);
}

TEST_F(WsqDecode, CapacityBoundsTheImage) {
    const int len = static_cast<int>(stream_.size());
    // Exactly the image's size: decodes, with the frame's values.
    {
        Bytes buf(kW * kH);
        std::copy(stream_.begin(), stream_.end(), buf.begin());
        int w = kW, h = kH, res = 0, aux = 99;
        ASSERT_EQ(wsq_decode_new(buf.data(), len, &w, &h, &res, &aux), 0);
        EXPECT_EQ(w, kW);
        EXPECT_EQ(h, kH);
        EXPECT_EQ(res, 500);
        EXPECT_EQ(aux, 0);
        EXPECT_EQ(buf, decoded_);
    }
    // One row short, or no size stated and a stream shorter than the
    // image: refused, nothing written, the guard bytes after it intact.
    struct Case {
        const char* what;
        int w, h;
        size_t room;
    } cases[] = {
        {"one row short", kW, kH - 1, static_cast<size_t>(kW) * (kH - 1)},
        {"no size stated", 0, 0, stream_.size()},
        {"width only", kW, 0, stream_.size()},
    };
    for (const auto& c : cases) {
        Bytes buf(c.room + 64, 0xEE);
        std::copy(stream_.begin(), stream_.end(), buf.begin());
        const Bytes before = buf;
        int w = c.w, h = c.h, res = 0, aux = 0;
        EXPECT_NE(wsq_decode_new(buf.data(), len, &w, &h, &res, &aux), 0) << c.what;
        EXPECT_EQ(buf, before) << c.what;
    }
    // No size stated, but len itself covers the image (bytes after the end
    // of image are ignored).
    Bytes buf(kW * kH, 0);
    std::copy(stream_.begin(), stream_.end(), buf.begin());
    int w = 0, h = 0, res = 0, aux = 0;
    ASSERT_EQ(wsq_decode_new(buf.data(), kW * kH, &w, &h, &res, &aux), 0);
    EXPECT_EQ(buf, decoded_);
    // And the reference-style null and empty arguments.
    EXPECT_NE(wsq_decode_new(nullptr, len, &w, &h, &res, &aux), 0);
    EXPECT_NE(wsq_decode_new(buf.data(), 0, &w, &h, &res, &aux), 0);
    EXPECT_NE(wsq_decode_new(buf.data(), len, nullptr, &h, &res, &aux), 0);
}

TEST_F(WsqDecode, AcceptsLayoutsOtherEncodersWrite) {
    const auto segs = wsqtest::segments(stream_);
    const Segment* dht0 = wsqtest::find_segment(segs, 0xA6, 0);
    const Segment* dht1 = wsqtest::find_segment(segs, 0xA6, 1);
    const Bytes table0(stream_.begin() + dht0->at, stream_.begin() + dht0->payload + dht0->length);
    const Bytes table1(stream_.begin() + dht1->at, stream_.begin() + dht1->payload + dht1->length);
    const Bytes comment = {0xFF, 0xA8, 0x00, 0x07, 'n', 'o', 't', 'e', 0xFF};

    // Both Huffman tables in one segment ahead of the first block.
    Bytes merged = stream_;
    merged.erase(merged.begin() + dht1->at, merged.begin() + dht1->payload + dht1->length);
    {
        Bytes both = table0;
        both.insert(both.end(), table1.begin() + 4, table1.end());
        const size_t L = both.size() - 2;
        both[2] = static_cast<uint8_t>(L >> 8);
        both[3] = static_cast<uint8_t>(L);
        merged.erase(merged.begin() + dht0->at, merged.begin() + dht0->payload + dht0->length);
        merged.insert(merged.begin() + dht0->at, both.begin(), both.end());
    }
    // Tables and comments after the last block, ahead of the end of image.
    Bytes trailing = stream_;
    trailing.insert(trailing.end() - 2, comment.begin(), comment.end());
    trailing.insert(trailing.end() - 2, table1.begin(), table1.end());

    struct Case {
        const char* what;
        Bytes stream;
    } cases[] = {
        {"comment between blocks", with_insert_before(0xA3, 2, comment)},
        {"comment before the frame header", with_insert_before(0xA2, 0, comment)},
        {"table 1 defined twice", with_insert_before(0xA3, 2, table1)},
        {"both tables in one segment", merged},
        {"tables and comments after the last block", trailing},
    };
    for (const auto& c : cases) {
        Bytes out;
        ASSERT_TRUE(decode_exact(c.stream, &out)) << c.what;
        EXPECT_EQ(out, decoded_) << c.what;
    }
}

TEST_F(WsqDecode, ResolutionComesFromTheFirstNistComment) {
    struct Case {
        const char* what;
        std::string first, second;
        int ppi;
    } cases[] = {
        {"no comment", "", "", -1},
        {"comment without a PPI line", "NIST_COM 2\nPIX_WIDTH 96", "", -1},
        {"other text first", "scanner 7", "NIST_COM 3\nPIX_WIDTH 96\nPPI 1000", 1000},
        {"first NIST comment wins", "NIST_COM 2\nPPI 250", "NIST_COM 2\nPPI 1000", 250},
        {"PPI among other lines", "NIST_COM 4\nPIX_WIDTH 96\nPPI 300\nLOSSY 1", "", 300},
    };
    // The stream without its own comment, then the cases' comments.
    const Bytes bare = with_segment_removed(0xA8);
    for (const auto& c : cases) {
        Bytes s(bare.begin(), bare.begin() + 2);
        for (const std::string& text : {c.first, c.second}) {
            if (text.empty()) continue;
            const size_t L = text.size() + 2;
            Bytes seg = {0xFF, 0xA8, static_cast<uint8_t>(L >> 8), static_cast<uint8_t>(L)};
            seg.insert(seg.end(), text.begin(), text.end());
            s.insert(s.end(), seg.begin(), seg.end());
        }
        s.insert(s.end(), bare.begin() + 2, bare.end());
        std::vector<uint8_t> out(kW * kH);
        wsq::ImageInfo info;
        ASSERT_TRUE(wsq::decode(s.data(), s.size(), out.size(), out.data(), &info)) << c.what;
        EXPECT_EQ(info.ppi, c.ppi) << c.what;
        EXPECT_EQ(out, decoded_) << c.what;
    }
}

}  // namespace
