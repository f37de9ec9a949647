// Standard base64 (RFC 4648 alphabet, '=' padding) for the embedded weights.
#include <cstdint>

#include "fplive_engine.h"

extern "C" {

// The 64-character alphabet plus its NUL; the character at index i stands for the 6-bit value i.
const char g_b64EncTable[65] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Inverse of the alphabet; 255 for every other byte, '=' included.
const unsigned char g_b64DecTable[256] = {
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,  62, 255, 255, 255,  63,
     52,  53,  54,  55,  56,  57,  58,  59,  60,  61, 255, 255, 255, 255, 255, 255,
    255,   0,   1,   2,   3,   4,   5,   6,   7,   8,   9,  10,  11,  12,  13,  14,
     15,  16,  17,  18,  19,  20,  21,  22,  23,  24,  25, 255, 255, 255, 255, 255,
    255,  26,  27,  28,  29,  30,  31,  32,  33,  34,  35,  36,  37,  38,  39,  40,
     41,  42,  43,  44,  45,  46,  47,  48,  49,  50,  51, 255, 255, 255, 255, 255,
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
};

// Decodes whole 4-character groups and returns the decoded byte count, or 0 for a bad argument or
// any character outside the alphabet; bytes decoded before a failing group are already in out when
// 0 comes back.
int B64Decode(const char* text, int length, unsigned char* out) {
    if (!text || !out || length <= 0 || length % 4 != 0) return 0;
    // Only the last two characters are checked for '='; "TWE=" gives padding 1, so result = 4 / 4
    // * 3 - 1 = 2.
    const int padding = text[length - 2] == '=' ? 2 : text[length - 1] == '=' ? 1 : 0;
    const int result = length / 4 * 3 - padding;
    const int groups = length / 4;
    unsigned char* o = out;
    for (int g = 0; g < groups; ++g) {
        const unsigned char* s = reinterpret_cast<const unsigned char*>(text) + 4 * g;
        // The final group carries 4 - padding characters of data; the
        // padding positions are not looked up.
        const int used = g == groups - 1 ? 4 - padding : 4;
        unsigned v[4] = {0, 0, 0, 0};
        for (int k = 0; k < used; ++k) {
            // Indexing through unsigned char keeps bytes above 127 in range; those bytes, like an
            // '=' anywhere before the end, map to 255 and end the decode.
            v[k] = g_b64DecTable[s[k]];
            if (v[k] == 255) return 0;
        }
        *o++ = static_cast<unsigned char>((v[0] << 2) | (v[1] >> 4));
        // With padding 1 (used 3) the third byte is skipped, and with padding 2 (used 2) only the
        // first byte is written, so the bytes written match result.
        if (used > 2) *o++ = static_cast<unsigned char>((v[1] << 4) | (v[2] >> 2));
        if (used > 3) *o++ = static_cast<unsigned char>((v[2] << 6) | v[3]);
    }
    return result;
}

// Writes no NUL, so a capacity equal to the encoded length is enough; the return value is that
// length.
int B64Encode(unsigned char* data, int length, char* out, int capacity) {
    if (!data || !out || length <= 0) return 0;
    // Computed in 64 bits so the rounding up cannot overflow for a large length; 5 bytes give (5 +
    // 2) / 3 * 4 = 8 characters.
    const int64_t needed = (int64_t(length) + 2) / 3 * 4;
    if (needed > capacity) return 0;
    char* o = out;
    int i = 0;
    for (; i + 3 <= length; i += 3) {
        // Three bytes form a 24-bit value, and each of its four 6-bit slices indexes the alphabet.
        const unsigned v = unsigned(data[i]) << 16 | unsigned(data[i + 1]) << 8 | data[i + 2];
        *o++ = g_b64EncTable[v >> 18];
        *o++ = g_b64EncTable[(v >> 12) & 63];
        *o++ = g_b64EncTable[(v >> 6) & 63];
        *o++ = g_b64EncTable[v & 63];
    }
    // One or two bytes remain; their missing bits are zero, and each absent byte becomes an '=',
    // so 4 bytes end in "xx==" and 5 bytes end in "xxx=".
    if (i < length) {
        const bool two = i + 1 < length;
        const unsigned v = unsigned(data[i]) << 16 | (two ? unsigned(data[i + 1]) << 8 : 0u);
        *o++ = g_b64EncTable[v >> 18];
        *o++ = g_b64EncTable[(v >> 12) & 63];
        *o++ = two ? g_b64EncTable[(v >> 6) & 63] : '=';
        *o++ = '=';
    }
    return static_cast<int>(needed);
}

}  // extern "C"
