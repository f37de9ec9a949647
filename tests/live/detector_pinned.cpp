// The detectors' probabilities on real prints, pinned: a change of the
// inference layer may move them in their last float bits only.  The table
// was taken from the portable kernels (a multiply and an add per tap);
// FP_PRINT_PINS=1 prints the current values in its form instead of checking.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "detector_net.h"
#include "fplive.h"
#include "model_param.h"
#include "net.h"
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

// Far below a score step (0.01).  The fused multiply-add of the AVX2
// kernels rounds once per tap instead of twice; through the forty layers
// that moved these probabilities by at most 5.2e-6.
const float kTolerance = 2e-5f;

bool printing() {
    const char* v = std::getenv("FP_PRINT_PINS");
    return v && *v == '1';
}

struct Detector {
    const unsigned char* desc;
    size_t desc_size;
    int (*length)(void);
    int (*data)(unsigned char*);
    int input, output;
};

const Detector kLive = {lfd_lfd_KR71_20013_param_bin, sizeof lfd_lfd_KR71_20013_param_bin,
                        length_g_kr71p_lfd, data_g_kr71p_lfd, lfd_lfd_KR71_20013_param_id::BLOB_x,
                        lfd_lfd_KR71_20013_param_id::BLOB_y};
const Detector kResidual = {KR71_Epoch_2_param_bin, sizeof KR71_Epoch_2_param_bin,
                            length_g_kr71p_rfd, data_g_kr71p_rfd, KR71_Epoch_2_param_id::BLOB_x,
                            KR71_Epoch_2_param_id::BLOB_y};

// Both kernel builds: the portable one, and the AVX2 one where the CPU has it.
class KernelBuild : public ::testing::TestWithParam<bool> {};

TEST_P(KernelBuild, ProbabilitiesOnRealPrintsStayPut) {
    for (const char* set : {"fvc2002_db1_b", "fvc2002_db2_b", "fvc2002_db3_b"})
        TESTKIT_REQUIRE_DATASET(set);
    ncnn::Net live, residual;
    std::unique_ptr<unsigned char[]> wl, wr;
    ASSERT_EQ(fplive::init_network(live, kLive.desc, kLive.desc_size, kLive.length, kLive.data, wl), 0);
    ASSERT_EQ(fplive::init_network(residual, kResidual.desc, kResidual.desc_size, kResidual.length,
                                   kResidual.data, wr),
              0);
    live.opt.use_avx2 = residual.opt.use_avx2 = GetParam();
    for (const Pinned& p : kPinned) {
        SCOPED_TRACE(std::string(p.set) + "/" + p.file);
        std::vector<uint8_t> image = testkit::live_test_image(p.set, p.file);
        float pl = -1.f, pr = -1.f;
        ASSERT_EQ(fplive::predict_400x500(live, image.data(), 400, 500, kLive.input, kLive.output, &pl), 0);
        ASSERT_EQ(fplive::predict_400x500(residual, image.data(), 400, 500, kResidual.input,
                                          kResidual.output, &pr),
                  0);
        if (printing()) {
            std::printf("    {\"%s\", \"%s\", %.9gf, %.9gf},\n", p.set, p.file, pl, pr);
            continue;
        }
        EXPECT_NEAR(pl, p.live, kTolerance);
        EXPECT_NEAR(pr, p.residual, kTolerance);
    }
}

INSTANTIATE_TEST_SUITE_P(Detectors, KernelBuild, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Avx2Fma" : "Portable");
                         });

}  // namespace
