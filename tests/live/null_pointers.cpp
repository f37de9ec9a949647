// Every exported function of libfplive with one pointer argument null and the
// others valid (a live handle, a 400x500 image of a shared print): the call
// returns its null code and neither the image nor any output changes.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fplive_engine.h"
#include "testkit.h"
#include "testkit_live.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One detector family's entry points, gathered so that the same null-argument cases run unchanged
// against both the live and the residual detector.
struct Family {
    const char* name;
    int (*version)(char*);
    DetectorHandle (*init)(char*, int*);
    int (*free)(DetectorHandle);
    int (*score)(DetectorHandle, unsigned char*, int, int, int*);
    int (*level)(DetectorHandle, unsigned char*, int, int, int, int*);
    int (*data)(unsigned char*);
};

// Each row pairs functions of matching signatures, so every case below is built once and checked
// for both families.
const Family kFamilies[] = {
    {"live", pvGetLFDAlgVersion, pvInitLFDAlg, pvFreeLFDAlg, pvFingerLiveWithScore, pvFingerLiveWithLevel,
     data_g_kr71p_lfd},
    {"residual", pvGetRFDAlgVersion, pvInitRFDAlg, pvFreeRFDAlg, pvFingerResidualWithScore,
     pvFingerResidualWithLevel, data_g_kr71p_rfd},
};

// A labelled call and the code it must return; the lambda captures handle, image pointer and
// outputs by reference.
struct Case {
    std::string name;
    std::function<int()> call;
    int result;
};

TEST(LiveNullPointers, EachPointerArgument) {
    Bytes image = testkit::live_test_image("fvc2002_db1_b", "101_1.tif");
    if (image.empty()) GTEST_SKIP() << "shared print not found";
    const Bytes original = image;
    for (const Family& f : kFamilies) {
        SCOPED_TRACE(f.name);
        // Status starts at 1, so the following ASSERT_EQ(status, 0) shows that init really wrote
        // it.
        int status = 1;
        DetectorHandle h = f.init(nullptr, &status);  // the first argument is not used
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(status, 0);
        // Sentinels that the refused calls must leave alone; -3 also lies outside the 0..100 range
        // a real score takes below.
        int score = -3, result = -4;
        unsigned char* img = image.data();
        // Each case nulls exactly one pointer argument while the others stay valid (live handle,
        // real 400x500 image, level 3), so a refusal can only come from that argument; the
        // store-out function answers -1 where the others answer LIVE_ERR_NO_INIT.
        const Case cases[] = {
            {"version out", [&] { return f.version(nullptr); }, LIVE_ERR_NO_INIT},
            {"free handle", [&] { return f.free(nullptr); }, LIVE_ERR_NO_INIT},
            {"score handle", [&] { return f.score(nullptr, img, 400, 500, &score); }, LIVE_ERR_NO_INIT},
            {"score image", [&] { return f.score(h, nullptr, 400, 500, &score); }, LIVE_ERR_NO_INIT},
            {"score score", [&] { return f.score(h, img, 400, 500, nullptr); }, LIVE_ERR_NO_INIT},
            {"level handle", [&] { return f.level(nullptr, img, 400, 500, 3, &result); }, LIVE_ERR_NO_INIT},
            {"level image", [&] { return f.level(h, nullptr, 400, 500, 3, &result); }, LIVE_ERR_NO_INIT},
            {"level result", [&] { return f.level(h, img, 400, 500, 3, nullptr); }, LIVE_ERR_NO_INIT},
            {"store out", [&] { return f.data(nullptr); }, -1},
        };
        // After every call the outputs and every image byte are compared with their starting
        // values, so a call that writes before checking its arguments fails here even if its
        // return code is right.
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(c.call(), c.result);
            EXPECT_EQ(score, -3);
            EXPECT_EQ(result, -4);
            EXPECT_TRUE(image == original);
        }
        // The handle still works after the refused calls.
        EXPECT_EQ(f.score(h, img, 400, 500, &score), 0);
        // A real scoring call must overwrite the -3 sentinel with a score in 0..100.
        EXPECT_GE(score, 0);
        EXPECT_LE(score, 100);
        EXPECT_EQ(f.free(h), 0);
    }
}

// Each family must still hand out a handle when init gets no status pointer, and that handle must
// free with 0.
TEST(LiveNullPointers, StatusIsOptional) {
    // Init reports through its result as well: a null status is not written.
    for (const Family& f : kFamilies) {
        DetectorHandle h = f.init(nullptr, nullptr);
        ASSERT_NE(h, nullptr) << f.name;
        EXPECT_EQ(f.free(h), 0);
    }
}

// Both buffers are filled with 0x5A, and copy holds the same bytes as data. Every call with a null
// input or output must then return 0 and leave the buffers, and the encoder's input, byte for byte
// as they were.
TEST(LiveNullPointers, Base64) {
    unsigned char bytes[8];
    char text[8];
    std::memset(bytes, 0x5A, sizeof bytes);
    std::memset(text, 0x5A, sizeof text);
    const unsigned char data[3] = {1, 2, 3};
    unsigned char copy[3] = {1, 2, 3};
    EXPECT_EQ(B64Decode(nullptr, 4, bytes), 0);
    EXPECT_EQ(B64Decode("QUJD", 4, nullptr), 0);
    EXPECT_EQ(B64Encode(nullptr, 3, text, sizeof text), 0);
    EXPECT_EQ(B64Encode(copy, 3, nullptr, 8), 0);
    EXPECT_EQ(std::memcmp(copy, data, 3), 0);
    for (unsigned char b : bytes) EXPECT_EQ(b, 0x5A);
    for (char t : text) EXPECT_EQ(t, 0x5A);
}

}  // namespace
