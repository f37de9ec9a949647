// Image measures and front extraction stages on arbitrary sizes and pixels:
// every call must stay inside the buffers its arguments describe.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fpalgo_engine.h"

namespace {

std::vector<uint8_t> image_of(const uint8_t* data, size_t size, int w, int h) {
    std::vector<uint8_t> img(static_cast<size_t>(w) * h, 0);
    for (size_t i = 0; i < img.size() && size > 0; ++i) img[i] = data[i % size];
    return img;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8) return 0;
    // Area measures and the cut: sides up to 1100, beyond every limit.
    const int w = 1 + ((data[0] << 8 | data[1]) % 1100);
    const int h = 1 + ((data[2] << 8 | data[3]) % 1100);
    const int cw = 1 + ((data[4] << 8 | data[5]) % 1100);
    const int ch = 1 + ((data[6] << 8 | data[7]) % 1100);
    data += 8;
    size -= 8;
    std::vector<uint8_t> img = image_of(data, size, w, h);
    pvCalcFingerArea(img.data(), w, h);
    CalcFingerArea_KR71(img.data(), w, h);
    std::vector<uint8_t> blockmap(static_cast<size_t>(w / 8) * (h / 8) + 1);
    CalcFingerArea_256X360_V105(img.data(), w, h, blockmap.data());
    DetectGrayRange(img.data(), w, h);
    CutImg_400X500T256X360(img.data(), w, h, cw, ch);

    // Front stages on small images of any shape, with arbitrary map bytes.
    const int sw = 1 + w % 160, sh = 1 + h % 160;
    std::vector<uint8_t> small = image_of(data, size, sw, sh);
    SmoothImg_New(small.data(), sw, sh);
    NDF_SYGrayStrenchNew_T(small.data(), sw, sh);
    const int bw = sw / 3 - 1, bh = sh / 3 - 1;
    const size_t blocks = bw > 0 && bh > 0 ? static_cast<size_t>(bw) * bh : 0;
    std::vector<uint8_t> map(2 * blocks + 1, 0), gnd(blocks + 1, 0);
    CalImageDir_New(nullptr, small.data(), map.data(), nullptr, sw, sh);
    std::vector<uint8_t> dir(blocks + 1);
    for (size_t i = 0; i < dir.size() && size > 0; ++i) dir[i] = data[(i * 7) % size];
    FilterEnhanceImg_New(small.data(), sw, sh, dir.data(), nullptr);
    CalImageGnd_New(small.data(), sw, sh, dir.data(), gnd.data(), nullptr);
    return 0;
}
