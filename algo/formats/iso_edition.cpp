// Conversion between the 2005 and 2011 editions of the ISO minutiae record,
// with the screening that keeps the 38 minutiae nearest the centroid.
#include <algorithm>
#include <cstring>

#include "fpalgo_engine.h"
#include "formats/iso_record.h"
#include "formats/record_length.h"
#include "kit/bytes.h"

namespace {

constexpr int kScreenMaxInput = 255;  // what a count byte can hold

// 14-bit coordinate of a minutia's x (bytes 0..1) or y (bytes 2..3).
int coord14(const uint8_t* p) { return ((p[0] & 0x3F) << 8) | p[1]; }

void copySpectrum(const uint8_t* from, uint8_t* to) {
    std::memcpy(to + iso::kSpectrumOffset, from + iso::kSpectrumOffset, FP_TEMPLATE_SIZE - iso::kSpectrumOffset);
}

// Where the first representation's fields lie in a 2011 record, found from
// its own counts. valid is false when they lie outside the buffer.
struct Layout2011 {
    bool valid;
    int quality;
    std::size_t finger;  // finger position byte; the rest follow at fixed distances
    int fieldLength;     // bytes per minutia
    int count;           // minutiae as stored
};

Layout2011 locate2011(kit::ByteView rec) {
    Layout2011 l{false, 0, 0, 0, 0};
    const int q = rec.data[iso::k2011QualityBlocks];
    l.quality = q > 0 ? rec.data[34] : 0;
    std::size_t f = 34 + 5 * static_cast<std::size_t>(q);
    if (rec.data[14] != 0) {  // certification blocks precede the finger position
        if (!rec.has(f, 1)) return l;
        f += 1 + 3 * static_cast<std::size_t>(rec.data[f]);
    }
    if (!rec.has(f, 13)) return l;
    l.finger = f;
    l.fieldLength = rec.data[f + 11] >> 4;
    l.count = rec.data[f + 12];
    const bool known = l.fieldLength == 5 || l.fieldLength == 6;
    // Every stored minutia must lie inside the buffer, screened ones included.
    l.valid = !known || rec.has(f + 13, static_cast<std::size_t>(l.fieldLength) * l.count);
    return l;
}

}  // namespace

extern "C" {

int sortDataT(uint32_t* keys, int32_t* indexes, int count) {
    if ((!keys || !indexes) && count > 0) return -1;
    for (int p = 0; p < count; ++p) {
        for (int r = p + 1; r < count; ++r) {
            if (keys[r] < keys[p]) {
                std::swap(keys[r], keys[p]);
                std::swap(indexes[r], indexes[p]);
            }
        }
    }
    return 0;
}

int ScreenTzd(const uint8_t* minutiae, int count, uint8_t* out, int fieldLength) {
    if (!out || (!minutiae && count > 0)) return 0;
    std::memset(out, 0, iso::kMaxMinutiae * iso::kMinutiaSize);
    if (count <= 0 || fieldLength < 4) return 0;
    count = std::min(count, kScreenMaxInput);
    const int copyBytes = std::min(fieldLength, iso::kMinutiaSize);

    long sumX = 0, sumY = 0;
    for (int i = 0; i < count; ++i) {
        const uint8_t* m = minutiae + static_cast<std::ptrdiff_t>(fieldLength) * i;
        sumX += coord14(m);
        sumY += coord14(m + 2);
    }
    const int cx = static_cast<int>(sumX / count), cy = static_cast<int>(sumY / count);

    uint32_t keys[kScreenMaxInput];
    int32_t indexes[kScreenMaxInput];
    for (int i = 0; i < count; ++i) {
        const uint8_t* m = minutiae + static_cast<std::ptrdiff_t>(fieldLength) * i;
        const int dx = std::abs(coord14(m) - cx), dy = std::abs(coord14(m + 2) - cy);
        keys[i] = static_cast<uint32_t>(SqrtLong_ID(dx * dx + dy * dy));
        indexes[i] = i;
    }
    sortDataT(keys, indexes, count);

    const int kept = std::min(count, iso::kMaxMinutiae);
    for (int k = 0; k < kept; ++k)
        std::memcpy(out + iso::kMinutiaSize * k, minutiae + static_cast<std::ptrdiff_t>(fieldLength) * indexes[k],
                    static_cast<size_t>(copyBytes));
    return kept;
}

int TransISO_V2005TV2011(const uint8_t* iso2005, uint8_t* iso2011, int keepSpectrum) {
    if (iso2005 == nullptr || iso2011 == nullptr) return -1;
    if (!iso::hasMagic(iso2005) || iso2005[iso::k2005FingerPos] > 10) return -1;
    if (!reclen::iso2005_consistent(iso2005)) return -1;
    const int impression = iso2005[25] & 0x0F;
    if (impression > 3 && impression != 8) return -1;
    const int m = iso2005[iso::k2005Count];
    if (m == 0) return 0;
    const int n = std::min(m, iso::kMaxMinutiae);
    const int length = iso::k2011Fixed + iso::kMinutiaSize * n;

    uint8_t* o = iso2011;
    std::memcpy(o, "FMR\0" "030\0", 8);
    kit::put_be32(o + 8, static_cast<uint32_t>(length));
    kit::put_be16(o + 12, 1);  // one finger representation
    o[14] = 0;                 // no certification
    kit::put_be32(o + 15, static_cast<uint32_t>(length - 15));
    std::memset(o + 19, 0xFF, 9);  // capture date and time not given
    std::memset(o + 28, 0, 5);     // technology, vendor, device type
    o[33] = 1;                     // one quality block
    o[34] = static_cast<uint8_t>(std::min<int>(iso2005[iso::k2005Quality], 100));
    std::memset(o + 35, 0, 6);  // block vendor and algorithm; finger position, representation
    std::memcpy(o + 41, iso2005 + 18, 4);  // X and Y sampling rates
    o[45] = 0;                             // impression type
    std::memcpy(o + 46, iso2005 + 14, 4);  // width and height
    o[50] = 0x61;                          // 6-byte minutiae, ridge ending type 1
    o[51] = static_cast<uint8_t>(n);
    std::memcpy(o + 52, iso2005 + iso::k2005Minutiae, static_cast<size_t>(iso::kMinutiaSize * n));
    o[52 + iso::kMinutiaSize * n] = 0;  // no extended data
    o[53 + iso::kMinutiaSize * n] = 0;

    if (keepSpectrum == 1 && iso::hasMarker(iso2005 + iso::k2005Marker)) {
        o[iso::k2011Marker] = iso::kMarker0;
        o[iso::k2011Marker + 1] = iso::kMarker1;
        copySpectrum(iso2005, o);
    }
    return length;
}

int TransISO_V2011TV2005(const uint8_t* iso2011, uint8_t* iso2005) {
    if (iso2011 == nullptr || iso2005 == nullptr) return -1;
    if (!iso::hasMagic(iso2011) || std::memcmp(iso2011 + 4, "030", 3) != 0) {
        std::memset(iso2005, 0, FP_TEMPLATE_SIZE);
        return -1;
    }
    // Blocks or minutiae past the buffer or the record's length: nothing written.
    if (!reclen::iso2011_consistent(iso2011)) return -1;
    const kit::ByteView rec{iso2011, FP_TEMPLATE_SIZE};
    const Layout2011 l = locate2011(rec);
    if (!l.valid) return -1;

    std::memset(iso2005, 0, FP_TEMPLATE_SIZE);
    const uint8_t* f = iso2011 + l.finger;
    const uint8_t* src = f + 13;
    uint8_t* dst = iso2005 + iso::k2005Minutiae;
    int n = 0;
    if (l.fieldLength == 6 || l.fieldLength == 5) {
        if (l.count > iso::kMaxMinutiae) {
            n = ScreenTzd(src, l.count, dst, l.fieldLength);
        } else {
            n = l.count;
            for (int i = 0; i < n; ++i)  // a 5-byte minutia gets quality 0
                std::memcpy(dst + iso::kMinutiaSize * i, src + l.fieldLength * i, static_cast<size_t>(l.fieldLength));
        }
    }
    // Other field lengths cannot be read: the record keeps no minutiae.

    std::memcpy(iso2005, "FMR\0 20\0", 8);
    kit::put_be32(iso2005 + 8, static_cast<uint32_t>(iso::k2005Fixed + iso::kMinutiaSize * n));
    std::memcpy(iso2005 + 14, f + 7, 4);  // width, height
    std::memcpy(iso2005 + 18, f + 2, 4);  // X, Y resolution
    iso2005[22] = 1;
    iso2005[iso::k2005Quality] = static_cast<uint8_t>(l.quality);
    iso2005[iso::k2005Count] = static_cast<uint8_t>(n);
    if (iso::hasMarker(iso2011 + iso::k2011Marker)) {
        iso2005[iso::k2005Marker] = iso::kMarker0;
        iso2005[iso::k2005Marker + 1] = iso::kMarker1;
        copySpectrum(iso2011, iso2005);
    }
    return iso::k2005Fixed + iso::kMinutiaSize * n;
}

}  // extern "C"
