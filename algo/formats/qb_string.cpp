// The QB minutia string: 4 bytes per minutia after a zero byte and a count,
// in three dialects (Minex, 140511, classic). The extractor writes the Minex
// dialect; the readers fill a TzdStruct.
#include <cstring>

#include "fpalgo_engine.h"

namespace {

// Bytes cleared before a Minex string is written; the other two dialects clear 488.
constexpr int kMinexClearBytes = QB_STRING_BYTES;
constexpr int kShortClearBytes = 488;

// Whole-degree string angle 1..360 from the extractor's 256-step direction.
int qbAngle(uint8_t dir256) { return 360 - ((dir256 * 360 + 128) >> 8); }

// Ending unless the list says bifurcation (types above 2 count as one).
bool isBifurcation(uint8_t type) { return type >= 2; }

// Minutiae a writer takes from a list: never beyond the 38 it hands on.
int writeCount(const TzdList9F00* list) {
    // Only the low byte of count is used before the cap, so a count of 260 reads as 4.
    const int n = list->count & 0xFF;
    return n < QB_MAX_MINUTIAE ? n : QB_MAX_MINUTIAE;
}

using PackFn = void (*)(const TzdPoint9F00&, int angle, uint8_t* out);

// Layout shared by all three dialects: out[0] stays zero, out[1] holds the count, and minutia i
// fills bytes 2+4i to 5+4i.
void writeString(const TzdList9F00* list, uint8_t* out, int clearBytes, PackFn pack) {
    std::memset(out, 0, static_cast<size_t>(clearBytes));
    const int n = writeCount(list);
    out[1] = static_cast<uint8_t>(n);
    for (int i = 0; i < n; ++i) pack(list->points[i], qbAngle(list->points[i].dir256), out + 2 + 4 * i);
}

// Minex byte 3: 0xC0 for a bifurcation or 0x80 for an ending, then y bits 9..8 at bits 5..4, x
// bits 9..8 at 3..2, angle bit 8 at 1, and y bit 8 again at 0. The Minex reader takes y from bits
// 5..4.
void packMinex(const TzdPoint9F00& p, int a, uint8_t* m) {
    const unsigned x = static_cast<uint16_t>(p.x), y = static_cast<uint16_t>(p.y);
    m[0] = static_cast<uint8_t>(x);
    m[1] = static_cast<uint8_t>(y);
    m[2] = static_cast<uint8_t>(a);
    m[3] = static_cast<uint8_t>((isBifurcation(p.type) ? 0xC0 : 0x80) | ((y >> 8) & 3) << 4 | ((x >> 8) & 3) << 2 |
                                ((a >> 8) & 1) << 1 | ((y >> 8) & 1));
}

// 140511 gives x, y and angle one high bit each, so coordinates reach 511. A bifurcation sets bit
// 3, and the high nibble is always 0xF.
void pack140511(const TzdPoint9F00& p, int a, uint8_t* m) {
    const unsigned x = static_cast<uint16_t>(p.x), y = static_cast<uint16_t>(p.y);
    m[0] = static_cast<uint8_t>(x);
    m[1] = static_cast<uint8_t>(y);
    m[2] = static_cast<uint8_t>(a);
    m[3] = static_cast<uint8_t>(0xF0 | (isBifurcation(p.type) ? 8 : 0) | ((x >> 8) & 1) << 2 | ((a >> 8) & 1) << 1 |
                                ((y >> 8) & 1));
}

// Classic keeps only the low byte of x and gives its lowest bit to the type; y and angle keep one
// high bit each.
void packClassic(const TzdPoint9F00& p, int a, uint8_t* m) {
    const unsigned x = static_cast<uint16_t>(p.x), y = static_cast<uint16_t>(p.y);
    // The type takes the lowest bit of x.
    m[0] = static_cast<uint8_t>((x & 0xFE) | (isBifurcation(p.type) ? 1 : 0));
    m[1] = static_cast<uint8_t>(y);
    m[2] = static_cast<uint8_t>(a);
    m[3] = static_cast<uint8_t>(0xFC | ((a >> 8) & 1) << 1 | ((y >> 8) & 1));
}

// Minutiae a reader decodes: the count byte, capped by the destination.
int readCount(const uint8_t* string, int cap) {
    // The count byte is capped by cap, so minutiae past the cap are never read.
    const int n = string[1];
    return n < cap ? n : cap;
}

}  // namespace

extern "C" {

int Trans9F00TStand180625_Minex(const TzdList9F00* list, uint8_t* out) {
    if (!list || !out) return -1;
    writeString(list, out, kMinexClearBytes, packMinex);
    return 0;
}

int Trans9F00TStand140511(const TzdList9F00* list, uint8_t* out) {
    if (!list || !out) return -1;
    writeString(list, out, kShortClearBytes, pack140511);
    return 0;
}

int Trans9F00TStand(const TzdList9F00* list, uint8_t* out) {
    if (!list || !out) return -1;
    writeString(list, out, kShortClearBytes, packClassic);
    return 0;
}

// Reads the Minex dialect: 10-bit x and y, a 9-bit angle, and type 2 for a bifurcation or 1
// otherwise. The cap here is TZD_CAPACITY, not the 38 the writers use.
int TransQBTtzdStruct180627_Minex(TzdStruct* out, const uint8_t* string) {
    if (!out || !string) return -1;
    const int n = readCount(string, TZD_CAPACITY);
    out->count = static_cast<int16_t>(n);
    for (int i = 0; i < n; ++i) {
        const uint8_t* m = string + 2 + 4 * i;
        TzdMinutia& t = out->minutiae[i];
        // Example: byte 3 = 0x84 and byte 0 = 44 give (0x84 >> 2) & 3 = 1, so x = 300, and the
        // type is an ending.
        t.x = static_cast<int16_t>(((m[3] >> 2) & 3) * 256 + m[0]);
        t.y = static_cast<int16_t>(((m[3] >> 4) & 3) * 256 + m[1]);
        t.angle = static_cast<int16_t>(((m[3] >> 1) & 1) * 256 + m[2]);
        t.type = (m[3] & 0x40) ? 2 : 1;
    }
    return 0;
}

// Reads the 140511 dialect with 9-bit coordinates, capped at QB_MAX_MINUTIAE. Only the count and
// minutiae are set; out's other fields keep what they held.
int TransQBTtzdStruct140511(TzdStruct* out, const uint8_t* string) {
    if (!out || !string) return -1;
    const int n = readCount(string, QB_MAX_MINUTIAE);
    out->count = static_cast<int16_t>(n);
    for (int i = 0; i < n; ++i) {
        const uint8_t* m = string + 2 + 4 * i;
        TzdMinutia& t = out->minutiae[i];
        t.x = static_cast<int16_t>(((m[3] >> 2) & 1) * 256 + m[0]);
        t.y = static_cast<int16_t>((m[3] & 1) * 256 + m[1]);
        t.angle = static_cast<int16_t>(((m[3] >> 1) & 1) * 256 + m[2]);
        t.type = (m[3] & 0x08) ? 2 : 1;
    }
    return 0;
}

// Reads the classic dialect. Returns 1 for null or an empty string, the value MergeTZTStandardTZ
// checks for, and 0 otherwise.
int TransQBTtzdStruct(TzdStruct* out, const uint8_t* string) {
    if (!out || !string) return 1;
    const int n = readCount(string, TZD_CAPACITY);
    if (n == 0) return 1;
    out->count = static_cast<int16_t>(n);
    for (int i = 0; i < n; ++i) {
        const uint8_t* m = string + 2 + 4 * i;
        TzdMinutia& t = out->minutiae[i];
        // Coordinates come back halved: an x byte of 200 gives x 100, with type taken from its
        // lowest bit, and a 9-bit y of 300 gives 150.
        t.x = static_cast<int16_t>(m[0] >> 1);
        t.type = static_cast<uint8_t>((m[0] & 1) + 1);
        t.y = static_cast<int16_t>(((m[3] & 1) * 256 + m[1]) >> 1);
        // Back to the native 0..359 convention.
        const int a = ((m[3] >> 1) & 1) * 256 + m[2];
        // A string angle of 270 gives 90 and 360 gives 0. The double modulo keeps every 9-bit
        // input in 0..359; 511, for example, gives 209.
        t.angle = static_cast<int16_t>(((360 - a) % 360 + 360) % 360);
    }
    return 0;
}

// Copies the quality, the singular count and up to two singular points from the decoded native
// template, leaving the string's minutiae untouched. MergeTZTStandardTZ calls this before writing
// the card.
int MergePVandQBTZ(const TzdStruct* native, TzdStruct* decodedString) {
    if (!native || !decodedString) return -1;
    decodedString->quality = native->quality;
    decodedString->singularCount = native->singularCount;
    for (int i = 0; i < 2 && i < native->singularCount; ++i) decodedString->singular[i] = native->singular[i];
    return 0;
}

}  // extern "C"
