/*
 * Reads a binary network description into LiveLayer records and writes weight streams for it whose
 * output is random, fixed, or a known function of the input mean. live_weight_stream walks the
 * parsed layers in order and appends, for each layer type, the float blocks that type consumes, so
 * the stream's layout follows the description. StoreOverride encodes such a stream with
 * base64_text and swaps it, chunk by chunk, into string pointers looked up by symbol name,
 * restoring them on destruction. live_test_image supplies a fixed-size grey input.
 */
#include "testkit_live.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <stdexcept>

#include "testkit.h"

namespace testkit {

namespace {

// Type indices of the description.
enum { kBatchNorm = 2, kConv = 6, kInnerProduct = 15, kPReLU = 23, kBinaryOp = 40, kConvDW = 42 };

int32_t le32(const unsigned char* p) {
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                uint32_t(p[3]) << 24);
}

class Stream {
public:
    // A zero seed is replaced by 1 because a xorshift state of zero stays zero forever.
    explicit Stream(uint32_t seed) : rng_(seed ? seed : 1u) {}
    // Writes one zero word; the weight writers put it ahead of each convolution and inner-product
    // weight block.
    void tag() { put_u32(0); }
    void put(float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        put_u32(bits);
    }
    void uniform(int n, float lo, float hi) {
        for (int i = 0; i < n; ++i) put(lo + (hi - lo) * next());
    }
    void fill(int n, float v) {
        for (int i = 0; i < n; ++i) put(v);
    }
    std::vector<uint8_t> bytes;

private:
    // One xorshift32 step; the top 24 bits divided by 2^24 give a float in [0, 1).
    float next() {
        rng_ ^= rng_ << 13;
        rng_ ^= rng_ >> 17;
        rng_ ^= rng_ << 5;
        return static_cast<float>(rng_ >> 8) / 16777216.f;
    }
    void put_u32(uint32_t v) {
        for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<uint8_t>(v >> (8 * k)));
    }
    uint32_t rng_;
};

// Depthwise kernel of the mean-only network: identity at stride 1, the 2x2
// average of the block at stride 2 (with padding 1 the taps (1..2, 1..2)
// cover each input pixel once), the plain mean for a global kernel.
void mean_kernel(Stream& s, int k, int stride) {
    // Kernels whose size is not 3 get 1/(k*k) in every tap. With k = 3, stride 1 keeps only the
    // centre tap, and stride 2 puts 0.25 in the four taps whose indices are both at least 1.
    for (int ky = 0; ky < k; ++ky)
        for (int kx = 0; kx < k; ++kx) {
            float v = 0.f;
            if (k != 3)
                v = 1.f / static_cast<float>(k * k);
            else if (stride == 1)
                v = ky == 1 && kx == 1 ? 1.f : 0.f;
            else
                v = ky >= 1 && kx >= 1 ? 0.25f : 0.f;
            s.put(v);
        }
}

void conv_weights(Stream& s, const LiveLayer& l, LiveWeights kind, bool feeds_add) {
    // Parameter ids: 0 is output channels, 1 kernel size, 3 stride (default 1), 6 weight count,
    // and 7 the group, read for the depthwise type only.
    const int out = l.param(0, 0), k = l.param(1, 0), stride = l.param(3, 1);
    const int count = l.param(6, 0), group = l.type == kConvDW ? l.param(7, 1) : 1;
    // Recovers the input channel count from the weight count. For depthwise out 32, k 3, count
    // 288, group 32, in is 288 / 288 * 32 = 32, and each output reads in / group = 1 channel.
    const int in = count / (out * k * k) * group;
    s.tag();
    if (kind == LiveWeights::MeanOnly) {
        for (int o = 0; o < out; ++o)
            for (int i = 0; i < in / group; ++i) {
                // Grouped layers average every channel. 1x1 and full kernels connect only output 0
                // to input 0, so every other channel stays zero.
                if (group > 1)
                    mean_kernel(s, k, stride);
                else if (k == 1)
                    s.put(o == 0 && i == 0 ? 1.f : 0.f);
                else if (o == 0 && i == 0)
                    mean_kernel(s, k, stride);  // only channel 0 carries the mean
                else
                    s.fill(k * k, 0.f);
            }
        s.fill(out, 0.f);
        return;
    }
    // count / out is the fan-in. For count 288 and out 32 it is 9, so weights lie within
    // ±sqrt(6/9) ≈ 0.82, shrunk to about ±0.24 when the layer's output feeds an add.
    float a = std::sqrt(6.f / static_cast<float>(count / out));
    if (feeds_add) a *= 0.3f;
    s.uniform(count, -a, a);
    s.uniform(out, -0.05f, 0.05f);
}

}  // namespace

std::vector<LiveLayer> parse_live_description(const unsigned char* data, size_t size) {
    size_t pos = 0;
    auto next = [&]() {
        if (pos + 4 > size) throw std::runtime_error("description truncated");
        int32_t v = le32(data + pos);
        pos += 4;
        return v;
    };
    // A description whose first word is not 7767517 is rejected. Every read throws once fewer than
    // 4 bytes remain.
    if (next() != 7767517) throw std::runtime_error("bad magic");
    const int layers = next();
    next();  // blob count
    std::vector<LiveLayer> out(static_cast<size_t>(layers));
    for (LiveLayer& l : out) {
        l.type = next();
        const int bottoms = next(), tops = next();
        for (int i = 0; i < bottoms; ++i) l.bottoms.push_back(next());
        for (int i = 0; i < tops; ++i) l.tops.push_back(next());
        // Parameters arrive as id/value pairs until the id -233; a repeated id keeps its last
        // value.
        for (int32_t key = next(); key != -233; key = next()) l.params[key] = next();
    }
    return out;
}

std::vector<uint8_t> live_weight_stream(const std::vector<LiveLayer>& layers, LiveWeights kind,
                                        uint32_t seed, float value) {
    Stream s(seed);
    std::vector<int> add_inputs;
    // Collects the second input blob of each binary-op layer. A layer whose first output is one of
    // these blobs gets scaled-down random convolution weights.
    for (const LiveLayer& l : layers)
        if (l.type == kBinaryOp) add_inputs.push_back(l.bottoms[1]);
    int inner_products = 0;
    for (const LiveLayer& l : layers) {
        bool feeds_add = false;
        for (int b : add_inputs) feeds_add = feeds_add || (!l.tops.empty() && l.tops[0] == b);
        switch (l.type) {
        case kConv:
        case kConvDW: conv_weights(s, l, kind, feeds_add); break;
        case kPReLU:
            if (kind == LiveWeights::MeanOnly)
                s.fill(l.param(0, 0), 1.f);
            else
                s.uniform(l.param(0, 0), 0.1f, 0.3f);
            break;
        case kInnerProduct: {
            const int out = l.param(0, 0), count = l.param(2, 0), in = count / out;
            // The second inner product in description order counts as the last one, the layer that
            // produces the logits.
            const bool last = ++inner_products == 2;
            s.tag();
            if (kind == LiveWeights::MeanOnly) {
                // In MeanOnly mode the first inner product copies input 0 to output 0. The last
                // one puts value x input 0 into output 1 and leaves logit 0 at zero.
                for (int o = 0; o < out; ++o)
                    for (int i = 0; i < in; ++i)
                        s.put(i == 0 && o == (last ? 1 : 0) ? (last ? value : 1.f) : 0.f);
            } else if (kind == LiveWeights::Constant && last) {
                // Row 0 is all zeros and row 1 all value / in, so inputs of 1 give the logits (0,
                // value). These 2 x in weights fit a layer with out = 2.
                s.fill(in, 0.f);
                s.fill(in, value / static_cast<float>(in));
            } else {
                const float a = std::sqrt(3.f / static_cast<float>(in));
                s.uniform(count, -a, a);
            }
            // Parameter 1 decides whether a bias block of out zeros follows.
            if (l.param(1, 0)) s.fill(out, 0.f);
            break;
        }
        case kBatchNorm: {
            const int c = l.param(0, 0);
            if (kind == LiveWeights::Random) {
                s.uniform(c, 0.8f, 1.2f);  // slope
                s.uniform(c, -0.1f, 0.1f);
                s.uniform(c, 0.5f, 1.5f);  // variance
                s.uniform(c, -0.1f, 0.1f);
            } else {
                const bool constant = kind == LiveWeights::Constant;
                // Constant mode sets slope 0 and bias 1, so the output is 1 whatever the input.
                // MeanOnly sets slope 1, mean 0, variance 1 and bias 0, so the input passes
                // through.
                s.fill(c, constant ? 0.f : 1.f);  // slope
                s.fill(c, 0.f);                   // mean
                s.fill(c, 1.f);                   // variance
                s.fill(c, constant ? 1.f : 0.f);  // bias
            }
            break;
        }
        default: break;
        }
    }
    return s.bytes;
}

std::string base64_text(const std::vector<uint8_t>& bytes) {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // Every 3 bytes become 4 characters, and a final group of 1 or 2 bytes is padded with '='.
        // The single byte 0x4D gives TQ==.
        const size_t n = std::min<size_t>(3, bytes.size() - i);
        uint32_t v = uint32_t(bytes[i]) << 16;
        if (n > 1) v |= uint32_t(bytes[i + 1]) << 8;
        if (n > 2) v |= bytes[i + 2];
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += n > 1 ? kAlphabet[(v >> 6) & 63] : '=';
        out += n > 2 ? kAlphabet[v & 63] : '=';
    }
    return out;
}

const char** store_chunk(const std::string& store, int index) {
    const std::string name = store + std::to_string(index);
    // The symbol name is the store name followed by the decimal index. The found address is used
    // as a pointer to that chunk's string pointer.
    return static_cast<const char**>(dlsym(RTLD_DEFAULT, name.c_str()));
}

StoreOverride::StoreOverride(const std::string& store, const std::vector<uint8_t>& stream) {
    const std::string text = base64_text(stream);
    size_t pos = 0;
    for (int i = 0;; ++i) {
        const char** slot = store_chunk(store, i);
        if (!slot) break;
        const size_t n = std::strlen(*slot);
        slots_.push_back(slot);
        saved_.push_back(*slot);
        // Each chunk takes the next n characters of the text, where n is the chunk's current
        // length. Past the end of the text, a chunk gets an empty string.
        chunks_.push_back(text.substr(std::min(pos, text.size()), n));
        pos += n;
    }
    // The override applies only when at least one chunk exists and the chunk lengths add up
    // exactly to the text length.
    ok_ = !slots_.empty() && pos == text.size();
    if (!ok_) return;
    // The pointers are installed only after chunks_ has stopped growing, since push_back may move
    // short strings and invalidate earlier c_str() pointers. They stay valid for the object's
    // lifetime.
    for (size_t i = 0; i < slots_.size(); ++i) *slots_[i] = chunks_[i].c_str();
}

StoreOverride::~StoreOverride() {
    if (!ok_) return;
    for (size_t i = 0; i < slots_.size(); ++i) *slots_[i] = saved_[i];
}

std::vector<uint8_t> live_test_image(const std::string& set, const std::string& file) {
    const int w = 400, h = 500;
    std::vector<uint8_t> canvas(static_cast<size_t>(w) * h, 255);
    imageio::GrayImage print = load_print(set, file);
    if (print.empty()) {
        // The fallback pattern ranges over 28..228.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                canvas[static_cast<size_t>(y) * w + x] =
                    static_cast<uint8_t>(128 + 100 * std::sin(0.35 * x + 0.1 * y));
        return canvas;
    }
    const int pw = std::min(print.width, w), ph = std::min(print.height, h);
    // A print larger than the canvas is cut to its top-left 400 x 500 pixels. A 300 x 400 print
    // lands at (50, 50).
    const int x0 = (w - pw) / 2, y0 = (h - ph) / 2;
    for (int y = 0; y < ph; ++y)
        std::memcpy(&canvas[static_cast<size_t>(y0 + y) * w + x0],
                    &print.pixels[static_cast<size_t>(y) * print.width], static_cast<size_t>(pw));
    return canvas;
}

}  // namespace testkit
