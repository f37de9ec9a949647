// Standard-alphabet base64 with '=' padding. The encoder works from the end
// backwards, so it can encode in place.
#include <cstdint>

#include "fpalgo.h"

extern "C" {

// Each index is a 6-bit value; the 65th byte is the string terminator.
const char encodingTable[65] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

unsigned Base64Encode(const uint8_t* data, unsigned len, char* out, unsigned outCapacity) {
    if (!data || !out) return 0;
    // 64-bit arithmetic: no length can wrap the size below the capacity.
    const uint64_t needed64 = (uint64_t{len} + 2) / 3 * 4;
    // Each started group of 3 input bytes takes 4 characters, so len 5 gives (5 + 2) / 3 * 4 = 8.
    if (needed64 > outCapacity) return 0;
    const unsigned needed = static_cast<unsigned>(needed64);
    const char* A = encodingTable;
    const unsigned full = len / 3;
    const unsigned r = len % 3;
    // The partial tail group is written first because it fills the last 4 output characters and
    // reads the last input bytes.
    if (r == 1) {
        const uint8_t b = data[len - 1];
        out[needed - 4] = A[b >> 2];
        out[needed - 3] = A[(b << 4) & 63];
        out[needed - 2] = '=';
        out[needed - 1] = '=';
    } else if (r == 2) {
        const uint8_t b0 = data[len - 2], b1 = data[len - 1];
        out[needed - 4] = A[b0 >> 2];
        out[needed - 3] = A[((b0 << 4) | (b1 >> 4)) & 63];
        out[needed - 2] = A[(b1 << 2) & 63];
        out[needed - 1] = '=';
    }
    // Descending k keeps in-place encoding sound: group k writes from 4k on, which is at or past
    // every byte the lower groups still read.
    for (unsigned k = full; k-- > 0;) {
        const uint8_t* in = data + 3 * static_cast<uint64_t>(k);
        const uint32_t v = (uint32_t{in[0]} << 16) | (uint32_t{in[1]} << 8) | in[2];
        char* o = out + 4 * static_cast<uint64_t>(k);
        o[0] = A[v >> 18];
        o[1] = A[(v >> 12) & 63];
        o[2] = A[(v >> 6) & 63];
        o[3] = A[v & 63];
    }
    return needed;
}

unsigned Base64Decode(const char* text, unsigned len, uint8_t* out) {
    // Only whole groups of 4 characters decode; any other length returns 0, as does any bad
    // character later.
    if (!text || !out || len == 0 || len % 4 != 0) return 0;
    uint8_t rev[256];
    // 255 marks bytes outside the alphabet, '=' included, so value() rejects them.
    for (int i = 0; i < 256; ++i) rev[i] = 255;
    for (int i = 0; i < 64; ++i) rev[static_cast<uint8_t>(encodingTable[i])] = static_cast<uint8_t>(i);

    // Two pads when the second-to-last character is '=', one when only the last is.
    const unsigned pads = text[len - 2] == '=' ? 2 : (text[len - 1] == '=' ? 1 : 0);
    const unsigned groups = len / 4;
    const unsigned plain = pads ? groups - 1 : groups;
    const auto value = [&](unsigned at, int chars, uint32_t& v) {
        v = 0;
        for (int i = 0; i < chars; ++i) {
            const uint8_t c = rev[static_cast<uint8_t>(text[at + i])];
            if (c == 255) return false;
            v = (v << 6) | c;
        }
        return true;
    };
    uint32_t v;
    for (unsigned g = 0; g < plain; ++g) {
        if (!value(4 * g, 4, v)) return 0;
        uint8_t* o = out + 3 * static_cast<uint64_t>(g);
        o[0] = static_cast<uint8_t>(v >> 16);
        o[1] = static_cast<uint8_t>(v >> 8);
        o[2] = static_cast<uint8_t>(v);
    }
    uint8_t* o = out + 3 * static_cast<uint64_t>(plain);
    if (pads == 1) {
        if (!value(len - 4, 3, v)) return 0;
        // Three characters give 18 bits; shifting by 6 places them as the top two of three bytes.
        v <<= 6;
        o[0] = static_cast<uint8_t>(v >> 16);
        o[1] = static_cast<uint8_t>(v >> 8);
    } else if (pads == 2) {
        if (!value(len - 4, 2, v)) return 0;
        // Two characters give 12 bits; the top 8 form the only byte.
        o[0] = static_cast<uint8_t>(v >> 4);
    }
    // With len 8 and one pad, this gives 2 * 3 - 1 = 5 bytes.
    return groups * 3 - pads;
}

}  // extern "C"
