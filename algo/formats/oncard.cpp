// The compact on-card form: 3 bytes per minutia, half pixels, 64ths of a
// turn, sorted by y then x; no header.
#include <cstring>

#include "formats/angles.h"
#include "formats/iso_record.h"
#include "formats/record_length.h"
#include "fpalgo_engine.h"
#include "kit/bytes.h"

namespace {

constexpr int kMaxMinutiae = iso::kMaxMinutiae;

struct CardPoint {
    int x, y, type, angle;
};

}  // namespace

extern "C" {

// Packs a 2005 record into 3-byte card minutiae and returns 0, or -1 for a bad or inconsistent
// record. At most kMaxMinutiae entries are written, and no count or end mark is added to card.
int pvTransTemplet_IsoToCard(const uint8_t* iso, uint8_t* card) {
    if (iso == nullptr || card == nullptr || std::memcmp(iso, "FMR", 3) != 0) return -1;
    if (!reclen::iso2005_consistent(iso)) return -1;
    const int n = iso[27] < kMaxMinutiae ? iso[27] : kMaxMinutiae;
    CardPoint p[kMaxMinutiae];
    for (int i = 0; i < n; ++i) {
        const uint8_t* m = iso + 28 + 6 * i;
        // Halving to card units: a pixel x of 300 is stored as 150.
        p[i].x = (((m[0] & 0x3F) << 8) | m[1]) >> 1;
        p[i].y = (((m[2] & 0x3F) << 8) | m[3]) >> 1;
        p[i].type = m[0] >> 6;
        p[i].angle = angles::card_from_iso_byte(m[4]);
    }
    // Exchange sort: each position against every later one.
    for (int a = 0; a < n; ++a)
        for (int b = a + 1; b < n; ++b)
            if (p[b].y < p[a].y || (p[b].y == p[a].y && p[b].x < p[a].x)) {
                const CardPoint t = p[a];
                p[a] = p[b];
                p[b] = t;
            }
    for (int i = 0; i < n; ++i) {
        card[3 * i] = static_cast<uint8_t>(p[i].x);
        card[3 * i + 1] = static_cast<uint8_t>(p[i].y);
        card[3 * i + 2] = static_cast<uint8_t>((p[i].type << 6) | p[i].angle);
    }
    return 0;
}

// Reads card minutiae until kMaxMinutiae, or until a point whose x or y byte is zero, which ends
// the list. The frame is fixed at 812 x 1000 with quality 80; returns the length, so 10 minutiae
// give 90.
int pvTransTemplet_CardToIso(const uint8_t* card, uint8_t* out) {
    if (card == nullptr || out == nullptr) return 0;
    std::memset(out, 0, FP_TEMPLATE_SIZE);
    int n = 0;
    while (n < kMaxMinutiae && card[3 * n] != 0 && card[3 * n + 1] != 0) {
        const uint8_t* c = card + 3 * n;
        uint8_t* m = out + 28 + 6 * n;
        // Back to full pixels: card x 150 becomes 300, which is split as 1 in the low bits of byte
        // 0 and 44 in byte 1.
        const int x = 2 * c[0], y = 2 * c[1];
        m[0] = static_cast<uint8_t>(((c[2] >> 6) << 6) | (x >> 8));
        m[1] = static_cast<uint8_t>(x);
        kit::put_be16(m + 2, static_cast<uint32_t>(y));
        m[4] = static_cast<uint8_t>(angles::iso_byte_from_card(c[2] & 0x3F));
        m[5] = 80;
        ++n;
    }
    SetRecordHeader_IDISO(out, 812, 1000);
    out[26] = 80;
    out[27] = static_cast<uint8_t>(n);
    const int length = 30 + 6 * n;
    kit::put_be32(out + 8, static_cast<uint32_t>(length));
    return length;
}

}  // extern "C"
