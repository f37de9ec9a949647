// The detectors' probabilities on real prints, pinned: a change of the
// inference layer may move them in their last float bits only.  The table
// was taken from the plain scalar-order layer; FP_PRINT_PINS=1 prints the
// current values in its form instead of checking.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fingerResidualnet_ncnn.h"
#include "fingerlivenet_ncnn.h"
#include "testkit.h"
#include "testkit_live.h"

namespace {

struct Pinned {
    const char* set;
    const char* file;
    float live;      // live-finger detector
    float residual;  // residual-finger detector
};

const Pinned kPinned[] = {
#include "detector_pinned_values.inc"
};

// Far below any score step (0.01) and above what a change of summation
// order (vector widths, fused multiply-add) moves a probability by.
const float kTolerance = 2e-6f;

bool printing() {
    const char* v = std::getenv("FP_PRINT_PINS");
    return v && *v == '1';
}

TEST(DetectorPins, ProbabilitiesOnRealPrintsStayPut) {
    for (const char* set : {"fvc2002_db1_b", "fvc2002_db2_b", "fvc2002_db3_b"})
        TESTKIT_REQUIRE_DATASET(set);
    FingerLiveNet live;
    FingerResidualNet residual;
    ASSERT_EQ(live.kvInitAlg(nullptr), 0);
    ASSERT_EQ(residual.kvInitAlg(nullptr), 0);
    for (const Pinned& p : kPinned) {
        SCOPED_TRACE(std::string(p.set) + "/" + p.file);
        std::vector<uint8_t> image = testkit::live_test_image(p.set, p.file);
        float pl = -1.f, pr = -1.f;
        ASSERT_EQ(live.kvPredict400x500(image.data(), 400, 500, &pl), 0);
        ASSERT_EQ(residual.kvFingerResidual400x500(image.data(), 400, 500, &pr), 0);
        if (printing()) {
            std::printf("    {\"%s\", \"%s\", %.9gf, %.9gf},\n", p.set, p.file, pl, pr);
            continue;
        }
        EXPECT_NEAR(pl, p.live, kTolerance);
        EXPECT_NEAR(pr, p.residual, kTolerance);
    }
}

}  // namespace
