// The inference layer refuses malformed descriptions and weight streams, and
// reads no byte past the buffers it is given.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "layer/layers.h"
#include "model_param.h"
#include "net.h"
#include "testkit.h"
#include "testkit_live.h"

namespace {

using Bytes = testkit::StreamBytes;

using Params = std::vector<std::pair<int32_t, int32_t>>;

// One layer of a description: its type index, the blob indices it reads and writes, and its
// parameter id/value pairs, written out in that order by description().
struct LayerDesc {
    int type;
    std::vector<int> bottoms, tops;
    Params params;
};

// Builds the binary description: a header of the magic number, the layer count and the blob count,
// then for each layer its type, its bottom and top counts, the blob indices, each id/value pair as
// two 32-bit integers, and -233 after the pairs. The blob count is written as given, so a case can
// state fewer or more blobs than the layers use.
std::vector<uint8_t> description(const std::vector<LayerDesc>& layers, int blobs) {
    Bytes d;
    d.i32(7767517).i32(static_cast<int32_t>(layers.size())).i32(blobs);
    for (const LayerDesc& l : layers) {
        d.i32(l.type).i32(static_cast<int32_t>(l.bottoms.size())).i32(static_cast<int32_t>(l.tops.size()));
        for (int b : l.bottoms) d.i32(b);
        for (int t : l.tops) d.i32(t);
        for (auto& p : l.params) d.i32(p.first).i32(p.second);
        d.i32(-233);
    }
    return d.b;
}

// Input -> 3x3 convolution (2 outputs, padding 1, bias) -> PReLU.
const Params kConv = {{0, 2}, {1, 3}, {4, 1}, {5, 1}, {6, 18}};
// Blob 0 is the input, 1 the convolution's output and 2 the PReLU's, whose id 0 asks for 2 slopes.
// conv is taken by value so that a case can swap in an altered parameter list while the other two
// layers stay as they are.
std::vector<LayerDesc> small_net(Params conv = kConv) {
    return {{16, {}, {0}, {}}, {6, {0}, {1}, std::move(conv)}, {23, {1}, {2}, {{0, 2}}}};
}

// Matches kConv: a zero tag word, 18 weights for 2 outputs of a 3x3 kernel over one input channel,
// 2 biases, then 2 untagged slopes, so 4 + 72 + 8 + 8 = 92 bytes in all.
std::vector<uint8_t> small_weights() {
    Bytes w;
    w.i32(0).floats(18, 0.5f).floats(2, 1.f);  // conv weights (tagged), bias
    w.floats(2, 0.25f);                       // slopes
    return w.b;
}

// Loads from an exact-size copy, so that any read past it shows under ASan.
int load_param(ncnn::Net& net, const std::vector<uint8_t>& d, size_t n) {
    std::vector<uint8_t> copy(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(n));
    return net.load_param(copy.data(), copy.size());
}

// Same exact-size copy for the weight stream; an n below the full size gives a truncated stream.
int load_model(ncnn::Net& net, const std::vector<uint8_t>& w, size_t n) {
    std::vector<uint8_t> copy(w.begin(), w.begin() + static_cast<std::ptrdiff_t>(n));
    return net.load_model(copy.data(), copy.size());
}

TEST(LayerLoad, SmallNetworkLoadsAndRuns) {
    ncnn::Net net;
    const std::vector<uint8_t> d = description(small_net(), 3);
    const std::vector<uint8_t> w = small_weights();
    ASSERT_EQ(load_param(net, d, d.size()), static_cast<int>(d.size()));
    ASSERT_EQ(load_model(net, w, w.size()), static_cast<int>(w.size()));
    // With padding 1 a 3x3 input gives a 3x3 output per channel, so every position but the centre
    // touches the border.
    ncnn::Mat in(3, 3, 1);
    in.fill(1.f);
    in[4] = -9.f;  // centre
    ncnn::Extractor ex = net.create_extractor();
    ASSERT_EQ(ex.input(0, in), 0);
    ncnn::Mat out;
    ASSERT_EQ(ex.extract(2, out), 0);
    ASSERT_EQ(out.c, 2);
    ASSERT_EQ(out.w, 3);
    // Corner: 1 + 0.5 x (1 + 1 + 1 - 9) = -2, scaled by the slope 0.25;
    // centre: 1 + 0.5 x (8 - 9) = 0.5; edge: 1 + 0.5 x (5 - 9) = -1.
    for (int q = 0; q < 2; ++q) {
        // Index 0 is a corner, 1 the middle of the top edge and 4 the centre; the positive centre
        // passes the PReLU unchanged, while the edge becomes -1 x 0.25.
        EXPECT_FLOAT_EQ(out.channel(q)[0], -0.5f);
        EXPECT_FLOAT_EQ(out.channel(q)[4], 0.5f);
        EXPECT_FLOAT_EQ(out.channel(q)[1], -0.25f);
    }
    EXPECT_EQ(in[4], -9.f) << "the caller's input is not changed";
}

// The factory built from the layer list makes each listed type's own class
// (the depthwise convolution is a Convolution too, so the check is by exact
// class), and nothing for any other type index; the indices are the ones
// the description format gives.
TEST(LayerLoad, FactoryMakesEveryListedTypeAndNoOther) {
    std::vector<int> made;
    // Type -1 and every index up to 127 are tried, so types below and above the listed ones are
    // probed; a null result means the factory makes nothing for that index.
    for (int type = -1; type < 128; ++type) {
        std::unique_ptr<ncnn::Layer> layer(ncnn::create_layer(type));
        if (!layer) continue;
        made.push_back(type);
        EXPECT_EQ(layer->typeindex, type);
        bool exact = false;
// The macro expands once per entry of FPNCNN_LAYER_LIST, so exact is set only by the entry whose
// index equals type; a type the factory makes but the list lacks leaves it false.
#define CHECK_CLASS(name, index) \
    if (type == index) exact = typeid(*layer) == typeid(ncnn::name);
        FPNCNN_LAYER_LIST(CHECK_CLASS)
#undef CHECK_CLASS
        EXPECT_TRUE(exact) << "type " << type;
    }
    // The loop walks types upward, so the made list comes out in ascending order.
    EXPECT_EQ(made, (std::vector<int>{2, 6, 15, 16, 23, 27, 32, 33, 40, 42}));
}

TEST(LayerLoad, MalformedDescriptionsAreRefused) {
    // Each case alters its own copy of kConv, so each of these descriptions breaks one rule.
    Params unknown_id = kConv, big_id = kConv, odd_count = kConv, neg_pad = kConv;
    Params array_id = kConv, string_id = kConv;
    array_id[3] = {-23305, 0};   // id 5 as an empty array
    string_id[3] = {-23405, 0};  // id 5 as an empty string
    unknown_id.push_back({17, 1});
    big_id.push_back({32, 1});
    // The last pair of kConv is id 6, the weight count; 17 is no multiple of the 9 values of a 3x3
    // kernel.
    odd_count.back().second = 17;
    neg_pad.push_back({14, -1});
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"unknown convolution parameter id", description(small_net(unknown_id), 3)},
        {"parameter id past 31", description(small_net(big_id), 3)},
        {"scalar parameter given as an array", description(small_net(array_id), 3)},
        {"scalar parameter given as a string", description(small_net(string_id), 3)},
        {"weight count not a multiple of the kernel", description(small_net(odd_count), 3)},
        {"negative padding", description(small_net(neg_pad), 3)},
        {"unknown layer type", description({{16, {}, {0}, {}}, {99, {0}, {1}, {}}}, 2)},
        {"bottom not produced yet", description({{16, {}, {0}, {}}, {23, {1}, {2}, {{0, 1}}},
                                                 {23, {0}, {1}, {{0, 1}}}}, 3)},
        {"blob produced twice", description({{16, {}, {0}, {}}, {23, {0}, {0}, {{0, 1}}}}, 1)},
        {"blob index past the count", description(small_net(), 2)},
        {"addition with one bottom", description({{16, {}, {0}, {}}, {40, {0}, {1}, {{0, 0}}}}, 2)},
        {"multiplication", description({{16, {}, {0}, {}}, {33, {0}, {1, 2}, {}},
                                        {40, {1, 2}, {3}, {{0, 2}}}}, 4)},
        {"reshape to a fixed size", description({{16, {}, {0}, {}}, {27, {0}, {1}, {{0, 5}}}}, 2)},
        {"softmax on axis 1", description({{16, {}, {0}, {}}, {32, {0}, {1}, {{0, 1}}}}, 2)},
        {"depthwise group not dividing the outputs",
         description({{16, {}, {0}, {}}, {42, {0}, {1}, {{0, 2}, {1, 3}, {6, 18}, {7, 3}}}}, 2)},
        {"group on a plain convolution",
         description({{16, {}, {0}, {}}, {6, {0}, {1}, {{0, 2}, {1, 3}, {6, 18}, {7, 2}}}}, 2)},
        {"zero layers", description({}, 1)},
    };
    // A refused description must also leave the network with no layers at all.
    for (const auto& c : cases) {
        ncnn::Net net;
        EXPECT_EQ(load_param(net, c.bytes, c.bytes.size()), -1) << c.what;
        EXPECT_TRUE(net.layers().empty()) << c.what;
    }
    std::vector<uint8_t> bad_magic = description(small_net(), 3);
    // Flipping one bit of the first byte changes the magic number and leaves the rest valid.
    bad_magic[0] ^= 1;
    ncnn::Net net;
    EXPECT_EQ(load_param(net, bad_magic, bad_magic.size()), -1);
}

TEST(LayerLoad, EveryTruncatedDescriptionIsRefused) {
    const std::vector<uint8_t> d(lfd_lfd_KR71_20013_param_bin,
                                 lfd_lfd_KR71_20013_param_bin + sizeof lfd_lfd_KR71_20013_param_bin);
    ncnn::Net net;
    // Every prefix length is tried within 64 bytes of either end and every 37th length in between;
    // n stays below the full size, so each load here must fail.
    for (size_t n = 0; n < d.size(); n += (n < 64 || n > d.size() - 64) ? 1 : 37)
        ASSERT_EQ(load_param(net, d, n), -1) << "prefix of " << n << " bytes";
    // The same Net took every refused prefix above, so a refusal must leave it able to load the
    // whole description.
    EXPECT_EQ(load_param(net, d, d.size()), static_cast<int>(d.size()));
}

TEST(LayerLoad, MalformedWeightStreamsAreRefused) {
    const std::vector<uint8_t> d = description(small_net(), 3);
    const std::vector<uint8_t> w = small_weights();
    std::vector<std::pair<std::string, std::vector<uint8_t>>> cases;
    // Each tag replaces the first four bytes, lowest byte first, and the test expects each one to
    // be refused for this stream.
    for (uint32_t tag : {0x01306B47u, 0x000D4B38u, 0x0002C056u, 1u}) {
        std::vector<uint8_t> t = w;
        for (int k = 0; k < 4; ++k) t[static_cast<size_t>(k)] = static_cast<uint8_t>(tag >> (8 * k));
        cases.push_back({"tag " + std::to_string(tag), t});
    }
    // Cuts inside the tag (3), right after it (4), inside the convolution weights (40), just
    // before the last slope and one byte short of the end.
    for (size_t n : {size_t(0), size_t(3), size_t(4), size_t(40), w.size() - 4, w.size() - 1})
        cases.push_back({"truncated to " + std::to_string(n), std::vector<uint8_t>(w.begin(), w.begin() + static_cast<std::ptrdiff_t>(n))});
    for (const auto& c : cases) {
        ncnn::Net net;
        // The description is loaded afresh for each case, so each failed weight load starts from
        // the same state.
        ASSERT_GT(load_param(net, d, d.size()), 0);
        EXPECT_EQ(load_model(net, c.second, c.second.size()), -1) << c.first;
        ncnn::Extractor ex = net.create_extractor();
        ncnn::Mat in(3, 3, 1), out;
        in.fill(1.f);
        ex.input(0, in);
        EXPECT_EQ(ex.extract(2, out), -1) << c.first << ": a network without weights must not run";
    }
    ncnn::Net empty;
    // load_model on a Net with no description must fail even though the stream itself is well
    // formed.
    EXPECT_EQ(load_model(empty, w, w.size()), -1) << "weights without a description";
}

TEST(LayerLoad, RunTimeMismatchesFailTheExtraction) {
    ncnn::Net net;
    const std::vector<uint8_t> d = description(small_net(), 3);
    const std::vector<uint8_t> w = small_weights();
    ASSERT_GT(load_param(net, d, d.size()), 0);
    ASSERT_GT(load_model(net, w, w.size()), 0);
    ncnn::Mat out;
    {
        ncnn::Extractor ex = net.create_extractor();
        EXPECT_EQ(ex.extract(2, out), -1) << "input never given";
    }
    {
        ncnn::Extractor ex = net.create_extractor();
        ncnn::Mat two(3, 3, 2);
        two.fill(0.f);
        ex.input(0, two);
        EXPECT_EQ(ex.extract(2, out), -1) << "two channels into a one-channel convolution";
    }
    {
        ncnn::Extractor ex = net.create_extractor();
        // The header counts 3 blobs, so index 3 is out of range for input, as are -1 and 3 for
        // extraction.
        EXPECT_EQ(ex.input(3, ncnn::Mat(3, 3, 1)), -1);
        EXPECT_EQ(ex.extract(-1, out), -1);
        EXPECT_EQ(ex.extract(3, out), -1);
    }
}

// The header may count blobs that no layer writes; asking for one runs
// nothing and fails.
TEST(LayerLoad, BlobThatNoLayerWritesIsRefused) {
    ncnn::Net net;
    // The header counts 5 blobs while the layers write only 0, 1 and 2.
    const std::vector<uint8_t> d = description(small_net(), 5);
    const std::vector<uint8_t> w = small_weights();
    ASSERT_GT(load_param(net, d, d.size()), 0);
    ASSERT_GT(load_model(net, w, w.size()), 0);
    ncnn::Mat in(3, 3, 1), out;
    in.fill(1.f);
    for (int blob : {3, 4}) {
        ncnn::Extractor ex = net.create_extractor();
        ASSERT_EQ(ex.input(0, in), 0);
        EXPECT_EQ(ex.extract(blob, out), -1) << "blob " << blob;
        // A refused request leaves the extractor usable for a blob that is produced.
        EXPECT_EQ(ex.extract(2, out), 0) << "the produced blobs still run";
    }
}

TEST(LayerLoad, DetectorNetworkRefusesItsStreamCut) {
    // The stream is generated from the parsed description with random values from seed 3, so its
    // layout follows the detector's layers.
    const std::vector<testkit::LiveLayer> layers = testkit::parse_live_description(
        lfd_lfd_KR71_20013_param_bin, sizeof lfd_lfd_KR71_20013_param_bin);
    const std::vector<uint8_t> w =
        testkit::live_weight_stream(layers, testkit::LiveWeights::Random, 3, 0.f);
    // Pins the stream size; a full load returns the bytes it consumed, checked against the same
    // number below.
    ASSERT_EQ(w.size(), 616972u);
    ncnn::Net net;
    ASSERT_GT(net.load_param(lfd_lfd_KR71_20013_param_bin, sizeof lfd_lfd_KR71_20013_param_bin), 0);
    // Empty, short, half and one-byte-short prefixes of the stream must each be refused.
    for (size_t n : {size_t(0), size_t(1000), w.size() / 2, w.size() - 1})
        EXPECT_EQ(load_model(net, w, n), -1) << n;
    EXPECT_EQ(load_model(net, w, w.size()), 616972);
}

}  // namespace
