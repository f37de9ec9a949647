// Native template (Template04) internals: the two minutia packings, the
// byte-sum, and the common plain writer used by every converter to it.
#ifndef FPALGO_FORMATS_TEMPLATE04_H
#define FPALGO_FORMATS_TEMPLATE04_H

#include <cstdint>

#include "fpalgo_engine.h"

namespace t04 {

constexpr int kSize = FP_TEMPLATE_SIZE;
constexpr int kMinutiaOffset = 56;
constexpr int kMaxRead = TZD_CAPACITY;  // readers accept up to 119 minutiae
constexpr int kMaxWritten = 38;         // writers from ISO store at most 38

// Fields of one packed minutia.  Every field is masked to its width.
struct Packed {
    int x, y;     // half pixels
    int type;     // 1 ending, 2 bifurcation
    int quality;  // minutia quality 0..15 (stored halved)
    int extra;    // extra bits as kept by the decoder (bits 3..1)
    int angle;    // 0..359
};

uint32_t pack_plain(const Packed& m);
Packed unpack_plain(uint32_t word);
uint32_t pack_adjust(const Packed& m);
Packed unpack_adjust(uint32_t word);

// Minutia quality from a template quality: floor(Q*15/100), 15 above 100.
int minutia_quality(int template_quality);

// Low 8 bits of the sum of all bytes of a size-byte template, byte 3 as 0.
uint8_t byte_sum(const uint8_t* t, int size);
void seal(uint8_t* t);  // stores byte_sum over 1024 bytes in byte 3

// Writes a whole plain-packed Template04 from a decoded form: type byte 4,
// count, quality min(q, 100), singular points, bytes 54..55 = 00 68, the
// minutiae (their quality field halved), and the byte-sum.
void write_plain(const TzdStruct& d, uint8_t* out);

// Shift that brings coordinates into a frame: the minima, or (when a spread
// reaches the frame) the means minus half the frame, clamped at 0.
struct Shift {
    int dx, dy;
};
Shift recentre_shift(const int* xs, const int* ys, int n, int width, int height);

}  // namespace t04

#endif  // FPALGO_FORMATS_TEMPLATE04_H
