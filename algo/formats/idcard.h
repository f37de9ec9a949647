// ID-card template (512 bytes) internals: header, checks, singular-point
// slots, the trailer and the four minutia dialects.
#ifndef FPALGO_FORMATS_IDCARD_H
#define FPALGO_FORMATS_IDCARD_H

#include <cstdint>

#include "fpalgo_engine.h"

namespace idcard {

constexpr int kSize = FP_IDCARD_SIZE;
constexpr int kMinutiaOffset = 31;
constexpr int kMaxItems = 120;  // 31 + 4 * 120 = 511, the CRC byte
constexpr int kOwnCodeA = 18;   // producer codes of the library's own templates
constexpr int kOwnCodeB = 99;

// Minutia dialects.  b0..b3 are the four bytes of a minutia.
enum class Dialect {
    Based04,  // b0 = x with bit 0 = type - 1; b3 = FC | a8 << 1 | y8
    D140511,  // b0 = x bits 7..0; b3 = F8 | x8 << 2 | a8 << 1 | y8
    Refit,    // b0 = x bits 7..0; b3 = FC | a8 << 1 | y8
};

// A minutia as stored: coordinates, type (1 or 2; always 1 where the dialect
// has none) and the stored 9-bit angle (360 - native) mod 360.
struct Item {
    int x, y, type, stored_angle;
};

void put_item(uint8_t* m, Dialect d, const Item& it);
Item get_item(const uint8_t* m, Dialect d);

// The dialect a whole card was written in.  The producer bytes cannot tell
// (the ISO converter and the older extraction both write 18 and 99); the
// minutiae can: every item of the kit's own dialects has the fixed bits F8
// in b3, where the ISO-based dialect keeps quality / 8 and the type code,
// which sets them all only for a bifurcation of quality 120 or more.  Among
// the kit's dialects the 140511 one leaves b3 bit 2 (x bit 8) clear on some
// minutia; the 04-based writers double half-pixel coordinates, so every y
// they write is even, while a re-fit keeps the pixels it was given.
enum class CardDialect { IsoBased, Based04, D140511, Refit };
// Reads the items 0..byte 19 - 1; the count must be 1..120.
CardDialect dialect_of(const uint8_t* id);

// One minutia of a card as its dialect means it.
struct CardMinutia {
    int x, y;      // pixels of the card's frame (even on 04-based cards)
    int isoType;   // ISO type code: 0 other (the dialect keeps none), 1 ending, 2 bifurcation
    int isoAngle;  // the ISO angle byte it stands for
    int native;    // the same direction in native-template degrees 0..359
    int string;    // and in the minutia string's degrees (those the 140511 writer turns), 0..359
    int quality;   // ISO minutia quality
};

// A whole card read in the dialect it was written in.  Each dialect stores
// its angle differently: the ISO-based one A = round(B * 359 / 255) of the
// ISO byte B; the 04-based writers (360 - v) mod 360 of a native-template
// angle v; the 140511 writer (360 - a) mod 360 of a minutia-string angle a,
// whose degrees turn the other way (the ISO byte is floor(a * 255 / 359));
// a re-fit keeps the angles of the card it re-fits.  Every reader of cards
// goes through this one, so a direction means the same whoever wrote it.
// The kit's own dialects keep no minutia quality: the card's quality serves
// for every minutia; the 140511 cards carry the extraction's quality mark,
// which is taken off.  The trailer of a 04-based card is not a minutia.
struct CardRead {
    CardDialect dialect;
    int count;    // minutiae read, 0..120
    int quality;  // finger quality (at most 100 on the kit's dialects)
    CardMinutia m[kMaxItems];
};
// False (nothing read) when byte 0 is not 'C' or the item count is not
// 1..120.  Checks neither the CRC nor byte 4.
bool read_card(const uint8_t* id, CardRead* out);
// The same, with the 04-based and re-fit dialects, which share the fixed
// bits FC, told apart as `fc` says instead of by the parity of y: a reader
// whose own dialect is one of them reads every such card in it (a 04-based
// writer at full resolution may leave an odd y).
bool read_card(const uint8_t* id, CardRead* out, CardDialect fc);

inline uint8_t* item_at(uint8_t* id, int i) { return id + kMinutiaOffset + 4 * i; }
inline const uint8_t* item_at(const uint8_t* id, int i) { return id + kMinutiaOffset + 4 * i; }

// The checks every validating reader makes: CRC-8, 'C', byte 4 = 1, item
// count 1..120 (a count the 512 bytes cannot hold is refused) and, unless
// check_length is false, a length field below 490.  The in-place re-fitters
// leave the length field alone and do not check it.
bool valid(const uint8_t* id, bool check_length = true);
bool crc_ok(const uint8_t* id);
void seal(uint8_t* id);  // CRC-8 of bytes 0..510 into byte 511

// Bytes 0..18: 'C', 01, codeA, 0E, hasFeatures, codeB, quality, 12 x FF.
void write_header(uint8_t* id, int codeA, int codeB, int hasFeatures, int quality);
// Item count in byte 19 and the length 4 * lengthItems + 9 in bytes 20..21.
void set_count(uint8_t* id, int items, int length_items);

// Singular-point slot i (0..2) at 22 + 3i: x, y bits 7..0, FE | y bit 8.
void put_singular(uint8_t* id, int slot, int x, int y);
// False when the slot is absent (x or y is 0).
bool get_singular(const uint8_t* id, int slot, int* x, int* y);
bool has_singular(const uint8_t* id);

// Trailer item after the minutiae of the 04-based dialect: the attribute
// nibbles of up to two singular points; `last` is the last minutia (or null).
void put_trailer(uint8_t* m, const uint8_t* last, const TzdStruct& d);
// Reads the attribute nibbles back into singular points 0 and 1 of d.
void get_trailer(const uint8_t* m, TzdStruct* d);

// Writes bytes 19..510 of the 04-based dialect from d: count (with the
// trailer when singular points exist), length, slots, minutiae, trailer,
// and the CRC.  Coordinates (minutiae and singular points) are multiplied
// by `scale` (2 for half-pixel native input, 1 for full pixels).
void write_body_04(uint8_t* id, const TzdStruct& d, int scale, bool length_with_trailer = true);

// Shift of one axis that brings coordinates into a field of `field` values
// when some of them do not fit: the mean minus half the field, at least 0;
// 0 when every coordinate fits.
int centre_shift(const int* v, int n, int field);

}  // namespace idcard

#endif  // FPALGO_FORMATS_IDCARD_H
