// The trained residual-finger detector, through its entry points at the
// level the capture uses (3), on frames whose answer is plain: nothing on
// the sensor is not a finger, a real print held out of training is, and the
// faint trace of that print is not.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "fplive.h"
#include "testkit.h"
#include "testkit_live.h"

namespace {

const int kW = 400, kH = 500;

// An optical sensor with nothing on it: a bright background, darker towards
// the corners, with a little noise.
std::vector<uint8_t> empty_sensor_frame() {
    std::vector<uint8_t> img(static_cast<size_t>(kW) * kH);
    uint32_t s = 12345;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            s = s * 1664525u + 1013904223u;
            const double dx = (x - kW / 2.0) / kW, dy = (y - kH / 2.0) / kH;
            const double v = 215.0 * (1.0 - 0.5 * (dx * dx + dy * dy)) + ((s >> 24) % 7) - 3.0;
            img[static_cast<size_t>(y) * kW + x] = static_cast<uint8_t>(std::lround(v));
        }
    return img;
}

// What the print leaves on white glass: a tenth of its darkness, spread
// over a 5x5 neighbourhood.
std::vector<uint8_t> faint_trace(const std::vector<uint8_t>& print) {
    std::vector<uint8_t> img(print.size());
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            int sum = 0, n = 0;
            for (int v = std::max(0, y - 2); v <= std::min(kH - 1, y + 2); ++v)
                for (int u = std::max(0, x - 2); u <= std::min(kW - 1, x + 2); ++u, ++n)
                    sum += 255 - print[static_cast<size_t>(v) * kW + u];
            img[static_cast<size_t>(y) * kW + x] = static_cast<uint8_t>(255 - sum / n / 10);
        }
    return img;
}

TEST(ResidualTrained, TellsAFingerFromAnEmptySensorAndATrace) {
    TESTKIT_REQUIRE_DATASET("fvc2002_db1_b");
    int status = -1;
    DetectorHandle h = pvInitRFDAlg(nullptr, &status);
    ASSERT_NE(h, nullptr);
    // Impression 8 of every finger was kept out of training.
    const std::vector<uint8_t> held_out = testkit::live_test_image("fvc2002_db1_b", "104_8.tif");
    const struct {
        const char* what;
        std::vector<uint8_t> image;
        int expected;  // 0 a finger now, 1 a residual print or nothing
    } cases[] = {
        {"plain white frame", std::vector<uint8_t>(static_cast<size_t>(kW) * kH, 255), 1},
        {"empty sensor frame", empty_sensor_frame(), 1},
        {"held-out print", held_out, 0},
        {"faint trace of the held-out print", faint_trace(held_out), 1},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> image = c.image;
        int result = -1, score = -1;
        ASSERT_EQ(pvFingerResidualWithLevel(h, image.data(), kW, kH, 3, &result), 0) << c.what;
        ASSERT_EQ(pvFingerResidualWithScore(h, image.data(), kW, kH, &score), 0) << c.what;
        EXPECT_EQ(result, c.expected) << c.what << " (score " << score << ")";
    }
    EXPECT_EQ(pvFreeRFDAlg(h), 0);
}

}  // namespace
