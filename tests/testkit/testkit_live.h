// Fixtures for the detectors' tests: a plain reader of the binary network
// description (independent of the library's), weight streams with known
// behaviour for it, and the installation of a weight stream as an embedded
// store.
#ifndef FPKIT_TESTKIT_LIVE_H
#define FPKIT_TESTKIT_LIVE_H

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace testkit {

// Little-endian description and weight streams, written by hand.
struct StreamBytes {
    std::vector<uint8_t> b;
    StreamBytes& i32(int32_t v) {
        for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k)));
        return *this;
    }
    StreamBytes& f32(float v) {
        int32_t bits;
        std::memcpy(&bits, &v, 4);
        return i32(bits);
    }
    StreamBytes& floats(int n, float v) {
        for (int i = 0; i < n; ++i) f32(v);
        return *this;
    }
};

struct LiveLayer {
    int type = 0;
    std::vector<int> bottoms;
    std::vector<int> tops;
    std::map<int, int32_t> params;  // scalar parameters by id
    int param(int id, int def) const {
        auto it = params.find(id);
        return it == params.end() ? def : it->second;
    }
};

// The layers of a well-formed description that has scalar parameters only.
std::vector<LiveLayer> parse_live_description(const unsigned char* data, size_t size);

enum class LiveWeights {
    // Uniform random weights of moderate scale, every variance above zero.
    Random,
    // Random weights, except that the batch norm outputs 1 everywhere and
    // the last inner product gives the logits (0, value): the output is
    // (1 / (1 + e^value), 1 / (1 + e^-value)) whatever the input.
    Constant,
    // A linear network that carries only the mean m of its input through
    // (2x2 averages, identities, a global mean; each residual block doubles
    // it): the logits are (0, value x 4096 x m).
    MeanOnly,
};

// A weight stream for the layers; `seed` drives the random parts.
std::vector<uint8_t> live_weight_stream(const std::vector<LiveLayer>& layers, LiveWeights kind,
                                        uint32_t seed, float value);

// Standard base64 of the bytes (independent of the library's codec).
std::string base64_text(const std::vector<uint8_t>& bytes);

// Replaces the chunks of an embedded store ("g_kr71p_lfd" or "g_kr71p_rfd",
// found by name in the loaded library) with the base64 text of a weight
// stream, cut at the original chunk lengths, for as long as the object
// lives.  ok() is false when the store is not found or the text length
// differs from the store's.
class StoreOverride {
public:
    StoreOverride(const std::string& store, const std::vector<uint8_t>& stream);
    ~StoreOverride();
    StoreOverride(const StoreOverride&) = delete;
    StoreOverride& operator=(const StoreOverride&) = delete;
    bool ok() const { return ok_; }

private:
    std::vector<const char**> slots_;
    std::vector<const char*> saved_;
    std::vector<std::string> chunks_;
    bool ok_ = false;
};

// The address of chunk `index` of an embedded store, or null.
const char** store_chunk(const std::string& store, int index);

// A 400x500 grey image: a print of the data set centred on a white canvas,
// or (when the data set is missing) a deterministic ridge-like pattern.
std::vector<uint8_t> live_test_image(const std::string& set, const std::string& file);

}  // namespace testkit

#endif  // FPKIT_TESTKIT_LIVE_H
