// In light mode the extractor runs an expanding 1x1 convolution, its PReLU,
// a depthwise 3x3 convolution and its PReLU as one pass over bands of rows,
// and a 1x1 convolution with the addition after it as one pass.  Each must
// give bit for bit what the layers give one by one, for every shape the
// passes cut differently: borders, both strides, no padding, one row, planes
// wide enough to need several bands and several threads.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "net.h"
#include "testkit_live.h"

namespace {

using Bytes = testkit::StreamBytes;

struct Shape {
    const char* what;
    int w, h, inch, channels, stride, pad;
    bool one_slope;
};

// Input -> Convolution 1x1 (inch -> channels) -> PReLU -> ConvolutionDepthWise
// 3x3 -> PReLU, blobs 0..4.
std::vector<uint8_t> block_description(const Shape& s) {
    Bytes d;
    d.i32(7767517).i32(5).i32(5);
    const int slopes = s.one_slope ? 1 : s.channels;
    d.i32(16).i32(0).i32(1).i32(0).i32(-233);
    d.i32(6).i32(1).i32(1).i32(0).i32(1);
    d.i32(0).i32(s.channels).i32(1).i32(1).i32(5).i32(1).i32(6).i32(s.channels * s.inch).i32(-233);
    d.i32(23).i32(1).i32(1).i32(1).i32(2).i32(0).i32(slopes).i32(-233);
    d.i32(42).i32(1).i32(1).i32(2).i32(3);
    d.i32(0).i32(s.channels).i32(1).i32(3).i32(3).i32(s.stride).i32(4).i32(s.pad).i32(5).i32(1);
    d.i32(6).i32(s.channels * 9).i32(7).i32(s.channels).i32(-233);
    d.i32(23).i32(1).i32(1).i32(3).i32(4).i32(0).i32(slopes).i32(-233);
    return d.b;
}

std::vector<uint8_t> block_weights(const Shape& s, std::mt19937& rng) {
    std::uniform_real_distribution<float> u(-1.f, 1.f);
    const int slopes = s.one_slope ? 1 : s.channels;
    Bytes w;
    w.i32(0);
    for (int i = 0; i < s.channels * s.inch + s.channels; ++i) w.f32(u(rng));  // weights, bias
    for (int i = 0; i < slopes; ++i) w.f32(0.25f * u(rng));
    w.i32(0);
    for (int i = 0; i < s.channels * 9 + s.channels; ++i) w.f32(u(rng));
    for (int i = 0; i < slopes; ++i) w.f32(0.25f * u(rng));
    return w.b;
}

std::vector<float> run(const ncnn::Net& net, const ncnn::Mat& in, bool light, int threads) {
    ncnn::Extractor ex = net.create_extractor();
    ex.set_light_mode(light);
    ex.set_num_threads(threads);
    ex.input(0, in);
    ncnn::Mat out;
    if (ex.extract(4, out) != 0) return {};
    return std::vector<float>(static_cast<const float*>(out),
                              static_cast<const float*>(out) + out.total());
}

class KernelBuild : public ::testing::TestWithParam<bool> {};

TEST_P(KernelBuild, FusedBlockMatchesTheLayersOneByOne) {
    const Shape shapes[] = {
        {"small, padded", 9, 7, 3, 5, 1, 1, false},
        {"small, stride 2", 9, 7, 3, 5, 2, 1, false},
        {"no padding, stride 2, even size", 10, 10, 2, 4, 2, 0, true},
        {"one output value", 3, 3, 2, 3, 1, 0, false},
        {"one input row", 13, 1, 2, 3, 1, 1, true},
        {"several bands and threads", 600, 90, 4, 8, 1, 1, false},
        {"several bands, stride 2, odd height", 600, 91, 4, 8, 2, 1, true},
    };
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-2.f, 2.f);
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.what);
        const std::vector<uint8_t> d = block_description(s);
        const std::vector<uint8_t> w = block_weights(s, rng);
        ncnn::Net net;
        ASSERT_EQ(net.load_param(d.data(), d.size()), static_cast<int>(d.size()));
        ASSERT_EQ(net.load_model(w.data(), w.size()), static_cast<int>(w.size()));
        net.opt.use_avx2 = GetParam();
        ncnn::Mat in(s.w, s.h, s.inch);
        for (size_t i = 0; i < in.total(); ++i) in[i] = u(rng);
        const std::vector<float> layers = run(net, in, false, 1);
        const int out_w = (s.w + 2 * s.pad - 3) / s.stride + 1;
        const int out_h = (s.h + 2 * s.pad - 3) / s.stride + 1;
        ASSERT_EQ(layers.size(), static_cast<size_t>(out_w) * out_h * s.channels);
        for (int threads : {1, 2, 3}) {
            const std::vector<float> fused = run(net, in, true, threads);
            ASSERT_EQ(fused.size(), layers.size()) << threads << " threads";
            EXPECT_EQ(0, std::memcmp(fused.data(), layers.data(), layers.size() * sizeof(float)))
                << threads << " threads";
        }
    }
}

// Input -> Split -> Convolution 1x1 (channels -> channels) -> BinaryOp add
// of the split's other output, the addition's operands in either order;
// blobs 0..4.  In light mode the addition is made as the convolution stores.
std::vector<uint8_t> residual_description(int channels, bool conv_first) {
    Bytes d;
    d.i32(7767517).i32(4).i32(5);
    d.i32(16).i32(0).i32(1).i32(0).i32(-233);
    d.i32(33).i32(1).i32(2).i32(0).i32(1).i32(2).i32(-233);
    d.i32(6).i32(1).i32(1).i32(1).i32(3);
    d.i32(0).i32(channels).i32(1).i32(1).i32(5).i32(1).i32(6).i32(channels * channels).i32(-233);
    d.i32(40).i32(2).i32(1);
    if (conv_first)
        d.i32(3).i32(2);
    else
        d.i32(2).i32(3);
    d.i32(4).i32(0).i32(0).i32(-233);
    return d.b;
}

TEST_P(KernelBuild, FusedAdditionMatchesTheLayersOneByOne) {
    const struct {
        int w, h, channels;
        bool conv_first;
    } cases[] = {{5, 3, 3, true}, {5, 3, 3, false}, {101, 7, 6, true}, {40, 30, 9, false}};
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-1.f, 1.f);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + "x" +
                     std::to_string(c.channels) + (c.conv_first ? ", conv first" : ""));
        const std::vector<uint8_t> d = residual_description(c.channels, c.conv_first);
        Bytes w;
        w.i32(0);
        for (int i = 0; i < c.channels * c.channels + c.channels; ++i) w.f32(u(rng));
        ncnn::Net net;
        ASSERT_EQ(net.load_param(d.data(), d.size()), static_cast<int>(d.size()));
        ASSERT_EQ(net.load_model(w.b.data(), w.b.size()), static_cast<int>(w.b.size()));
        net.opt.use_avx2 = GetParam();
        ncnn::Mat in(c.w, c.h, c.channels);
        for (size_t i = 0; i < in.total(); ++i) in[i] = u(rng);
        const std::vector<float> layers = run(net, in, false, 1);
        ASSERT_EQ(layers.size(), in.total());
        for (int threads : {1, 2, 3}) {
            const std::vector<float> fused = run(net, in, true, threads);
            ASSERT_EQ(fused.size(), layers.size()) << threads << " threads";
            EXPECT_EQ(0, std::memcmp(fused.data(), layers.data(), layers.size() * sizeof(float)))
                << threads << " threads";
        }
        // An input of other channels fails the extraction.
        ncnn::Mat wrong(c.w, c.h, c.channels + 1);
        wrong.fill(0.5f);
        EXPECT_TRUE(run(net, wrong, true, 2).empty());
    }
}

// An input whose channel count does not fit the expansion fails the
// extraction, fused or not.
TEST_P(KernelBuild, FusedBlockRefusesAnInputOfOtherChannels) {
    const Shape s = {"", 9, 7, 3, 5, 1, 1, false};
    std::mt19937 rng(1);
    const std::vector<uint8_t> d = block_description(s);
    const std::vector<uint8_t> w = block_weights(s, rng);
    ncnn::Net net;
    ASSERT_GT(net.load_param(d.data(), d.size()), 0);
    ASSERT_GT(net.load_model(w.data(), w.size()), 0);
    net.opt.use_avx2 = GetParam();
    ncnn::Mat in(9, 7, 2);
    in.fill(1.f);
    EXPECT_TRUE(run(net, in, true, 2).empty());
    EXPECT_TRUE(run(net, in, false, 2).empty());
}

INSTANTIATE_TEST_SUITE_P(InferenceLayer, KernelBuild, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Avx2Fma" : "Portable");
                         });

}  // namespace
