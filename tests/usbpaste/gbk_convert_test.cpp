// GBK -> UTF-8 conversion: the table re-derived from the system's iconv and
// the private-use rules, the UTF-8 test and the conversion's edge cases.
#include <gtest/gtest.h>

#include <iconv.h>

#include <cstring>
#include <set>
#include <string>

#include "gbk.h"

namespace {

// The code point iconv gives for one GBK pair, or 0 when it maps none.
unsigned iconv_pair(iconv_t cd, unsigned char lead, unsigned char trail) {
    // The two bytes go in as one input; the output buffer is bigger than one UTF-32LE unit so that
    // a pair yielding more than one code point can still be detected.
    char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    unsigned char out[8] = {};
    char* ip = in;
    char* op = reinterpret_cast<char*>(out);
    size_t il = 2, ol = sizeof out;
    // Resets the converter's shift state so that nothing left from the previous pair affects this
    // one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // A pair counts only when iconv consumed both bytes (il == 0) and wrote exactly one 4-byte
    // unit (8 - 4 = 4 left); failures, partial reads and multi-unit results all give 0.
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0 || ol != 4) return 0;
    // Assembled little-endian; the top byte is made unsigned before the 24-bit shift so it cannot
    // shift into int's sign bit.
    return out[0] | out[1] << 8 | out[2] << 16 | static_cast<unsigned>(out[3]) << 24;
}

// Areas 0 to 2 are rectangles of lead and trail ranges; any other area number is false, so the
// private-use pass handles area 3 separately. For example, (0xAA, 0xA1) is the first cell of area
// 0.
bool in_user_area(int lead, int trail, int area) {
    switch (area) {
        case 0: return lead >= 0xAA && lead <= 0xAF && trail >= 0xA1;
        case 1: return lead >= 0xF8 && trail >= 0xA1;
        case 2: return lead >= 0xA1 && lead <= 0xA7 && trail <= 0xA0 && trail != 0x7F;
        default: return false;
    }
}

// The buffer starts zero-filled and the result is read up to its first NUL. GBK_to_utf8 must
// return 0 for every call; its input parameter is non-const, hence the const_cast.
std::string convert(const std::string& in, int capacity = 1024) {
    std::string out(static_cast<size_t>(capacity), '\0');
    EXPECT_EQ(GBK_to_utf8(const_cast<char*>(in.data()), static_cast<int>(in.size()), &out[0],
                          capacity), 0);
    return std::string(out.c_str());
}

}  // namespace

TEST(GbkTable, MatchesIconvAndThePrivateUseRules) {
    iconv_t cd = iconv_open("UTF-32LE", "GBK");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    unsigned expected[GBK_TABLE_SIZE] = {};
    int mapped = 0;
    for (int i = 0; i < GBK_TABLE_SIZE; ++i) {
        // Cells run row-major: for example, i = GBK_TRAILS + 1 is the second lead byte with the
        // second trail byte.
        int lead = GBK_LEAD_FIRST + i / GBK_TRAILS, trail = GBK_TRAIL_FIRST + i % GBK_TRAILS;
        // Column 0x7F is expected to be '?'. It is never counted, and the private-use pass skips
        // it because it is nonzero.
        if (trail == 0x7F) {
            expected[i] = '?';
            continue;
        }
        bool user = in_user_area(lead, trail, 0) || in_user_area(lead, trail, 1) ||
                    in_user_area(lead, trail, 2);
        // User-area cells are left 0 without asking iconv, so each of them receives a private-use
        // code.
        unsigned cp = user ? 0 : iconv_pair(cd, static_cast<unsigned char>(lead),
                                            static_cast<unsigned char>(trail));
        // Code points beyond 16 bits count as unmapped and fall through to private use.
        if (cp > 0xFFFF) cp = 0;
        if (cp) ++mapped;
        expected[i] = cp;
    }
    iconv_close(cd);
    EXPECT_EQ(mapped, 21791);
    // Private use, in row order: the three user areas, then every other empty cell.
    unsigned next = 0xE000;
    std::set<int> rest_rows;
    // Four passes: areas 0, 1 and 2, then pass 3 takes every cell still at 0. Each pass is
    // row-major, so codes rise cell by cell; (0xAA, 0xA1) gets 0xE000.
    for (int area = 0; area < 4; ++area)
        for (int i = 0; i < GBK_TABLE_SIZE; ++i) {
            int lead = GBK_LEAD_FIRST + i / GBK_TRAILS, trail = GBK_TRAIL_FIRST + i % GBK_TRAILS;
            // Cells already set by iconv, '?' or an earlier pass are skipped, so no cell is
            // numbered twice.
            if (expected[i] || !(area == 3 || in_user_area(lead, trail, area))) continue;
            if (area == 3) rest_rows.insert(lead);
            expected[i] = next++;
        }
    // 0xE865 - 0xE000 = 0x865, so 2149 private-use codes are given out in all.
    EXPECT_EQ(next, 0xE865u);
    for (int row : rest_rows)
        EXPECT_TRUE((row >= 0xA2 && row <= 0xA9) || row == 0xD7 || row == 0xFE) << row;
    int diffs = 0;
    // Every difference is counted, but only the first nine are reported, because ++diffs < 10
    // holds for diffs 1 to 9.
    for (int i = 0; i < GBK_TABLE_SIZE; ++i)
        if (GBK2UnicodeMap[i] != expected[i] && ++diffs < 10)
            ADD_FAILURE() << "cell " << i << ": " << GBK2UnicodeMap[i] << " != " << expected[i];
    EXPECT_EQ(diffs, 0);
}

TEST(GbkConvert, KnownPairsAndEdges) {
    struct Case { std::string in, out; } cases[] = {
        {"\xC4\xE3\xBA\xC3", "\xE4\xBD\xA0\xE5\xA5\xBD"},   // U+4F60 U+597D
        {"\x81\x7F", "?"},
        {"\xAA\xA1", "\xEE\x80\x80"},                        // U+E000
        {"\xFF\x41", "?"},                                   // lead outside the table
        {"ab\xB0", "ab?"},                                   // lone lead byte at the end
        {"plain ascii\n", "plain ascii\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(convert(c.in), c.out) << c.in;
}

TEST(GbkConvert, OutputStopsOnACharacterBoundary) {
    std::string in;
    // 511 pairs would need 1533 UTF-8 bytes, far beyond the buffer. A 1024-byte buffer leaves 1023
    // bytes before the terminator, and 1023 = 341 × 3, so whole characters fill it exactly.
    for (int i = 0; i < 511; ++i) in += "\xC4\xE3";  // 3 UTF-8 bytes each
    std::string out = convert(in, 1024);
    EXPECT_EQ(out.size(), 1023u);  // 341 characters
    // IsTextUTF8 confirms that no cut sequence was left at the end.
    EXPECT_EQ(IsTextUTF8(out.data(), static_cast<long>(out.size())), 1);
}

TEST(Utf8Test, Shapes) {
    struct Case { std::string text; int utf8; } cases[] = {
        {"", 1},
        {"ascii only", 1},
        {"\xE4\xBD\xA0", 1},
        {"\xC4\xE3\xBA\xC3", 0},  // GBK: 0xE3 is no continuation
        {"\x80", 0},              // stray continuation
        {"\xE4\xBD", 0},          // cut short
        {"\xF8\x80\x80\x80\x80", 1},
        {"\xFC\x80\x80\x80\x80\x80", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsTextUTF8(c.text.data(), static_cast<long>(c.text.size())), c.utf8) << c.text;
}

TEST(Utf8Form, LengthsOfEveryRange) {
    struct Case { unsigned cp; std::string form; } cases[] = {
        {0x41, "A"}, {0x7FF, "\xDF\xBF"}, {0x4F60, "\xE4\xBD\xA0"},
        {0x10348, "\xF0\x90\x8D\x88"}, {0x200000, "\xF8\x88\x80\x80\x80"},
        {0x7FFFFFFF, "\xFD\xBF\xBF\xBF\xBF\xBF"},
    };
    for (const auto& c : cases) {
        char out[6];
        // The returned length is the number of bytes written; out holds the longest form of six
        // bytes and gets no terminator.
        int n = unicode_to_utf8(c.cp, out);
        EXPECT_EQ(std::string(out, static_cast<size_t>(n)), c.form) << std::hex << c.cp;
    }
    char out[6];
    // 0x80000000 needs more than 31 bits, which no form holds, so the length is 0.
    EXPECT_EQ(unicode_to_utf8(0x80000000u, out), 0);
}

TEST(GbkKept, JudgementAndIconvRoad) {
    EXPECT_EQ(GBK_judgement("", 0), 0);
    EXPECT_EQ(GBK_judgement("\xC4\xE3x", 3), 1);
    EXPECT_EQ(GBK_judgement("x\xC4", 2), 0);
    EXPECT_EQ(GBK_judgement("\x80\x41", 2), 0);
    EXPECT_EQ(GBK_judgement("\xC4\x30", 2), 0);
    char in[] = "\xC4\xE3\xBA\xC3";
    char out[16];
    // EXPECT_STREQ reads out as a C string, so g2u must leave a terminator within the 16 bytes.
    ASSERT_EQ(g2u(in, 4, out, sizeof out), 0);
    EXPECT_STREQ(out, "\xE4\xBD\xA0\xE5\xA5\xBD");
}

TEST(GbkTable, GeneratorReproducesTheCommittedSource) {
    std::string cmd = std::string("/usr/bin/python3 ") + USBPASTE_SOURCE_DIR + "/tools/gen_gbk_table.py";
    // pclose must return 0, so a script that fails makes the test fail even if its partial output
    // matched.
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string generated;
    char buf[8192];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) generated.append(buf, n);
    ASSERT_EQ(pclose(p), 0);
    // Opened in binary mode so that the comparison is byte-for-byte against the script's output.
    FILE* f = fopen((std::string(USBPASTE_SOURCE_DIR) + "/usbpaste/gbk_table.cpp").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::string committed;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) committed.append(buf, n);
    fclose(f);
    EXPECT_TRUE(generated == committed) << "regenerate with tools/gen_gbk_table.py usbpaste/gbk_table.cpp";
}
