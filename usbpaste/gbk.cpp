/*
 * Turns scanner text into UTF-8. IsTextUTF8 checks only the lead and continuation byte structure.
 * GBK_to_utf8 walks mixed ASCII and two-byte GBK, maps each pair through GBKtoUnicode's table and
 * encodes the result with unicode_to_utf8; code_convert and g2u do a conversion through the
 * system's iconv instead. m_buf_utf8 is the shared output buffer that print fills.
 */
#include "gbk.h"

#include <cstdio>
#include <cstring>
#include <iconv.h>

char m_buf_utf8[UTF8_BUF_SIZE];

// "E4 B8 AD" sets expected to 2 at E4 and gives 1 once both continuations arrive; a truncated "E4
// B8" ends with expected 1 and gives 0.
int IsTextUTF8(const char* text, long length) {
    int expected = 0;  // continuation bytes still expected
    for (long i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (expected > 0) {
            if ((c & 0xC0) != 0x80) return 0;
            --expected;
            continue;
        }
        if (c < 0x80) continue;
        if (c < 0xC0) return 0;  // stray continuation byte
        if (c < 0xE0)
            expected = 1;
        else if (c < 0xF0)
            expected = 2;
        else if (c < 0xF8)
            expected = 3;
        else if (c == 0xFC || c == 0xFD)
            expected = 5;
        else
            expected = 4;  // 0xF8..0xFB, 0xFE, 0xFF
    }
    return expected == 0 ? 1 : 0;
}

unsigned short GBKtoUnicode(unsigned code) {
    unsigned lead = code >> 8, trail = code & 0xFF;
    // 0x3F is '?'; a lead outside 0x81..0xFE or a trail outside 0x40..0xFE never reaches the
    // table.
    if (lead < GBK_LEAD_FIRST || lead > 0xFE || trail < GBK_TRAIL_FIRST || trail > 0xFE) return 0x3F;
    // For 0xB0A1 the cell is (0xB0 - 0x81) * 191 + (0xA1 - 0x40) = 47 * 191 + 97 = 9074.
    return GBK2UnicodeMap[(lead - GBK_LEAD_FIRST) * GBK_TRAILS + (trail - GBK_TRAIL_FIRST)];
}

int unicode_to_utf8(unsigned code_point, char* out) {
    if (code_point > 0x7FFFFFFFu) return 0;
    unsigned char* o = reinterpret_cast<unsigned char*>(out);
    if (code_point < 0x80) {
        o[0] = static_cast<unsigned char>(code_point);
        return 1;
    }
    int len;
    unsigned char lead;
    if (code_point < 0x800) {
        len = 2;
        lead = 0xC0;
    } else if (code_point < 0x10000) {
        len = 3;
        lead = 0xE0;
    } else if (code_point < 0x200000) {
        len = 4;
        lead = 0xF0;
    } else if (code_point < 0x4000000) {
        len = 5;
        lead = 0xF8;
    } else {
        len = 6;
        lead = 0xFC;
    }
    // Fills continuation bytes from the end, six bits each: for 0x4E2D (len 3) the loop writes AD,
    // then B8, which leaves 0x4 for the lead byte E0 | 4 = E4.
    for (int k = len - 1; k > 0; --k) {
        o[k] = static_cast<unsigned char>(0x80 | (code_point & 0x3F));
        code_point >>= 6;
    }
    o[0] = static_cast<unsigned char>(lead | code_point);
    return len;
}

int GBK_to_utf8(char* text, int length, char* out, int capacity) {
    const unsigned char* in = reinterpret_cast<const unsigned char*>(text);
    int used = 0;
    for (int i = 0; i < length;) {
        char form[6];
        int n;
        if (in[i] < 0x80) {
            form[0] = static_cast<char>(in[i]);
            n = 1;
            i += 1;
        } else {
            // A lead byte at the very end has no trail: it becomes '?'.
            unsigned trail = i + 1 < length ? in[i + 1] : 0;
            n = unicode_to_utf8(GBKtoUnicode(in[i] * 256u + trail), form);
            i += 2;
        }
        // With capacity 1024 at most 1023 bytes are written; a 3-byte character at used 1021 would
        // reach 1024 and ends the loop. No NUL is written here, so print zeroes m_buf_utf8 first.
        if (used + n > capacity - 1) break;  // keep a NUL and whole characters
        std::memcpy(out + used, form, static_cast<size_t>(n));
        used += n;
    }
    return 0;
}

int GBK_judgement(const char* text, unsigned length) {
    if (length == 0) return 0;
    const unsigned char* in = reinterpret_cast<const unsigned char*>(text);
    for (unsigned i = 0; i < length;) {
        if (in[i] < 0x80) {
            ++i;
            continue;
        }
        // Rejects a lead that is the last byte, a lead of 0x80 or 0xFF, and a trail below 0x40 or
        // equal to 0xFF; empty input also gives 0.
        if (i + 1 >= length || in[i] == 0x80 || in[i] == 0xFF || in[i + 1] < 0x40 || in[i + 1] == 0xFF)
            return 0;
        i += 2;
    }
    return 1;
}

int code_convert(const char* from_charset, const char* to_charset, char* inbuf, size_t inlen,
                 char* outbuf, size_t outlen) {
    iconv_t cd = iconv_open(to_charset, from_charset);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        std::puts("iconv error!");
        return -1;
    }
    std::memset(outbuf, 0, outlen);
    char* in = inbuf;
    char* out = outbuf;
    size_t inleft = inlen, outleft = outlen;
    if (iconv(cd, &in, &inleft, &out, &outleft) == static_cast<size_t>(-1)) {
        std::puts("iconv error!");
        iconv_close(cd);
        return -1;
    }
    iconv_close(cd);
    return 0;
}

int g2u(char* inbuf, size_t inlen, char* outbuf, size_t outlen) {
    return code_convert("GBK", "UTF-8", inbuf, inlen, outbuf, outlen);
}
