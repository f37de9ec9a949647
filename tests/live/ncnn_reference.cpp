// The inference layer against an independent NumPy forward pass of the same
// description, weights and input, blob by blob.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "model_param.h"
#include "net.h"
#include "testkit.h"
#include "testkit_live.h"

namespace {

namespace id = lfd_lfd_KR71_20013_param_id;

// The detector description, given to the C++ loader directly and to the NumPy script through the
// file that run_reference writes.
const unsigned char* kDesc = lfd_lfd_KR71_20013_param_bin;
const size_t kDescSize = sizeof lfd_lfd_KR71_20013_param_bin;

// One reference blob in channel, height, width order, held in double so the comparison measures
// the float error of the layers against it.
struct RefBlob {
    int c = 0, h = 0, w = 0;
    std::vector<double> v;
};

// A failed write is a fatal assertion that returns from this function only; the caller goes on.
void write_file(const std::string& path, const void* data, size_t n) {
    std::ofstream f(path, std::ios::binary);
    f.write(static_cast<const char*>(data), static_cast<std::streamsize>(n));
    ASSERT_TRUE(f.good()) << path;
}

// The centre 400x400 square of the test image.
std::vector<uint8_t> crop_400() {
    std::vector<uint8_t> image = testkit::live_test_image("fvc2002_db1_b", "101_1.tif");
    // Rows 50 through 449 at 400 bytes per row, so the image must hold at least 450 rows of 400
    // one-byte pixels.
    return std::vector<uint8_t>(image.begin() + 50 * 400, image.begin() + 450 * 400);
}

ncnn::Mat normalised_input(const std::vector<uint8_t>& crop) {
    ncnn::Mat in = ncnn::Mat::from_pixels(crop.data(), ncnn::Mat::PIXEL_GRAY, 400, 400);
    const float mean = 127.5f, norm = 1.f / 128.f;
    // Maps each pixel p to (p - 127.5) / 128; for p = 255 that gives 0.99609375 and for p = 0 it
    // gives -0.99609375.
    in.substract_mean_normalize(&mean, &norm);
    return in;
}

std::map<int, RefBlob> run_reference(const std::vector<uint8_t>& weights,
                                     const std::vector<uint8_t>& crop,
                                     const std::vector<int>& blobs) {
    const std::string dir = testing::TempDir();
    // The process id keeps test processes that run at once from sharing file names in the same
    // temporary directory.
    const std::string base = dir + "/fplive_ref_" + std::to_string(::getpid());
    write_file(base + ".param", kDesc, kDescSize);
    write_file(base + ".weights", weights.data(), weights.size());
    std::vector<uint8_t> input(8);
    const int32_t size[2] = {400, 400};
    // The input file starts with two 32-bit sizes of 400 in host byte order, followed by the
    // crop's raw bytes.
    std::memcpy(input.data(), size, 8);
    input.insert(input.end(), crop.begin(), crop.end());
    write_file(base + ".input", input.data(), input.size());
    std::string cmd = "/usr/bin/python3 " FP_SOURCE_DIR "/tests/live/ncnn_reference.py " + base +
                      ".param " + base + ".weights " + base + ".input " + base + ".out";
    // The script takes the three input paths and the output path, then each blob index to dump.
    for (int b : blobs) cmd += " " + std::to_string(b);
    std::map<int, RefBlob> out;
    // A failing script yields an empty map, which the caller reports as a size mismatch.
    if (std::system(cmd.c_str()) != 0) return out;
    std::ifstream f(base + ".out", std::ios::binary);
    for (size_t i = 0; i < blobs.size(); ++i) {
        // Each record is a header of blob index, channels, height and width as 32-bit integers,
        // then channels x height x width doubles; a short header read stops the loop and leaves
        // fewer entries.
        int32_t head[4];
        if (!f.read(reinterpret_cast<char*>(head), sizeof head)) break;
        // Keyed by the index the file reports, not by the order the blobs were asked for.
        RefBlob& r = out[head[0]];
        r.c = head[1];
        r.h = head[2];
        r.w = head[3];
        r.v.resize(static_cast<size_t>(r.c) * r.h * r.w);
        f.read(reinterpret_cast<char*>(r.v.data()), static_cast<std::streamsize>(r.v.size() * 8));
    }
    for (const char* ext : {".param", ".weights", ".input", ".out"}) std::remove((base + ext).c_str());
    return out;
}

// Every layer type, both strides of the depthwise convolutions, every
// residual sum and the whole classifier.
std::vector<int> compared_blobs() {
    std::vector<int> blobs = {id::BLOB_Conv_0,  id::BLOB_PRelu_1, id::BLOB_Conv_2,
                              id::BLOB_Conv_4,  id::BLOB_Conv_6,  id::BLOB_Conv_8,
                              id::BLOB_Conv_35, id::BLOB_Conv_76, id::BLOB_Conv_91,
                              id::BLOB_Conv_93};
    for (int b : {id::BLOB_Add_14, id::BLOB_Add_20, id::BLOB_Add_26, id::BLOB_Add_32,
                  id::BLOB_Add_43, id::BLOB_Add_49, id::BLOB_Add_55, id::BLOB_Add_61,
                  id::BLOB_Add_67, id::BLOB_Add_73, id::BLOB_Add_84, id::BLOB_Add_90})
        blobs.push_back(b);
    // Every blob from the reshape through the output y, taken as consecutive indices.
    for (int b = id::BLOB_Reshape_94; b <= id::BLOB_y; ++b) blobs.push_back(b);
    return blobs;
}

// Both kernel builds: the portable one, and the AVX2/FMA one where the CPU
// has it (elsewhere both runs take the portable kernels).
class KernelBuild : public ::testing::TestWithParam<bool> {};

TEST_P(KernelBuild, AgreesWithIndependentForwardPass) {
    const std::vector<testkit::LiveLayer> layers =
        testkit::parse_live_description(kDesc, kDescSize);
    const std::vector<uint8_t> crop = crop_400();
    const std::vector<int> blobs = compared_blobs();
    // Two seeds, so that agreement does not rest on a single draw of weights.
    for (uint32_t seed : {17u, 4242u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const std::vector<uint8_t> weights =
            testkit::live_weight_stream(layers, testkit::LiveWeights::Random, seed, 0.f);
        const std::map<int, RefBlob> ref = run_reference(weights, crop, blobs);
        ASSERT_EQ(ref.size(), blobs.size()) << "the NumPy reference did not run";

        ncnn::Net net;
        ASSERT_EQ(net.load_param(kDesc, kDescSize), static_cast<int>(kDescSize));
        ASSERT_EQ(net.load_model(weights.data(), weights.size()), static_cast<int>(weights.size()));
        net.opt.use_avx2 = GetParam();
        ncnn::Extractor ex = net.create_extractor();
        ex.set_light_mode(false);
        ex.set_num_threads(2);
        ASSERT_EQ(ex.input(id::BLOB_x, normalised_input(crop)), 0);
        for (int b : blobs) {
            SCOPED_TRACE("blob " + std::to_string(b));
            const RefBlob& r = ref.at(b);
            ncnn::Mat m;
            ASSERT_EQ(ex.extract(b, m), 0);
            ASSERT_EQ(m.total(), r.v.size());
            ASSERT_EQ(m.c, r.c);
            ASSERT_EQ(m.h, r.h);
            ASSERT_EQ(m.w, r.w);
            // The tolerance is relative to the largest reference magnitude in the blob: with a
            // scale of 3.0 each element may be off by up to 3e-5. scale must be positive so that
            // an all-zero blob cannot pass by default.
            double scale = 0, err = 0;
            for (size_t i = 0; i < r.v.size(); ++i) {
                scale = std::max(scale, std::fabs(r.v[i]));
                err = std::max(err, std::fabs(m[i] - r.v[i]));
            }
            ASSERT_GT(scale, 0.0);
            EXPECT_LE(err, 1e-5 * scale) << "max error " << err << " of " << scale;
        }
    }
}

// Light mode runs a convolution and its PReLU as one pass; neither that nor
// the thread count may change a single bit.
TEST_P(KernelBuild, SameResultWhateverThreadsAndLightMode) {
    const std::vector<testkit::LiveLayer> layers =
        testkit::parse_live_description(kDesc, kDescSize);
    const std::vector<uint8_t> weights =
        testkit::live_weight_stream(layers, testkit::LiveWeights::Random, 99, 0.f);
    ncnn::Net net;
    ASSERT_EQ(net.load_param(kDesc, kDescSize), static_cast<int>(kDescSize));
    ASSERT_GT(net.load_model(weights.data(), weights.size()), 0);
    net.opt.use_avx2 = GetParam();
    const std::vector<uint8_t> crop = crop_400();
    std::vector<std::vector<float>> results;
    // Modes 0 to 2 run 1, 2 and 3 threads without light mode and modes 3 to 5 the same counts with
    // it, each on a fresh extractor over the same net, and mode 0 is the baseline for the others.
    for (int mode = 0; mode < 6; ++mode) {
        ncnn::Extractor ex = net.create_extractor();
        ex.set_num_threads(1 + mode % 3);
        ex.set_light_mode(mode >= 3);
        ex.input(id::BLOB_x, normalised_input(crop));
        std::vector<float> all;
        // A first convolution, an early PReLU, a late residual sum and the final output,
        // concatenated into one vector per mode.
        for (int b : {id::BLOB_Conv_0, id::BLOB_PRelu_5, id::BLOB_Add_73, id::BLOB_y}) {
            ncnn::Mat m;
            ASSERT_EQ(ex.extract(b, m), 0);
            all.insert(all.end(), static_cast<const float*>(m), static_cast<const float*>(m) + m.total());
        }
        results.push_back(all);
    }
    for (int mode = 1; mode < 6; ++mode) {
        ASSERT_EQ(results[0].size(), results[mode].size());
        // Comparing bytes demands identical bits, so NaN or signed-zero differences are caught as
        // well as ordinary ones.
        EXPECT_EQ(0, std::memcmp(results[0].data(), results[mode].data(), results[0].size() * 4))
            << "mode " << mode;
    }
}

// Runs each test with use_avx2 false and true, named Portable and Avx2Fma.
INSTANTIATE_TEST_SUITE_P(InferenceLayer, KernelBuild, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Avx2Fma" : "Portable");
                         });

}  // namespace
