// ID card <-> ISO 2005 record.  The ISO converter writes the ISO-based
// minutia dialect, through which every verification goes; the reader turns a
// card of any of the kit's dialects into an ISO record, each card read in the
// dialect it was written in.
#include <cstring>

#include "formats/angles.h"
#include "fpalgo_engine.h"
#include "formats/idcard.h"
#include "formats/record_length.h"
#include "kit/bytes.h"

using namespace idcard;

namespace {

constexpr int kIsoMinutiae = 28;

int iso_x(const uint8_t* m) { return ((m[0] & 0x3F) << 8) | m[1]; }
int iso_y(const uint8_t* m) { return ((m[2] & 0x3F) << 8) | m[3]; }

}  // namespace

int idcard::centre_shift(const int* v, int n, int field) {
    long sum = 0;
    bool fits = true;
    for (int i = 0; i < n; ++i) {
        sum += v[i];
        if (v[i] >= field) fits = false;
    }
    if (fits) return 0;
    const int s = static_cast<int>(sum / n) - field / 2;
    return s > 0 ? s : 0;
}

extern "C" {

int TransTzISOtoID(const uint8_t* iso, uint8_t* out) {
    if (iso == nullptr || out == nullptr || std::memcmp(iso, "FMR", 3) != 0) return 0;
    if (!reclen::iso2005_consistent(iso)) return 0;
    std::memset(out, 0, kSize);
    const int count = iso[27];
    if (count == 0) return 0;
    const int n = count < kMaxItems ? count : kMaxItems;

    // The card keeps 8 bits of x and 9 of y.  A record of a wider or taller
    // image is re-centred on its mean instead of folding coordinates 256 px
    // apart onto one spot; minutiae still outside the field are left out.
    int xs[kMaxItems], ys[kMaxItems];
    for (int i = 0; i < n; ++i) {
        xs[i] = iso_x(iso + kIsoMinutiae + 6 * i);
        ys[i] = iso_y(iso + kIsoMinutiae + 6 * i);
    }
    const int sx = centre_shift(xs, n, 256);
    const int sy = centre_shift(ys, n, 512);

    int kept = 0;
    for (int i = 0; i < n; ++i) {
        const int x = xs[i] - sx, y = ys[i] - sy;
        if (x < 0 || x > 255 || y < 0 || y > 511) continue;
        const uint8_t* src = iso + kIsoMinutiae + 6 * i;
        const int a = angles::idcard_a_from_iso_byte(src[4]);
        uint8_t* m = item_at(out, kept++);
        m[0] = static_cast<uint8_t>(x);
        m[1] = static_cast<uint8_t>(y);
        m[2] = static_cast<uint8_t>(a);
        m[3] = static_cast<uint8_t>((((src[5] >> 3) & 0x0F) << 4) | (((src[0] >> 6) & 3) << 2) |
                                    (((a >> 8) & 1) << 1) | ((y >> 8) & 1));
    }
    if (kept == 0) {
        std::memset(out, 0, kSize);
        return 0;
    }
    write_header(out, kOwnCodeA, kOwnCodeB, 1, iso[26]);
    set_count(out, kept, kept);
    seal(out);
    return kSize;
}

int TransTzIDtoISO(const uint8_t* id, uint8_t* iso, int width, int height) {
    if (id == nullptr || iso == nullptr || id[0] != 'C') return 0;
    std::memset(iso, 0, FP_TEMPLATE_SIZE);
    // A count the 512 bytes cannot hold is refused rather than read past.
    CardRead card;
    if (!read_card(id, &card)) return 0;
    const int n = card.count;
    if (n == 0) return 0;  // a 04-based card holding only its trailer
    SetRecordHeader_IDISO(iso, width, height);
    iso[26] = static_cast<uint8_t>(card.quality);
    iso[27] = static_cast<uint8_t>(n);
    for (int i = 0; i < n; ++i) {
        const CardMinutia& c = card.m[i];
        uint8_t* m = iso + kIsoMinutiae + 6 * i;
        m[0] = static_cast<uint8_t>(c.isoType << 6 | ((c.x >> 8) & 0x3F));
        m[1] = static_cast<uint8_t>(c.x);
        kit::put_be16(m + 2, static_cast<uint32_t>(c.y));
        m[4] = static_cast<uint8_t>(c.isoAngle);
        m[5] = static_cast<uint8_t>(c.quality);
    }
    const int length = 30 + 6 * n;
    kit::put_be32(iso + 8, static_cast<uint32_t>(length));
    return length;
}

}  // extern "C"
