// The library's base64 codec: padding, capacity, in-place encoding and the
// decoder's refusals.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "fpalgo.h"
#include "testkit.h"

namespace {

std::string encode(const std::string& bytes) {
    // There is room for every padded group plus slack; only the returned count of characters is
    // kept.
    std::string out(bytes.size() / 3 * 4 + 8, '#');
    const unsigned n = Base64Encode(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<unsigned>(bytes.size()),
                                    &out[0], static_cast<unsigned>(out.size()));
    return out.substr(0, n);
}

struct Decoded {
    unsigned n;
    std::string bytes;
};
Decoded decode(const std::string& text) {
    // The buffer is one byte more than the longest decode. Only n bytes are kept, so a refused
    // input yields an empty string.
    std::vector<uint8_t> out(text.size() / 4 * 3 + 1, 0);
    const unsigned n = Base64Decode(text.data(), static_cast<unsigned>(text.size()), out.data());
    return {n, std::string(out.begin(), out.begin() + n)};
}

TEST(Base64Encode, PaddingByLength) {
    const struct { const char* in; const char* out; } cases[] = {
        {"", ""}, {"A", "QQ=="}, {"AB", "QUI="}, {"ABC", "QUJD"}, {"ABCD", "QUJDRA=="},
        {"\xff\xfe\xfd", "//79"}, {"Man is", "TWFuIGlz"},
    };
    for (const auto& c : cases) EXPECT_EQ(encode(c.in), c.out) << c.in;
}

TEST(Base64Encode, CapacityIsCheckedFirst) {
    const uint8_t data[5] = {1, 2, 3, 4, 5};
    char out[8];
    std::memset(out, '#', sizeof out);
    // Five bytes encode to 8 characters. With capacity 7 nothing is written, as the untouched '#'
    // show.
    EXPECT_EQ(Base64Encode(data, 5, out, 7), 0u);
    EXPECT_EQ(std::string(out, 8), "########");
    EXPECT_EQ(Base64Encode(data, 5, out, 8), 8u);
    EXPECT_EQ(Base64Encode(data, 0, out, 8), 0u);
    // Lengths whose encoded size does not fit 32 bits must not pass the check
    // (the data pointer covers only 5 bytes: any read past them is an overrun).
    for (unsigned len : {UINT_MAX, UINT_MAX - 1, UINT_MAX - 2, UINT_MAX / 4 * 3 + 1})
        EXPECT_EQ(Base64Encode(data, len, out, 8), 0u) << len;
}

TEST(Base64Encode, InPlaceMatchesSeparateBuffer) {
    for (unsigned n = 1; n <= 50; ++n) {
        const std::vector<uint8_t> data = testkit::random_bytes(n, n);
        // (n + 2) / 3 * 4 is the padded length: n = 5 gives 8.
        std::vector<char> separate((n + 2) / 3 * 4);
        ASSERT_EQ(Base64Encode(data.data(), n, separate.data(), static_cast<unsigned>(separate.size())),
                  separate.size());
        std::vector<uint8_t> buf(separate.size(), 0);
        std::memcpy(buf.data(), data.data(), n);
        // One buffer holds the n input bytes at its front and also receives the longer text.
        ASSERT_EQ(Base64Encode(buf.data(), n, reinterpret_cast<char*>(buf.data()), static_cast<unsigned>(buf.size())),
                  buf.size());
        EXPECT_EQ(0, std::memcmp(buf.data(), separate.data(), buf.size())) << n;
    }
}

TEST(Base64Decode, StatedCases) {
    const struct { const char* in; unsigned n; const char* out; } cases[] = {
        {"QQ==", 1, "A"}, {"QUI=", 2, "AB"}, {"QUJD", 3, "ABC"}, {"QU=D", 1, "A"},
        {"QUJDRA==", 4, "ABCD"}, {"//79", 3, "\xff\xfe\xfd"},
        {"QR==", 1, "A"},  // leftover bits of a padded group are ignored
    };
    for (const auto& c : cases) {
        const Decoded d = decode(c.in);
        EXPECT_EQ(d.n, c.n) << c.in;
        EXPECT_EQ(d.bytes, c.out) << c.in;
    }
}

TEST(Base64Decode, Refusals) {
    const std::string bad[] = {
        "", "QUJ", "QUJDR", "Q=JD", "QUJD\nQQ==", "QUJD QQ==", "====", "QUJD=QQ=",
        std::string("QU\0D", 4), "QUJ-", "Q\xff==", "QU\x80=",
    };
    for (const auto& s : bad) EXPECT_EQ(decode(s).n, 0u) << s;
}

TEST(Base64Decode, RoundTripsEveryLength) {
    for (unsigned n = 1; n <= 200; ++n) {
        const std::vector<uint8_t> data = testkit::random_bytes(n, 1000 + n);
        std::string text((n + 2) / 3 * 4, '\0');
        ASSERT_EQ(Base64Encode(data.data(), n, &text[0], static_cast<unsigned>(text.size())), text.size());
        // The buffer is exactly three bytes per group: n = 4 gives 8 characters and a 6-byte
        // buffer, of which 4 bytes are decoded.
        std::vector<uint8_t> back(text.size() / 4 * 3, 0);
        ASSERT_EQ(Base64Decode(text.data(), static_cast<unsigned>(text.size()), back.data()), n);
        EXPECT_EQ(0, std::memcmp(back.data(), data.data(), n)) << n;
    }
}

}  // namespace
