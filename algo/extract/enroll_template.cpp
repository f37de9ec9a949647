// pv_EnrollTemplate: the extraction pipeline driver. One work area holds the
// data the stages share; the stages run in a fixed order, one call a line.
#include <cstdlib>
#include <cstring>

#include "block_grid.h"
#include "fpalgo_engine.h"
#include "pipeline_stages.h"

namespace {

// Room for both block maps at the largest image (2 x 269 x 332 = 178616).
constexpr std::size_t kMapsArea = 179820;
constexpr std::size_t kPackedSize = 520;
constexpr std::size_t kFinalMax = 38;

// The buffers of one extraction, carved from the single work allocation.
struct WorkArea {
    uint8_t* base = nullptr;
    uint8_t* smoothed = nullptr;  // the image after smoothing, before the stretch
    uint8_t* dir_map = nullptr;
    uint8_t* gnd_map = nullptr;   // scratch for the orientation stage before it is cleared
    uint8_t* copy320 = nullptr;

    // The smoothed image and the 320-dpi copy are written before they are
    // read, so only the maps are cleared; the copy is resampled in place and
    // never outgrows the image.
    WorkArea(int width, int height, const fpx::BlockGrid& grid) {
        const std::size_t pixels = static_cast<std::size_t>(width) * height;
        base = static_cast<uint8_t*>(std::malloc(2 * pixels + kMapsArea));
        if (!base) return;
        std::memset(base + pixels, 0, kMapsArea);
        smoothed = base;
        dir_map = base + pixels;
        gnd_map = dir_map + grid.size();
        copy320 = base + pixels + kMapsArea;
    }
    ~WorkArea() { std::free(base); }
    WorkArea(const WorkArea&) = delete;
    WorkArea& operator=(const WorkArea&) = delete;
};

}  // namespace

extern "C" int pv_EnrollTemplate(uint8_t* image, int width, int height, uint8_t* out,
                                 int* quality) {
    if (!image || !out || !quality || !fpx::size_in_window(width, height)) return -1;
    const fpx::BlockGrid grid(width, height);
    WorkArea work(width, height, grid);
    if (!work.base) return -1;
    const std::size_t pixels = static_cast<std::size_t>(width) * height;
    const int w = width, h = height;

    SmoothImg_New(image, w, h);
    std::memcpy(work.smoothed, image, pixels);
    NDF_SYGrayStrenchNew_T(image, w, h);
    *quality = CalImageDir_New(image, image, work.dir_map, nullptr, w, h);
    std::memcpy(image, work.smoothed, pixels);
    FilterEnhanceImg_New(image, w, h, work.dir_map, nullptr);
    std::memset(work.gnd_map, 0, grid.size());
    CalImageGnd_New(image, w, h, work.dir_map, work.gnd_map, nullptr);
    sub_100058D0_Minex(image, w, h, work.dir_map, work.gnd_map, nullptr);

    int w320 = 0, h320 = 0;
    std::memcpy(work.copy320, image, pixels);
    DpiChg_500Dpito320Dpi(work.copy320, w, h, &w320, &h320);

    BinImg_New(image, w, h, work.gnd_map);
    FilterBinImg_New(image, w, h);
    ThinImg_New(image, w, h, nullptr);

    TzdList list;
    std::memset(&list, 0, sizeof list);
    ExtraTzd_New(image, work.smoothed, w, h, work.dir_map, &list, nullptr);
    FilterTzd_New(image, w, &list, nullptr);
    TzdList9F00 final_list;
    std::memset(&final_list, 0, sizeof final_list);
    CorrectTzd_New(image, w, h, work.dir_map, &list, &final_list, nullptr);

    // Nothing past the 38th minutia may reach the packer.
    reinterpret_cast<uint8_t*>(&final_list.points[kFinalMax])[0] = 0;
    uint8_t packed[kPackedSize];
    std::memset(packed, 0, sizeof packed);
    const int result = Trans9F00TStand180625_Minex(&final_list, packed);
    std::memcpy(out, packed, kPackedSize);
    Gettzdneighbor_kest_mar_new(work.copy320, w320, h320, out);
    return result;
}

extern "C" void ChangeTable_New(const uint8_t* src, uint8_t* dst, unsigned len) {
    if (!src || !dst) return;
    constexpr uint8_t kMask = 0x5A;
    for (unsigned i = 0; i < len; ++i) dst[i] = static_cast<uint8_t>(src[i] ^ kMask);
}
