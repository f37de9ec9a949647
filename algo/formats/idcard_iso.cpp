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

// ISO type codes.
constexpr int kOther = 0, kEnding = 1, kBifurcation = 2;

// The ISO-based dialect: x, y and A as stored, type and quality from b3.
void read_iso_based(const uint8_t* id, int n, uint8_t* iso) {
    iso[26] = id[6];
    for (int i = 0; i < n; ++i) {
        const uint8_t* b = item_at(id, i);
        uint8_t* m = iso + kIsoMinutiae + 6 * i;
        const int y = ((b[3] & 1) << 8) | b[1];
        const int a = (((b[3] >> 1) & 1) << 8) | b[2];
        m[0] = static_cast<uint8_t>(((b[3] >> 2) & 3) << 6);
        m[1] = b[0];
        kit::put_be16(m + 2, static_cast<uint32_t>(y));
        m[4] = static_cast<uint8_t>(angles::iso_byte_from_idcard_a(a));
        m[5] = static_cast<uint8_t>((b[3] >> 4) * 8 + 4);
    }
}

// The kit's own dialects keep no minutia quality: the card's quality serves
// for the finger and every minutia.  The 140511 cards carry the extraction's
// quality mark, which is taken off as the matcher does.  Each stored angle is
// (360 - v) mod 360 of a v that differs by writer: the 04-based writers take
// it from a native template, whose degrees the ISO road reads as
// native_from_iso_byte; the 140511 writer from the minutia string, whose
// degrees the extraction's ISO writer stores as they are; a re-fit keeps the
// angles of the 140511 card it re-fits.  Type 'other' where the dialect
// keeps none; the trailer of a 04-based card is not a minutia.
int read_kit_dialect(const uint8_t* id, Dialect d, uint8_t* iso) {
    const bool based04 = d == Dialect::Based04;
    const int n = id[19] - (based04 && has_singular(id) ? 1 : 0);
    uint8_t quality = id[6];
    if (!based04) {
        uint8_t restored[kSize];
        std::memcpy(restored, id, kSize);
        RecoverTzQuality(restored);
        quality = restored[6];
    }
    if (quality > 100) quality = 100;
    iso[26] = quality;
    for (int i = 0; i < n; ++i) {
        const Item it = get_item(item_at(id, i), d);
        const int v = angles::idcard_flip(it.stored_angle);
        const int x = based04 ? it.x & 0xFE : it.x;
        const int type = !based04 ? kOther : (it.type == 2 ? kBifurcation : kEnding);
        uint8_t* m = iso + kIsoMinutiae + 6 * i;
        m[0] = static_cast<uint8_t>(type << 6 | ((x >> 8) & 0x3F));
        m[1] = static_cast<uint8_t>(x);
        kit::put_be16(m + 2, static_cast<uint32_t>(it.y));
        m[4] = static_cast<uint8_t>(based04 ? angles::iso_byte_from_native(v) : angles::iso_byte_from_degrees(v));
        m[5] = quality;
    }
    return n;
}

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
    int n = id[19];
    // A count the 512 bytes cannot hold is refused rather than read past.
    if (n == 0 || n > kMaxItems) return 0;
    switch (dialect_of(id)) {
        case CardDialect::IsoBased: read_iso_based(id, n, iso); break;
        case CardDialect::Based04: n = read_kit_dialect(id, Dialect::Based04, iso); break;
        case CardDialect::D140511: n = read_kit_dialect(id, Dialect::D140511, iso); break;
        case CardDialect::Refit: n = read_kit_dialect(id, Dialect::Refit, iso); break;
    }
    if (n == 0) {  // a 04-based card holding only its trailer
        std::memset(iso, 0, FP_TEMPLATE_SIZE);
        return 0;
    }
    SetRecordHeader_IDISO(iso, width, height);
    iso[27] = static_cast<uint8_t>(n);
    const int length = 30 + 6 * n;
    kit::put_be32(iso + 8, static_cast<uint32_t>(length));
    return length;
}

}  // extern "C"
