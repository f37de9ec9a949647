// The exported detector functions and the two detector classes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "detector_net.h"
#include "fingerResidualnet_ncnn.h"
#include "fingerlivenet_ncnn.h"
#include "fplive_engine.h"
#include "model_param.h"
#include "testkit.h"
#include "testkit_live.h"

namespace {

// Bundles one detector's exported functions with its store name, expected version text and five
// level thresholds, so each test below runs the same checks over kFamilies.
struct Family {
    const char* store;
    const char* version;
    const char* const* version_ptr;
    int (*get_version)(char*);
    DetectorHandle (*init)(char*, int*);
    int (*free)(DetectorHandle);
    int (*score)(DetectorHandle, unsigned char*, int, int, int*);
    int (*level)(DetectorHandle, unsigned char*, int, int, int, int*);
    // Thresholds for levels 1 to 5 in order; levels below 1 act as level 1 and levels above 5 as
    // level 5, as the cases of LevelsUseEachFamilysThresholds show.
    int thresholds[5];
};

// The two detectors differ in their store, functions and version text, and among the thresholds
// only at level 3, 18 against 35.
const Family kFamilies[] = {
    {"g_kr71p_lfd", "Glintar_LiveFingerDetection_KR-71P_V1.0.6_20220720", &g_LFDAlgVersion,
     pvGetLFDAlgVersion, pvInitLFDAlg, pvFreeLFDAlg, pvFingerLiveWithScore,
     pvFingerLiveWithLevel, {5, 15, 18, 55, 72}},
    {"g_kr71p_rfd", "Glintar_FingerResidual_KR-71P_V1.0.1_20220804", &g_RFDAlgVersion,
     pvGetRFDAlgVersion, pvInitRFDAlg, pvFreeRFDAlg, pvFingerResidualWithScore,
     pvFingerResidualWithLevel, {5, 15, 35, 55, 72}},
};

// Parses the network description, which the tests hand to testkit to build replacement weight
// streams of the matching layout.
std::vector<testkit::LiveLayer> network_layers() {
    return testkit::parse_live_description(lfd_lfd_KR71_20013_param_bin,
                                           sizeof lfd_lfd_KR71_20013_param_bin);
}

// One print of the dataset; every prediction below reads it as 400 wide and 500 high.
std::vector<uint8_t> test_image() { return testkit::live_test_image("fvc2002_db1_b", "101_1.tif"); }

TEST(DetectorApi, VersionFillsItsBufferExactly) {
    for (const Family& f : kFamilies) {
        const size_t n = std::strlen(f.version) + 1;
        std::unique_ptr<char[]> out(new char[n]);  // exact size: an overrun shows under ASan
        EXPECT_EQ(f.get_version(out.get()), 0);
        // Comparing n bytes also checks the terminating NUL.
        EXPECT_EQ(std::memcmp(out.get(), f.version, n), 0);
        EXPECT_STREQ(*f.version_ptr, f.version);
    }
    EXPECT_EQ(std::strlen(kFamilies[0].version), 50u);  // 51 bytes with the NUL
}

// A null handle gets the no-init code from all three calls, and the score and result sentinels 77
// and 7 stay as they were.
TEST(DetectorApi, NullHandlesAreRefused) {
    std::vector<uint8_t> image = test_image();
    for (const Family& f : kFamilies) {
        int score = 77, result = 7;
        EXPECT_EQ(f.free(nullptr), LIVE_ERR_NO_INIT);
        EXPECT_EQ(f.score(nullptr, image.data(), 400, 500, &score), LIVE_ERR_NO_INIT);
        EXPECT_EQ(f.level(nullptr, image.data(), 400, 500, 3, &result), LIVE_ERR_NO_INIT);
        EXPECT_EQ(score, 77);
        EXPECT_EQ(result, 7);
    }
}

TEST(DetectorApi, WrongSizesAreRefused) {
    // The buffer holds 500 x 500 bytes, so no size listed below asks for more bytes than exist.
    std::vector<uint8_t> image(500 * 500, 128);
    for (const Family& f : kFamilies) {
        int status = 1;
        DetectorHandle h = f.init(nullptr, &status);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(status, 0);
        // Only exactly 400 wide by 500 high is accepted: the swapped 500 x 400, sizes one short or
        // one over, zero and negatives are all refused.
        const int sizes[][2] = {{400, 400}, {500, 400}, {400, 499}, {401, 500}, {0, 0}, {-400, -500}};
        for (const auto& s : sizes) {
            int score = 77, result = 7;
            EXPECT_EQ(f.score(h, image.data(), s[0], s[1], &score), LIVE_ERR_IMAGE_SIZE);
            EXPECT_EQ(score, 0) << "a size error writes score 0";
            EXPECT_EQ(f.level(h, image.data(), s[0], s[1], 3, &result), LIVE_ERR_IMAGE_SIZE);
            EXPECT_EQ(result, 7) << "a size error leaves result untouched";
        }
        // A null image or result pointer is refused with the null code, nothing written.
        int score = 77, result = 7;
        // A null image answers with the same no-init code as a null handle, not the size code.
        EXPECT_EQ(f.score(h, nullptr, 400, 500, &score), LIVE_ERR_NO_INIT);
        EXPECT_EQ(f.level(h, nullptr, 400, 500, 3, &result), LIVE_ERR_NO_INIT);
        EXPECT_EQ(score, 77);
        EXPECT_EQ(result, 7);
        EXPECT_EQ(f.score(h, image.data(), 400, 500, nullptr), LIVE_ERR_NO_INIT);
        EXPECT_EQ(f.level(h, image.data(), 400, 500, 3, nullptr), LIVE_ERR_NO_INIT);
        EXPECT_EQ(f.free(h), 0);
    }
}

TEST(DetectorApi, EmbeddedDetectorsAnswerRepeatably) {
    std::vector<uint8_t> image = test_image();
    for (const Family& f : kFamilies) {
        DetectorHandle h = f.init(nullptr, nullptr);  // a null status is tolerated
        ASSERT_NE(h, nullptr);
        int first = -1, second = -1, result = -1;
        EXPECT_EQ(f.score(h, image.data(), 400, 500, &first), 0);
        EXPECT_EQ(f.score(h, image.data(), 400, 500, &second), 0);
        EXPECT_GE(first, 0);
        EXPECT_LE(first, 100);
        EXPECT_EQ(first, second);
        EXPECT_EQ(f.level(h, image.data(), 400, 500, 3, &result), 0);
        // Level 3 reads thresholds[2]: the result is 0 when the score is above it, 1 otherwise.
        EXPECT_EQ(result, first > f.thresholds[2] ? 0 : 1);
        EXPECT_EQ(f.free(h), 0);
    }
}

// A handle is only read by predictions: concurrent ones agree with a lone one.
TEST(DetectorApi, ConcurrentPredictionsOnOneHandleAgree) {
    std::vector<uint8_t> image = test_image();
    const Family& f = kFamilies[0];
    DetectorHandle h = f.init(nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    int alone = -1;
    // The lone score is the reference the two threads must reproduce exactly.
    ASSERT_EQ(f.score(h, image.data(), 400, 500, &alone), 0);
    int scores[2] = {-1, -1}, codes[2] = {-1, -1};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&, t] { codes[t] = f.score(h, image.data(), 400, 500, &scores[t]); });
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < 2; ++t) {
        EXPECT_EQ(codes[t], 0);
        EXPECT_EQ(scores[t], alone);
    }
    EXPECT_EQ(f.free(h), 0);
}

TEST(DetectorApi, UndecodableStoreFailsInit) {
    // Chunk 3 of the residual store is swapped for a copy carrying a '!' at index 10, a character
    // outside the base64 alphabet.
    const char** slot = testkit::store_chunk("g_kr71p_rfd", 3);
    ASSERT_NE(slot, nullptr);
    const char* original = *slot;
    std::string bad(original);
    bad[10] = '!';
    *slot = bad.c_str();
    int status = 0;
    testing::internal::CaptureStdout();
    DetectorHandle h = pvInitRFDAlg(nullptr, &status);
    const std::string printed = testing::internal::GetCapturedStdout();
    *slot = original;
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(status, LIVE_ERR_LOAD_PARAM);
    EXPECT_EQ(printed, "load_g_model_bin failed,Ret=-1\r\n");
}

// A store that decodes but holds a stream the network refuses (its first
// array tagged as half precision).
TEST(DetectorApi, RefusedWeightsFailInit) {
    for (const Family& f : kFamilies) {
        // 616972 bytes is the decoded size of either store, as the ModelStore tests check.
        std::vector<uint8_t> stream(616972);
        // Decodes the family's own store, chosen by matching its name.
        ASSERT_EQ((f.store == std::string("g_kr71p_lfd") ? data_g_kr71p_lfd
                                                         : data_g_kr71p_rfd)(stream.data()),
                  0);
        const uint8_t half_tag[4] = {0x47, 0x6B, 0x30, 0x01};
        std::memcpy(stream.data(), half_tag, 4);
        testkit::StoreOverride store(f.store, stream);
        ASSERT_TRUE(store.ok());
        int status = 0;
        testing::internal::CaptureStdout();
        DetectorHandle h = f.init(nullptr, &status);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(h, nullptr) << f.store;
        // A stream that decodes but is refused gives the load-model code, distinct from the
        // load-param code of UndecodableStoreFailsInit.
        EXPECT_EQ(status, LIVE_ERR_LOAD_MODEL) << f.store;
        EXPECT_EQ(printed, "load_model failed,Ret=-1\r\n") << f.store;
    }
}

TEST(DetectorApi, LevelsUseEachFamilysThresholds) {
    const std::vector<testkit::LiveLayer> layers = network_layers();
    std::vector<uint8_t> image = test_image();
    // p = 0.3 (v = 30.5): above the level-3 threshold of the live-finger
    // detector (18), below that of the residual detector (35).
    const float logit = std::log(0.3f / 0.7f);
    const struct {
        int level;
        int lfd, rfd;  // expected results
    } cases[] = {{-7, 0, 0}, {0, 0, 0}, {3, 0, 1}, {4, 1, 1}, {6, 1, 1}, {100, 1, 1}};
    for (int k = 0; k < 2; ++k) {
        const Family& f = kFamilies[k];
        // The network answers p = 1 / (1 + e^-logit) for every image.
        testkit::StoreOverride store(
            f.store, testkit::live_weight_stream(layers, testkit::LiveWeights::Constant, 5, logit));
        ASSERT_TRUE(store.ok());
        DetectorHandle h = f.init(nullptr, nullptr);
        ASSERT_NE(h, nullptr);
        int score = -1;
        EXPECT_EQ(f.score(h, image.data(), 400, 500, &score), 0);
        // Both families score 30, that is 0.3 x 100, since both streams give the same p.
        EXPECT_EQ(score, 30);
        for (const auto& c : cases) {
            int result = -1;
            EXPECT_EQ(f.level(h, image.data(), 400, 500, c.level, &result), 0);
            EXPECT_EQ(result, k == 0 ? c.lfd : c.rfd) << f.store << " level " << c.level;
        }
        EXPECT_EQ(f.free(h), 0);
    }
}

// A NaN from the network still returns success, but it scores 0 and fails even level 1, the lowest
// threshold.
TEST(DetectorApi, NonFiniteProbabilityScoresZeroAndFails) {
    const std::vector<testkit::LiveLayer> layers = network_layers();
    std::vector<uint8_t> image = test_image();
    for (const Family& f : kFamilies) {
        testkit::StoreOverride store(
            f.store, testkit::live_weight_stream(layers, testkit::LiveWeights::Constant, 5,
                                                 std::numeric_limits<float>::quiet_NaN()));
        ASSERT_TRUE(store.ok());
        DetectorHandle h = f.init(nullptr, nullptr);
        ASSERT_NE(h, nullptr);
        int score = -1, result = -1;
        EXPECT_EQ(f.score(h, image.data(), 400, 500, &score), 0);
        EXPECT_EQ(score, 0);
        EXPECT_EQ(f.level(h, image.data(), 400, 500, 1, &result), 0);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(f.free(h), 0);
    }
}

// Worked: 0.994 gives 99.4 and rounds to 99, 0.996 gives 99.6 and rounds to 100; NaN, both
// infinities and 1e30 score 0 rather than being clamped to 100.
TEST(DetectorMapping, ScoreRoundsHalfUp) {
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float p;
        int score;
    } cases[] = {{0.f, 0},    {0.994f, 99}, {0.996f, 100}, {1.f, 100}, {0.5f, 50},
                 {0.004f, 0}, {0.006f, 1},  {std::nanf(""), 0}, {inf, 0}, {-inf, 0},
                 {1e30f, 0}};
    for (const auto& c : cases) EXPECT_EQ(fplive::score_of(c.p), c.score) << c.p;
}

// The compared value (p + 0.005) x 100 must be strictly greater than the level's threshold to give
// 0.
TEST(DetectorMapping, LevelNeedsStrictlyMoreThanTheThreshold) {
    const int lfd[5] = {5, 15, 18, 55, 72};
    const int rfd[5] = {5, 15, 35, 55, 72};
    // (0.175f + 0.005) x 100 lies just below 18; the next float lies above.
    const float at18 = 0.175f, above18 = std::nextafter(0.175f, 1.f);
    EXPECT_EQ(fplive::level_result(at18, 3, lfd), 1);
    EXPECT_EQ(fplive::level_result(above18, 3, lfd), 0);
    // The same p fails the residual family's 35.
    EXPECT_EQ(fplive::level_result(above18, 3, rfd), 1);
    // (0.3451 + 0.005) x 100 = 35.01, which passes 35.
    EXPECT_EQ(fplive::level_result(0.3451f, 3, rfd), 0);
    EXPECT_EQ(fplive::level_result(0.f, -7, lfd), 1);
    // NaN and infinity fail even level 1, matching their score of 0.
    EXPECT_EQ(fplive::level_result(std::nanf(""), 1, lfd), 1);
    EXPECT_EQ(fplive::level_result(std::numeric_limits<float>::infinity(), 1, lfd), 1);
}

// A store whose p depends only on the mean of what the network sees:
// p = 1 / (1 + e^-(mean of (pixel - 127.5) / 128 over rows 50..449)).
std::vector<uint8_t> mean_only_stream() {
    return testkit::live_weight_stream(network_layers(), testkit::LiveWeights::MeanOnly, 1,
                                       1.f / 4096.f);
}

// Runs the crop checks on either detector class through a pointer to its 400x500 predict member;
// rows 50..449 are the centre 400 x 400 square, with 50 rows cut above and below the 500.
template <class Detector, int (Detector::*Predict)(unsigned char*, int, int, float*)>
void check_crop(const char* store_name) {
    testkit::StoreOverride store(store_name, mean_only_stream());
    ASSERT_TRUE(store.ok());
    Detector det;
    ASSERT_EQ(det.kvInitAlg(nullptr), 0);
    std::vector<uint8_t> image = test_image();
    auto predict = [&](std::vector<uint8_t>& img) {
        float p = -1.f;
        EXPECT_EQ((det.*Predict)(img.data(), 400, 500, &p), 0);
        return p;
    };
    double sum = 0;
    // Indices 20000 to 179999 are rows 50 to 449; the mean divides by those 160000 pixels,
    // normalised as the network input is.
    for (size_t i = 50 * 400; i < 450 * 400; ++i) sum += (image[i] - 127.5) / 128.0;
    const double mean = sum / (400.0 * 400.0);
    const float p = predict(image);
    // The tolerance covers float arithmetic in the network against the double sum here.
    EXPECT_NEAR(p, 1.0 / (1.0 + std::exp(-mean)), 1e-5);

    std::vector<uint8_t> outside = image;
    // Rows 0..49 and 450..499 get unrelated patterns, and p must come out bitwise equal.
    for (size_t i = 0; i < 50 * 400; ++i) outside[i] = static_cast<uint8_t>(i * 13);
    for (size_t i = 450 * 400; i < outside.size(); ++i) outside[i] = static_cast<uint8_t>(i * 7);
    EXPECT_EQ(predict(outside), p) << "rows outside 50..449 must not reach the network";

    // Flipping the top bit moves each pixel of the first or last kept row by 128 levels, which
    // moves the mean, so p must change.
    for (int row : {50, 449}) {
        std::vector<uint8_t> inside = image;
        for (int x = 0; x < 400; ++x) inside[static_cast<size_t>(row) * 400 + x] ^= 0x80;
        EXPECT_NE(predict(inside), p) << "row " << row << " must reach the network";
    }
    EXPECT_EQ(det.kvFreeAlg(), 0);
}

TEST(DetectorNet, OnlyTheCentreSquareReachesTheNetwork) {
    check_crop<FingerLiveNet, &FingerLiveNet::kvPredict400x500>("g_kr71p_lfd");
    check_crop<FingerResidualNet, &FingerResidualNet::kvFingerResidual400x500>("g_kr71p_rfd");
}

// The matrix path takes the caller's 400 x 400 centre crop, gives the same p as the 400x500 path,
// and leaves m holding the normalised input, (pixel - 127.5) / 128.
TEST(DetectorNet, ResidualOnCallersMatrixNormalisesItInPlace) {
    testkit::StoreOverride store("g_kr71p_rfd", mean_only_stream());
    ASSERT_TRUE(store.ok());
    FingerResidualNet det;
    ASSERT_EQ(det.kvInitAlg(nullptr), 0);
    std::vector<uint8_t> image = test_image();
    float p_image = -1.f, p_mat = -1.f;
    ASSERT_EQ(det.kvFingerResidual400x500(image.data(), 400, 500, &p_image), 0);
    ncnn::Mat m = ncnn::Mat::from_pixels(image.data() + 50 * 400, ncnn::Mat::PIXEL_GRAY, 400, 400);
    EXPECT_EQ(det.kvFingerResidual(m, &p_mat), 0);
    EXPECT_EQ(p_mat, p_image);
    EXPECT_EQ(m[0], (image[50 * 400] - 127.5f) / 128.f);

    // A matrix of several channels is refused before it is touched.
    ncnn::Mat three(400, 400, 3);
    three.fill(200.f);
    float p_three = -1.f;
    // The call still returns 0; the refusal shows only in p staying at -1 and channel 2 keeping
    // its 200.
    EXPECT_EQ(det.kvFingerResidual(three, &p_three), 0);
    EXPECT_EQ(p_three, -1.f);
    EXPECT_EQ(three.channel(2)[0], 200.f);
}

}  // namespace
