// The minutiae picture: extraction to an ISO 2005 record, its first view
// decoded at full pixel resolution, the grey image turned into 3-byte pixels
// and every minutia drawn as a ring with a direction mark, then saved as a
// 24-bit BMP.  Every pixel drawn is clipped to the image.
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "extract/block_grid.h"
#include "fpalgo.h"
#include "fpalgo_engine.h"
#include "formats/angles.h"
#include "kit/bytes.h"

#include "formats/offset_tables.inc"

namespace {

constexpr int kIsoHeader = 24;
constexpr int kMaxDecoded = 38;

// The ring of 16 pixels around a minutia.
constexpr int kRing[16][2] = {{-2, -2}, {-1, -3}, {0, -3}, {1, -3}, {2, -2},  {3, -1},
                              {3, 0},   {3, 1},   {2, 2},  {1, 3},  {0, 3},   {-1, 3},
                              {-2, 2},  {-3, 1},  {-3, 0}, {-3, -1}};
// The points of the direction mark along the line of the minutia's angle.
constexpr int kMarkFirst = 4, kMarkLast = 11;

// Colours as stored: blue, green, red.
constexpr uint8_t kRed[3] = {0, 0, 255};
constexpr uint8_t kGreen[3] = {0, 255, 0};

void put_rgb(uint8_t* rgb, int width, int height, int x, int y, const uint8_t* c) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    uint8_t* p = rgb + (static_cast<int64_t>(y) * width + x) * 3;
    p[0] = c[0];
    p[1] = c[1];
    p[2] = c[2];
}

// A coordinate on the 500-dpi grid: 197 is read as pixels per centimetre,
// any other value as dots per inch.
int to_pixels(int v, int res) { return (res == 197 || res == 500) ? v : v * 500 / res; }

}  // namespace

extern "C" {

int Decode_ISOtzTstruct(const uint8_t* view, int xResolution, int yResolution, TzdStruct* out) {
    if (view == nullptr || out == nullptr || xResolution <= 0 || yResolution <= 0) return -1;
    std::memset(out, 0, sizeof *out);
    out->capacity = TZD_CAPACITY;
    const int impression = view[1] & 0x0F;
    if (view[0] > 10 || (impression > 3 && impression != 8) || view[3] == 0) return -1;
    const int n = view[3] < kMaxDecoded ? view[3] : kMaxDecoded;
    out->quality = view[2];
    for (int i = 0; i < n; ++i) {
        const uint8_t* m = view + 4 + 6 * i;
        TzdMinutia& d = out->minutiae[i];
        d.x = static_cast<int16_t>(to_pixels(((m[0] & 0x3F) << 8) | m[1], xResolution));
        d.y = static_cast<int16_t>(to_pixels(((m[2] & 0x3F) << 8) | m[3], yResolution));
        d.type = static_cast<uint8_t>(m[0] >> 6);
        d.angle = static_cast<int16_t>(angles::native_from_iso_byte(m[4]));
    }
    out->count = static_cast<int16_t>(n);
    return 0;
}

int DecodeISO_TZ(const uint8_t* iso, TzdStruct* out) {
    if (iso == nullptr || out == nullptr || std::memcmp(iso, "FMR", 3) != 0) return -1;
    const int xres = kit::get_be16(iso + 18), yres = kit::get_be16(iso + 20);
    if (xres <= 97 || yres <= 97) return -1;
    if (Decode_ISOtzTstruct(iso + kIsoHeader, xres, yres, out) != 0) return -1;
    out->width = kit::get_be16(iso + 14);
    out->height = kit::get_be16(iso + 16);
    out->raw = iso;
    return 0;
}

int DrawSinglePoint(uint8_t* rgb, const TzdStruct* decoded, int width) {
    if (rgb == nullptr || decoded == nullptr) return -1;
    const int height = decoded->height;
    int n = decoded->count;
    if (n < 0) n = 0;
    if (n > TZD_CAPACITY) n = TZD_CAPACITY;
    for (int i = 0; i < n; ++i) {
        const TzdMinutia& m = decoded->minutiae[i];
        const uint8_t* c = m.type == 1 ? kRed : kGreen;
        for (const auto& o : kRing) put_rgb(rgb, width, height, m.x + o[0], m.y + o[1], c);
        // Rows cover half a turn; the other half is the same line reversed.
        const int theta = angles::wrap360(m.angle);
        const int row = theta < 180 ? theta : theta - 180;
        const int sign = theta < 180 ? 1 : -1;
        for (int k = kMarkFirst; k <= kMarkLast; ++k)
            put_rgb(rgb, width, height, m.x + sign * OffSetX_Point[row][k],
                    m.y + sign * OffSetY_Point[row][k], c);
    }
    return 0;
}

int DrawPointImg(uint8_t* buffer, int width, int height) {
    if (buffer == nullptr) return ALGO_ERR_PARAM;
    if (!fpx::size_in_window(width, height)) return ALGO_ERR_EXTRACT;
    uint8_t iso[FP_TEMPLATE_SIZE];
    std::memset(iso, 0, sizeof iso);
    const int r = pvGetTz_ISO_V2005(buffer, width, height, iso, 0);
    if (r == ALGO_ERR_MEMORY) return ALGO_ERR_MEMORY;
    if (r != 0) return ALGO_ERR_EXTRACT;

    TzdStruct decoded;
    if (DecodeISO_TZ(iso, &decoded) != 0) std::memset(&decoded, 0, sizeof decoded);
    // The picture is the caller's image, whatever frame the record states.
    decoded.height = static_cast<uint16_t>(height);

    // Grey to 3-byte pixels in place, from the end so that no grey value is
    // overwritten before it is read.
    for (int64_t i = static_cast<int64_t>(width) * height - 1; i >= 0; --i) {
        const uint8_t v = buffer[i];
        buffer[3 * i] = buffer[3 * i + 1] = buffer[3 * i + 2] = v;
    }
    DrawSinglePoint(buffer, &decoded, width);
    return 0;
}

int pvDrawPointImg(const uint8_t* image, int width, int height, const char* bmpPath) {
    if (image == nullptr || bmpPath == nullptr) return ALGO_ERR_PARAM;
    // Sizes the extraction refuses fail before anything is allocated.
    if (!fpx::size_in_window(width, height)) return ALGO_ERR_EXTRACT;
    const int64_t pixels = static_cast<int64_t>(width) * height;
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[static_cast<std::size_t>(4 * pixels)]);
    if (!buffer) return ALGO_ERR_MEMORY;
    std::memcpy(buffer.get(), image, static_cast<std::size_t>(pixels));
    const int r = DrawPointImg(buffer.get(), width, height);
    if (r != 0) return r;
    return SaveBmpV2(bmpPath, buffer.get(), width, height, 3) == 0 ? 0 : ALGO_ERR_SAVE_FILE;
}

}  // extern "C"
