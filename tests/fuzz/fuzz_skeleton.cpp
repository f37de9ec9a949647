// The back half of extraction on arbitrary images and block maps: filter
// bank, binarisation, hole filling, thinning, detection, repair and
// correction must stay inside the image and the lists for any content.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fpalgo_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const int w = 9 + data[0] % 72, h = 9 + data[1] % 72;
    const bool rawSkeleton = data[2] & 1;  // feed the bytes as a skeleton directly
    const bool rawList = data[2] & 2;      // and a list of any content (points in the image)
    data += 3;
    size -= 3;
    const size_t pixels = size_t(w) * h, blocks = size_t(w / 3 - 1) * (h / 3 - 1);
    std::vector<uint8_t> img(pixels), dirMap(blocks), gndMap(blocks);
    auto take = [&](std::vector<uint8_t>& v) {
        for (size_t i = 0; i < v.size(); ++i) v[i] = size ? data[i % size] ^ uint8_t(i * 31) : 0;
        if (size) {
            const size_t used = v.size() < size ? v.size() : size;
            data += used;
            size -= used;
        }
    };
    take(img);
    take(dirMap);
    take(gndMap);
    if (!rawSkeleton) {
        sub_100058D0_Minex(img.data(), w, h, dirMap.data(), gndMap.data(), nullptr);
        BinImg_New(img.data(), w, h, gndMap.data());
        FilterBinImg_New(img.data(), w, h);
        ThinImg_New(img.data(), w, h, nullptr);
    }
    TzdList list;
    std::memset(&list, 0, sizeof list);
    if (rawList) {
        uint8_t* bytes = reinterpret_cast<uint8_t*>(&list);
        for (size_t i = 0; i < sizeof list && size; ++i) bytes[i] = data[i % size];
        for (auto& p : list.points) {
            p.x = int16_t((p.x & 0x7FFF) % w);
            p.y = int16_t((p.y & 0x7FFF) % h);
        }
    } else {
        ExtraTzd_New(img.data(), nullptr, w, h, dirMap.data(), &list, nullptr);
    }
    FilterTzd_New(img.data(), w, &list, nullptr);
    TzdList9F00 out;
    std::memset(&out, 0, sizeof out);
    CorrectTzd_New(img.data(), w, h, dirMap.data(), &list, &out, nullptr);
    if (out.count > QB_MAX_MINUTIAE) __builtin_trap();
    return 0;
}
