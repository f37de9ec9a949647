/*
 * Builds ISO/IEC 19794-2 minutiae records, in the 2005 and 2011 layouts, inside zeroed 1024-byte
 * buffers, and generates the random minutiae that fill them. Header fields are written at fixed
 * offsets through the big-endian helpers, and minutiae through putMinutia. In the 2011 layout the
 * finger header follows a variable run of quality and certification blocks, so its length fields
 * can only be set once that offset is known. With a marker, the builders add two fixed bytes and
 * the spectrum_byte pattern from byte 301 to the end.
 */
#include "testkit_iso.h"

#include <cstring>

#include "testkit.h"

namespace testkit {

namespace {

void be16(std::vector<uint8_t>& b, std::size_t at, int v) {
    b[at] = static_cast<uint8_t>(v >> 8);
    b[at + 1] = static_cast<uint8_t>(v);
}
void be32(std::vector<uint8_t>& b, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// Writes one minutia's first fieldLength bytes; false when it would not fit.
bool putMinutia(std::vector<uint8_t>& b, std::size_t at, const IsoMinutia& m, int fieldLength) {
    if (at + fieldLength > b.size()) return false;
    // Byte 0 packs the 2-bit type above the top 6 bits of x, and byte 2 holds the top 6 bits of y.
    b[at] = static_cast<uint8_t>((m.type << 6) | ((m.x >> 8) & 0x3F));
    b[at + 1] = static_cast<uint8_t>(m.x);
    b[at + 2] = static_cast<uint8_t>((m.y >> 8) & 0x3F);
    b[at + 3] = static_cast<uint8_t>(m.y);
    b[at + 4] = static_cast<uint8_t>(m.angle);
    if (fieldLength > 5) b[at + 5] = static_cast<uint8_t>(m.quality);
    return true;
}

void putSpectrum(std::vector<uint8_t>& b) {
    for (std::size_t i = 301; i < b.size(); ++i) b[i] = spectrum_byte(i);
}

}  // namespace

// Keeps the low 8 bits of offset * 7 + 3, so offset 301 gives 2110 mod 256 = 62.
uint8_t spectrum_byte(std::size_t offset) { return static_cast<uint8_t>(offset * 7 + 3); }

std::vector<IsoMinutia> synthetic_minutiae(int n, uint32_t seed, int width, int height) {
    const std::vector<uint8_t> r = random_bytes(static_cast<std::size_t>(n) * 8, seed);
    std::vector<IsoMinutia> out;
    for (int i = 0; i < n; ++i) {
        const uint8_t* p = &r[static_cast<std::size_t>(i) * 8];
        IsoMinutia m;
        // x is 10 plus a big-endian 16-bit value modulo width - 20, so it lies in 10..width - 11
        // and width must exceed 20; y is built the same way from height.
        m.x = 10 + ((p[0] << 8 | p[1]) % (width - 20));
        m.y = 10 + ((p[2] << 8 | p[3]) % (height - 20));
        m.type = 1 + (p[4] & 1);
        m.angle = p[5];
        m.quality = 40 + p[6] % 60;
        out.push_back(m);
    }
    return out;
}

std::vector<uint8_t> iso2005_record(const Iso2005Spec& s) {
    std::vector<uint8_t> b(1024, 0);
    const int n = static_cast<int>(s.minutiae.size());
    std::memcpy(b.data(), "FMR\0 20\0", 8);
    // Counts the header, six bytes per minutia and two more, so 20 minutiae give 150.
    be32(b, 8, static_cast<uint32_t>(30 + 6 * n));
    if (s.marker) {
        b[12] = 0x12;
        b[13] = 0x34;
        putSpectrum(b);
    }
    be16(b, 14, s.width);
    be16(b, 16, s.height);
    be16(b, 18, s.resX);
    be16(b, 20, s.resY);
    b[22] = 1;
    b[24] = static_cast<uint8_t>(s.fingerPosition);
    b[25] = static_cast<uint8_t>(s.impression);
    b[26] = static_cast<uint8_t>(s.quality);
    b[27] = static_cast<uint8_t>(n);
    for (int i = 0; i < n; ++i) putMinutia(b, 28 + 6 * static_cast<std::size_t>(i), s.minutiae[i], 6);
    return b;
}

std::vector<uint8_t> iso2011_record(const Iso2011Spec& s) {
    std::vector<uint8_t> b(1024, 0);
    const int n = static_cast<int>(s.minutiae.size());
    std::memcpy(b.data(), "FMR\0" "030\0", 8);
    be16(b, 12, 1);
    b[14] = s.certification ? 1 : 0;
    std::memset(&b[19], 0xFF, 9);
    if (s.marker) {
        b[29] = 0x12;
        b[30] = 0x34;
        putSpectrum(b);
    }
    b[33] = static_cast<uint8_t>(s.qualityBlocks);
    std::size_t f = 34;
    // Only the first byte of each 5-byte block is set: the quality for the first block, then 1 for
    // the rest. A block that would pass the buffer end is skipped.
    for (int q = 0; q < s.qualityBlocks && f + 5 <= b.size(); ++q, f += 5) b[f] = static_cast<uint8_t>(q == 0 ? s.quality : 1);
    if (s.certification) {
        if (f < b.size()) b[f] = static_cast<uint8_t>(s.certBlocks);
        // With certification on, f skips the count byte and 3 bytes per block, so the finger
        // header moves by at least one byte.
        f += 1 + 3 * static_cast<std::size_t>(s.certBlocks);
    }
    if (f + 13 <= b.size()) {
        b[f] = static_cast<uint8_t>(s.fingerPosition);
        be16(b, f + 2, s.resX);
        be16(b, f + 4, s.resY);
        be16(b, f + 7, s.width);
        be16(b, f + 9, s.height);
        b[f + 11] = static_cast<uint8_t>((s.fieldLength << 4) | 1);
        b[f + 12] = static_cast<uint8_t>(s.count >= 0 ? s.count : n);
        for (int i = 0; i < n; ++i)
            if (!putMinutia(b, f + 13 + static_cast<std::size_t>(s.fieldLength) * i, s.minutiae[i], s.fieldLength)) break;
        // With the defaults f is 39, so 10 six-byte minutiae give end = 39 + 13 + 60 + 2 = 114:
        // byte 8 gets 114 and byte 15 gets 99.
        const std::size_t end = f + 13 + static_cast<std::size_t>(s.fieldLength) * n + 2;
        be32(b, 8, static_cast<uint32_t>(end));
        be32(b, 15, static_cast<uint32_t>(end - 15));
    }
    return b;
}

}  // namespace testkit
