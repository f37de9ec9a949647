// Fuzzes the inference layer's readers (binary description, weight stream)
// and the base64 decoder of the weight stores on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fplive_engine.h"
#include "net.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // First byte: where the description ends and the weight stream begins.
    const size_t split = 1 + (size - 1) * data[0] / 255;
    // Exact-size copies, so that a read past either shows.  The description
    // gets its magic number, so that the layer list is explored.
    std::vector<unsigned char> param = {0xdd, 0x85, 0x76, 0x00};  // 7767517
    param.insert(param.end(), data + 1, data + split);
    std::vector<unsigned char> weights(data + split, data + size);
    ncnn::Net net;
    if (net.load_param(param.data(), param.size()) > 0)
        net.load_model(weights.data(), weights.size());

    std::vector<char> text(data + 1, data + size);
    std::vector<unsigned char> out(text.size() / 4 * 3 + 1);
    B64Decode(text.data(), static_cast<int>(text.size()), out.data());
    return 0;
}
