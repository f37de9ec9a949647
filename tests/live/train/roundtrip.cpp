// tools/train_live.py against the kit's own inference: a few training steps
// on a tiny generated set (roundtrip.py), the exported weight stream loaded
// with the detectors' description, and the probability of every probe image
// compared with PyTorch's.  Needs python3-torch: without it the helper fails
// and so does the test.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "detector_net.h"
#include "model_param.h"
#include "net.h"
#include "testkit.h"

namespace {

std::vector<unsigned char> read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(f), {});
}

TEST(TrainingRoundTrip, KitInferenceOnTheExportedStreamMatchesPyTorch) {
    const std::string dir = testing::TempDir() + "/fplive_train_" + std::to_string(::getpid());
    ASSERT_EQ(std::system(("rm -rf " + dir + " && mkdir -p " + dir).c_str()), 0);
    const std::string cmd = "/usr/bin/python3 " FP_SOURCE_DIR "/tests/live/train/roundtrip.py " FP_SOURCE_DIR
                            " " + dir;
    ASSERT_EQ(std::system(cmd.c_str()), 0) << "training helper failed (is python3-torch installed?)";

    const std::vector<unsigned char> stream = read_file(dir + "/weights.bin");
    ASSERT_EQ(stream.size(), 616972u);
    EXPECT_TRUE(stream == read_file(dir + "/weights_again.bin"))
        << "the same data and seed gave another stream";

    ncnn::Net net;
    ASSERT_EQ(fplive::load_network(net, detector_param_bin, sizeof detector_param_bin, stream.data(),
                                   stream.size()),
              0);
    std::ifstream probes(dir + "/probes.txt");
    std::string name;
    double expected;
    int count = 0;
    double lo = 1.0, hi = 0.0, worst = 0.0;
    while (probes >> name >> expected) {
        SCOPED_TRACE(name);
        std::vector<unsigned char> image = read_file(dir + "/" + name);
        ASSERT_EQ(image.size(), 400u * 500u);
        float p = -1.f;
        ASSERT_EQ(fplive::predict_400x500(net, image.data(), 400, 500, detector_param_id::BLOB_x,
                                          detector_param_id::BLOB_y, &p),
                  0);
        EXPECT_NEAR(p, expected, 1e-4);
        worst = std::max(worst, std::fabs(p - expected));
        lo = std::min(lo, expected);
        hi = std::max(hi, expected);
        ++count;
    }
    EXPECT_EQ(count, 4);
    // Probes with clearly different answers: a network that ignored its
    // input would agree with PyTorch without showing anything.
    EXPECT_GT(hi - lo, 0.1);
    std::printf("largest difference kit - PyTorch: %.3g\n", worst);
    std::system(("rm -rf " + dir).c_str());
}

}  // namespace
