// ID-card template: layout helpers, the native-template writers, the
// full-resolution and half-turn readers and their writers.
#include "formats/idcard.h"

#include <cstring>

#include "formats/angles.h"
#include "formats/template04.h"
#include "kit/bytes.h"

namespace idcard {

// Packs an item into four bytes: the low 8 bits of y and of the angle go to b1 and b2, their bit 8
// to b3 bits 0 and 1. Based04 gives up x bit 0 for the type, so x = 101 with type 1 stores 100.
// D140511 alone keeps x bit 8 in b3 bit 2; for x = 300, y = 400, angle 270 it writes b0 = 44, b1 =
// 144, b2 = 14, b3 = F8 | 4 | 2 | 1 = FF.
void put_item(uint8_t* m, Dialect d, const Item& it) {
    const int a8 = (it.stored_angle >> 8) & 1;
    const int y8 = (it.y >> 8) & 1;
    m[1] = static_cast<uint8_t>(it.y);
    m[2] = static_cast<uint8_t>(it.stored_angle);
    switch (d) {
        case Dialect::Based04:
            m[0] = static_cast<uint8_t>((it.x & 0xFE) | ((it.type - 1) & 1));
            m[3] = static_cast<uint8_t>(0xFC | (a8 << 1) | y8);
            break;
        case Dialect::D140511:
            m[0] = static_cast<uint8_t>(it.x);
            m[3] = static_cast<uint8_t>(0xF8 | (((it.x >> 8) & 1) << 2) | (a8 << 1) | y8);
            break;
        case Dialect::Refit:
            m[0] = static_cast<uint8_t>(it.x);
            m[3] = static_cast<uint8_t>(0xFC | (a8 << 1) | y8);
            break;
    }
}

// Inverse of put_item. For Based04 the returned x still carries the type in bit 0, so callers that
// want the coordinate clear it with & 0xFE; type stays 1 for the dialects that store none.
Item get_item(const uint8_t* m, Dialect d) {
    Item it;
    it.y = ((m[3] & 1) << 8) | m[1];
    it.stored_angle = (((m[3] >> 1) & 1) << 8) | m[2];
    it.type = 1;
    switch (d) {
        case Dialect::Based04:
            it.x = m[0];
            it.type = (m[0] & 1) + 1;
            break;
        case Dialect::D140511:
            it.x = (((m[3] >> 2) & 1) << 8) | m[0];
            break;
        case Dialect::Refit:
            it.x = m[0];
            break;
    }
    return it;
}

// The CRC covers bytes 0..510 and is kept in byte 511.
bool crc_ok(const uint8_t* id) { return CRC8_BlockChecksum(id, kSize - 1) == id[kSize - 1]; }

// The CRC is checked first, so any damaged card is refused before its fields are trusted.
// set_count writes 4 * items + 9, so a length below 490 allows at most 120 items (4 * 120 + 9 =
// 489).
bool valid(const uint8_t* id, bool check_length) {
    if (id == nullptr || !crc_ok(id)) return false;
    if (id[0] != 'C' || id[4] != 1) return false;
    if (id[19] < 1 || id[19] > kMaxItems) return false;
    return !check_length || kit::get_be16(id + 20) < 490;
}

// Must run after every other write to the card, or the stored CRC no longer matches and valid
// refuses it.
void seal(uint8_t* id) { id[kSize - 1] = CRC8_BlockChecksum(id, kSize - 1); }

// Byte 4 is the one valid requires to be 1.
void write_header(uint8_t* id, int codeA, int codeB, int hasFeatures, int quality) {
    id[0] = 'C';
    id[1] = 0x01;
    id[2] = static_cast<uint8_t>(codeA);
    id[3] = 0x0E;
    id[4] = static_cast<uint8_t>(hasFeatures);
    id[5] = static_cast<uint8_t>(codeB);
    id[6] = static_cast<uint8_t>(quality);
    std::memset(id + 7, 0xFF, 12);
}

// The length may count fewer items than byte 19: with 10 minutiae plus a trailer, write_body_04
// stores 4 * 11 + 9 = 53 by default, TransTZTStandardTZ 4 * 10 + 9 = 49.
void set_count(uint8_t* id, int items, int length_items) {
    id[19] = static_cast<uint8_t>(items);
    kit::put_be16(id + 20, static_cast<uint32_t>(4 * length_items + 9));
}

// Slot 0 fills bytes 22..24, slot 1 bytes 25..27; x keeps only its low 8 bits, y its bit 8 in bit
// 0 of the third byte.
void put_singular(uint8_t* id, int slot, int x, int y) {
    uint8_t* s = id + 22 + 3 * slot;
    s[0] = static_cast<uint8_t>(x);
    s[1] = static_cast<uint8_t>(y);
    s[2] = static_cast<uint8_t>(0xFE | ((y >> 8) & 1));
}

// A point lying on x = 0 or y = 0 reads as an absent slot.
bool get_singular(const uint8_t* id, int slot, int* x, int* y) {
    const uint8_t* s = id + 22 + 3 * slot;
    *x = s[0];
    *y = ((s[2] & 1) << 8) | s[1];
    return *x != 0 && *y != 0;
}

// Looks only at slots 0 and 1, the two the writers fill.
bool has_singular(const uint8_t* id) {
    int x, y;
    return get_singular(id, 0, &x, &y) || get_singular(id, 1, &x, &y);
}

// The first pass returns at the first item whose b3 lacks any of the bits F8. If all have them,
// one item with bit 2 clear (x < 256 in the 140511 dialect) is enough for D140511. Otherwise every
// item has FC and y parity decides, the trailer left out: y values 100, 202 and 57 give Refit.
CardDialect dialect_of(const uint8_t* id) {
    const int n = id[19];
    bool x8_clear = false;
    for (int i = 0; i < n; ++i) {
        const uint8_t b3 = item_at(id, i)[3];
        if ((b3 & 0xF8) != 0xF8) return CardDialect::IsoBased;
        if ((b3 & 0x04) == 0) x8_clear = true;
    }
    if (x8_clear) return CardDialect::D140511;
    // FC throughout.  The trailer of a 04-based card (there when it has
    // singular points) carries attribute nibbles, not a y.
    const int minutiae = n - (has_singular(id) ? 1 : 0);
    for (int i = 0; i < minutiae; ++i)
        if (item_at(id, i)[1] & 1) return CardDialect::Refit;
    return CardDialect::Based04;
}

namespace {

// The ISO-based dialect: x, y and A as stored, type and quality from b3.
void read_iso_based(const uint8_t* id, CardRead* out) {
    // All id[19] items are read as minutiae, with no trailer. The 9-bit A joins b3 bit 1 to b2;
    // the quality nibble maps as 9 * 8 + 4 = 76.
    out->quality = id[6];
    out->count = id[19];
    for (int i = 0; i < out->count; ++i) {
        const uint8_t* b = item_at(id, i);
        const int a = (((b[3] >> 1) & 1) << 8) | b[2];
        CardMinutia& m = out->m[i];
        m.x = b[0];
        m.y = ((b[3] & 1) << 8) | b[1];
        m.isoType = (b[3] >> 2) & 3;
        m.isoAngle = static_cast<uint8_t>(angles::iso_byte_from_idcard_a(a));
        m.native = angles::native_from_iso_byte(m.isoAngle);
        m.string = angles::idcard_flip(m.native);
        m.quality = (b[3] >> 4) * 8 + 4;
    }
}

// RecoverTzQuality works on a copy, so the caller's card is never written. The result is capped at
// 100 and given to every minutia, as these dialects keep no minutia quality.
void read_kit_dialect(const uint8_t* id, Dialect d, CardRead* out) {
    const bool based04 = d == Dialect::Based04;
    int quality = id[6];
    if (!based04) {
        uint8_t restored[kSize];
        std::memcpy(restored, id, kSize);
        RecoverTzQuality(restored);
        quality = restored[6];
    }
    out->quality = quality > 100 ? 100 : quality;
    // Only the 04-based dialect has a trailer item, present when a singular-point slot is filled.
    out->count = id[19] - (based04 && has_singular(id) ? 1 : 0);
    for (int i = 0; i < out->count; ++i) {
        const Item it = get_item(item_at(id, i), d);
        // Based04 keeps the unflipped value as the string angle and the flipped one as native; the
        // other kit dialects treat the flipped value as string degrees and reach native through
        // the ISO byte.
        const int v = angles::idcard_flip(it.stored_angle);
        CardMinutia& m = out->m[i];
        m.x = based04 ? it.x & 0xFE : it.x;
        m.y = it.y;
        m.isoType = !based04 ? 0 : (it.type == 2 ? 2 : 1);
        if (based04) {
            m.native = v;
            m.string = it.stored_angle % 360;
            m.isoAngle = angles::iso_byte_from_native(v);
        } else {
            m.string = v;
            m.isoAngle = angles::iso_byte_from_degrees(v);
            m.native = angles::native_from_iso_byte(m.isoAngle);
        }
        m.quality = out->quality;
    }
}

// Checks neither CRC nor byte 4. With by_parity false, a card that dialect_of puts in either FC
// dialect is read in fc instead, while IsoBased and D140511 results stand.
bool read_in(const uint8_t* id, CardRead* out, bool by_parity, CardDialect fc) {
    if (id == nullptr || out == nullptr || id[0] != 'C' || id[19] == 0 || id[19] > kMaxItems) return false;
    out->dialect = dialect_of(id);
    if (!by_parity && (out->dialect == CardDialect::Based04 || out->dialect == CardDialect::Refit))
        out->dialect = fc;
    switch (out->dialect) {
        case CardDialect::IsoBased: read_iso_based(id, out); break;
        case CardDialect::Based04: read_kit_dialect(id, Dialect::Based04, out); break;
        case CardDialect::D140511: read_kit_dialect(id, Dialect::D140511, out); break;
        case CardDialect::Refit: read_kit_dialect(id, Dialect::Refit, out); break;
    }
    return true;
}

}  // namespace

// Leaves the FC dialects to y parity; the Refit passed here has no effect, because by_parity is
// true.
bool read_card(const uint8_t* id, CardRead* out) { return read_in(id, out, true, CardDialect::Refit); }

// Forces every FC card into fc; IsoBased and D140511 cards still read in their own dialect.
bool read_card(const uint8_t* id, CardRead* out, CardDialect fc) { return read_in(id, out, false, fc); }

// Only the low nibbles hold data: H of point 0 in b0, L - 1 in b1, point 1's H and L - 1 in b2.
// The high nibbles of b0 and b1 come from the last minutia (last[0] = A7, H = 3 gives A3). b3 = FC
// makes the trailer look like an FC item.
void put_trailer(uint8_t* m, const uint8_t* last, const TzdStruct& d) {
    const TzdSingular& p = d.singular[0];
    const uint8_t b0 = last ? last[0] : 0, b1 = last ? last[1] : 0;
    m[0] = static_cast<uint8_t>((b0 & 0xF0) | (p.H & 0x0F));
    m[1] = static_cast<uint8_t>((b1 & 0xF0) | ((p.L - 1) & 0x0F));
    m[2] = 0;
    if (d.singularCount >= 2) {
        const TzdSingular& q = d.singular[1];
        m[2] = static_cast<uint8_t>(((q.H & 0x0F) << 4) | ((q.L - 1) & 0x0F));
    }
    m[3] = 0xFC;
}

// Always sets H and L of both points, even when only one exists. L comes back as the nibble plus
// one, so it is in the range 1..16.
void get_trailer(const uint8_t* m, TzdStruct* d) {
    d->singular[0].H = static_cast<uint8_t>(m[0] & 0x0F);
    d->singular[0].L = static_cast<uint8_t>((m[1] & 0x0F) + 1);
    d->singular[1].H = static_cast<uint8_t>(m[2] >> 4);
    d->singular[1].L = static_cast<uint8_t>((m[2] & 0x0F) + 1);
}

// Clears bytes 19..511 and then rebuilds them; bytes 0..18 are left as written. When a trailer is
// needed, room is 119, so 120 minutiae with one singular point keep 119 and the trailer takes
// bytes 507..510, ahead of the CRC in 511.
void write_body_04(uint8_t* id, const TzdStruct& d, int scale, bool length_with_trailer) {
    std::memset(id + 19, 0, kSize - 19);
    const int sp = d.singularCount < 0 ? 0 : (d.singularCount > 2 ? 2 : d.singularCount);
    const int room = kMaxItems - (sp > 0 ? 1 : 0);
    int n = d.count < 0 ? 0 : d.count;
    if (n > room) n = room;
    for (int s = 0; s < sp; ++s) put_singular(id, s, d.singular[s].x * scale, d.singular[s].y * scale);
    for (int i = 0; i < n; ++i) {
        const TzdMinutia& m = d.minutiae[i];
        put_item(item_at(id, i), Dialect::Based04,
                 {m.x * scale, m.y * scale, m.type, angles::idcard_flip(m.angle)});
    }
    int items = n;
    if (sp > 0) {
        put_trailer(item_at(id, n), n > 0 ? item_at(id, n - 1) : nullptr, d);
        ++items;
    }
    set_count(id, items, length_with_trailer ? items : n);
    seal(id);
}

}  // namespace idcard

using namespace idcard;

namespace {

// Full-pixel minutia quality of a decoded ID card: the template quality on
// the 0..15 scale with bit 0 cleared.
int card_minutia_quality(int quality) { return (quality * 15 / 100) & ~1; }

// Header fields of a decoded card; returns the number of minutiae to read
// (the trailer item left out, at most the structure's capacity).
int start_decode(const uint8_t* id, TzdStruct* out, bool trailer) {
    // The structure is zeroed before the fields are filled, so minutiae past n and unfilled
    // singular points read as 0. The count drops the trailer and is capped at TZD_CAPACITY.
    std::memset(out, 0, sizeof *out);
    out->capacity = TZD_CAPACITY;
    out->raw = id;
    out->quality = id[6];
    out->width = 256;
    out->height = 360;
    const int n = id[19] - (trailer ? 1 : 0);
    return n > TZD_CAPACITY ? TZD_CAPACITY : n;
}

// Half-turn reader of both dialects.  A card of another dialect is read in
// its own (among the FC dialects, as the reader's), and its angles come out
// in the reader's sense: native-template degrees from the 04-based reader,
// the minutia string's from the re-fit reader.  x keeps 8 bits.
int decode_turned(const uint8_t* id, TzdStruct* out, Dialect dialect) {
    // Byte 0 is not checked here. If read_card refuses the card (not 'C' or count 0), items are
    // unpacked directly in the reader's own dialect.
    if (id == nullptr || out == nullptr || !crc_ok(id) || id[19] > kMaxItems) return -1;
    const bool based04 = dialect == Dialect::Based04;
    CardRead card;
    const bool known = read_card(id, &card, based04 ? CardDialect::Based04 : CardDialect::Refit);
    // The trailer is present only on a 04-based card, or when the card cannot be read, only if the
    // reader is the 04-based one.
    const bool trailer = has_singular(id) && id[19] > 0 && (known ? card.dialect == CardDialect::Based04 : based04);
    const int n = start_decode(id, out, trailer);
    // Quality 80 gives 80 * 15 / 100 = 12; quality 90 gives 13, cleared to 12.
    const int q = card_minutia_quality(id[6]);
    for (int i = 0; i < n; ++i) {
        Item it;
        int angle;
        if (known) {
            const CardMinutia& c = card.m[i];
            // The & 0xFF drops x bit 8 of a 140511 card, so x = 300 becomes 44 and is then turned
            // to 211.
            it = {c.x & 0xFF, c.y, c.isoType == 2 ? 2 : 1, 0};
            angle = based04 ? c.native : c.string;
        } else {
            it = get_item(item_at(id, i), dialect);
            if (based04) it.x &= 0xFE;
            angle = angles::idcard_flip(it.stored_angle);
        }
        TzdMinutia& m = out->minutiae[i];
        // The half-turn maps the 256 by 360 frame onto itself: (40, 100) becomes (215, 259).
        m.x = static_cast<int16_t>(255 - it.x);
        m.y = static_cast<int16_t>(359 - it.y);
        m.type = static_cast<uint8_t>(it.type);
        m.quality = static_cast<uint8_t>(q);
        m.angle = static_cast<int16_t>(angles::half_turn(angle));
    }
    out->count = static_cast<int16_t>(n);
    int k = 0;
    // Filled slots are packed from index 0, each with L = 1; the trailer read below may replace L
    // and H.
    for (int s = 0; s < 2; ++s) {
        int x, y;
        if (!get_singular(id, s, &x, &y)) continue;
        out->singular[k].x = static_cast<uint16_t>(255 - x);
        out->singular[k].y = static_cast<int16_t>(359 - y);
        out->singular[k].L = 1;
        ++k;
    }
    out->singularCount = static_cast<int16_t>(k);
    if (trailer) get_trailer(item_at(id, n), out);
    return 0;
}

}  // namespace

extern "C" {

// Ignores its input and produces a sealed card with header only: quality 0, item count 0 and
// length 0.
int TransTemplet04TX2(const uint8_t* ignored, uint8_t* out, int codeA, int codeB, int hasFeatures) {
    (void)ignored;
    if (out == nullptr) return 0;
    std::memset(out, 0, kSize);
    write_header(out, codeA, codeB, hasFeatures, 0);
    seal(out);
    return 0;
}

// Returns 1 on failure and 0 on success. The native template is t04::kSize bytes; its half-pixel
// coordinates are doubled when written.
int TransTemplet04TStandard(const uint8_t* native, uint8_t* out, int codeA, int codeB) {
    if (native == nullptr || out == nullptr) return 1;
    TzdStruct d;
    std::memset(&d, 0, sizeof d);
    BufferRef ref{const_cast<uint8_t*>(native), t04::kSize};
    if (!DecodeTemp_H4(&ref, &d)) return 1;
    std::memset(out, 0, kSize);
    write_header(out, codeA, codeB, 1, d.quality);
    write_body_04(out, d, 2);
    return 0;
}

// Any mode other than 1 yields the blank card from TransTemplet04TX2.
int TransTemplet04TX(const uint8_t* native, uint8_t* out, int codeA, int codeB, int mode) {
    if (mode == 1) return TransTemplet04TStandard(native, out, codeA, codeB);
    return TransTemplet04TX2(native, out, codeA, codeB, 1);
}

// singularPoints is laid out as a count byte, then three bytes for each point: x, y, and a byte
// whose low nibble holds L - 1 and high nibble H.
int TransTZTStandardTZ(const uint8_t* singularPoints, const uint8_t* string, int codeA, int codeB,
                       uint8_t* out) {
    if (string == nullptr || out == nullptr) return 0;
    std::memset(out, 0, kSize);
    write_header(out, codeA, codeB, 1, 100);
    TzdStruct d;
    std::memset(&d, 0, sizeof d);
    if (singularPoints != nullptr) {
        d.singularCount = static_cast<int16_t>(singularPoints[0] > 2 ? 2 : singularPoints[0]);
        for (int s = 0; s < d.singularCount; ++s) {
            const uint8_t* b = singularPoints + 1 + 3 * s;
            d.singular[s] = {b[0], b[1], static_cast<uint8_t>((b[2] & 0x0F) + 1),
                             static_cast<uint8_t>(b[2] >> 4)};
        }
    }
    // The string's minutiae are copied unchanged; at most 119 fit beside
    // the trailer and inside the 477 copied bytes.
    int n = string[1];
    // Capped at 119 so that item 119 is still free for the trailer.
    if (n > kMaxItems - 1) n = kMaxItems - 1;
    // Copies 477 bytes whatever n is; byte 571 then zeros bytes 31 + 4n through 510, which is 480
    // - 4n bytes, and so removes everything past the n kept items (n = 10 clears bytes 71..510).
    std::memcpy(out + kMinutiaOffset, string + 2, 477);
    std::memset(item_at(out, n), 0, kSize - 1 - (kMinutiaOffset + 4 * n));
    for (int s = 0; s < d.singularCount; ++s) put_singular(out, s, 2 * d.singular[s].x, 2 * d.singular[s].y);
    int items = n;
    if (d.singularCount > 0) {
        put_trailer(item_at(out, n), n > 0 ? item_at(out, n - 1) : nullptr, d);
        ++items;
    }
    // The length field leaves out the trailer item, unlike the default of write_body_04.
    set_count(out, items, n);
    seal(out);
    return 0;
}

// Writes at scale 1, so coordinates must already be in full pixels. Header bytes 0..18 must be
// written by the caller.
int CodeToStandard_PV(const TzdStruct* decoded, uint8_t* out) {
    if (decoded == nullptr || out == nullptr) return 0;
    write_body_04(out, *decoded, 1);
    return 0;
}

// Writes the Refit item layout, with type 1, no trailer and unscaled singular points. The count is
// capped by both 120 and TZD_CAPACITY, and the length counts every item.
int CodeToStandard_PV140511(const TzdStruct* decoded, uint8_t* out) {
    if (decoded == nullptr || out == nullptr) return 0;
    std::memset(out + 19, 0, kSize - 19);
    const TzdStruct& d = *decoded;
    int n = d.count < 0 ? 0 : (d.count > kMaxItems ? kMaxItems : d.count);
    if (n > TZD_CAPACITY) n = TZD_CAPACITY;
    for (int s = 0; s < d.singularCount && s < 2; ++s) put_singular(out, s, d.singular[s].x, d.singular[s].y);
    for (int i = 0; i < n; ++i) {
        const TzdMinutia& m = d.minutiae[i];
        put_item(item_at(out, i), Dialect::Refit, {m.x, m.y, 1, angles::idcard_flip(m.angle)});
    }
    set_count(out, n, n);
    seal(out);
    return 0;
}

int DecodeTzData_PV(const uint8_t* id, TzdStruct* out) { return decode_turned(id, out, Dialect::Based04); }

int DecodeTzData_PV140511(const uint8_t* id, TzdStruct* out) {
    return decode_turned(id, out, Dialect::Refit);
}

// typeMask 0 makes every type 1; typeMask 1 takes the type from b0 bit 0. valid also enforces the
// length limit.
int DecodeStandardTemplet(const uint8_t* id, TzdStruct* out, unsigned typeMask) {
    if (out == nullptr || typeMask >= 2 || !valid(id)) return -1;
    // Cards of the FC dialects are read as 04-based; the ISO-based and the
    // 140511 cards keep their own positions and directions.
    CardRead card;
    read_card(id, &card, CardDialect::Based04);
    const bool own = card.dialect == CardDialect::Based04;
    const bool trailer = own && has_singular(id);
    const int n = start_decode(id, out, trailer);
    const int q = card_minutia_quality(id[6]);
    for (int i = 0; i < n; ++i) {
        const uint8_t* b = item_at(id, i);
        const Item it = get_item(b, Dialect::Based04);
        TzdMinutia& m = out->minutiae[i];
        // A card in its own dialect keeps raw b0, type bit included. The other dialects give the
        // reader's x, which for 140511 cards keeps bit 8.
        m.x = static_cast<int16_t>(own ? b[0] : card.m[i].x);
        m.y = static_cast<int16_t>(it.y);
        m.type = static_cast<uint8_t>((b[0] & typeMask) + 1);
        m.quality = static_cast<uint8_t>(q);
        m.angle = static_cast<int16_t>(own ? angles::idcard_flip(it.stored_angle) : card.m[i].native);
    }
    out->count = static_cast<int16_t>(n);
    int k = 0;
    for (int s = 0; s < 2; ++s) {
        int x, y;
        if (!get_singular(id, s, &x, &y)) continue;
        out->singular[k].x = static_cast<uint16_t>(x);
        // Only y is halved: a slot at (120, 300) gives (120, 150).
        out->singular[k].y = static_cast<int16_t>(y / 2);
        out->singular[k].L = 1;
        ++k;
    }
    out->singularCount = static_cast<int16_t>(k);
    if (trailer) get_trailer(item_at(id, n), out);
    return 0;
}

}  // extern "C"
