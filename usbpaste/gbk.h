// Text conversion of usbpaste: the UTF-8 test and GBK -> UTF-8 by table.
#ifndef USBPASTE_GBK_H
#define USBPASTE_GBK_H

#include <cstddef>

// 126 lead bytes 0x81..0xFE by 191 trail bytes 0x40..0xFE.
constexpr int GBK_LEAD_FIRST = 0x81;
constexpr int GBK_TRAIL_FIRST = 0x40;
constexpr int GBK_LEADS = 126;
constexpr int GBK_TRAILS = 191;
constexpr int GBK_TABLE_SIZE = GBK_LEADS * GBK_TRAILS;

// Cell (lead, trail) at (lead - 0x81) * 191 + (trail - 0x40); no cell is 0.
extern const unsigned short GBK2UnicodeMap[GBK_TABLE_SIZE];

// The conversion's output buffer (cleared before each conversion).
constexpr int UTF8_BUF_SIZE = 1024;
extern char m_buf_utf8[UTF8_BUF_SIZE];

// 1 when the bytes form well-shaped UTF-8 (lead/continuation structure only).
int IsTextUTF8(const char* text, long length);
// Mixed ASCII/GBK to UTF-8; at most capacity - 1 bytes written, ending on a
// character boundary.  Always 0.
int GBK_to_utf8(char* text, int length, char* out, int capacity);
// The code point of a GBK pair given as lead * 256 + trail ('?' outside the table).
unsigned short GBKtoUnicode(unsigned code);
// UTF-8 form of a code point into out (6 bytes); its length, 0 when none.
int unicode_to_utf8(unsigned code_point, char* out);
// 1 when every byte >= 0x80 starts a plausible GBK pair, 0 otherwise.
int GBK_judgement(const char* text, unsigned length);
// Conversion through the system's iconv; 0, or -1 after "iconv error!".
int code_convert(const char* from_charset, const char* to_charset, char* inbuf, size_t inlen,
                 char* outbuf, size_t outlen);
int g2u(char* inbuf, size_t inlen, char* outbuf, size_t outlen);

#endif  // USBPASTE_GBK_H
