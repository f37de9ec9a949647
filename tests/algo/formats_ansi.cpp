// ANSI INCITS 378 records (2004, 2009) and the on-card form, written from
// and read into ISO 2005 records.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "fpalgo_engine.h"
#include "kit/bytes.h"
#include "testkit_iso.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Builds an ISO 2005 spec with the given minutiae and record quality; every other field keeps the
// spec's defaults.
testkit::Iso2005Spec spec_with(std::vector<testkit::IsoMinutia> m, int quality = 60) {
    testkit::Iso2005Spec s;
    s.minutiae = std::move(m);
    s.quality = quality;
    return s;
}

TEST(AnsiQuality, NearestLevelSmallerOnTies) {
    // The levels are 20, 40, 60, 80, 100, 254 and 255. A value halfway between two goes to the
    // smaller, so 30 gives 20, and 177, midway between 100 and 254, gives 100 while 178 gives 254.
    // Values outside the range clamp to the ends.
    const int cases[][2] = {{0, 20},    {30, 20},   {31, 40},   {50, 40},   {51, 60},   {70, 60},
                            {71, 80},   {90, 80},   {91, 100},  {177, 100}, {178, 254}, {254, 254},
                            {255, 255}, {-5, 20},   {100, 100}, {60, 60},
                            {INT_MIN, 20}, {INT_MAX, 255}};
    for (const auto& c : cases) EXPECT_EQ(getNearestNeighbour(c[0]), c[1]) << c[0];
}

TEST(Ansi2004, FromIsoFieldByField) {
    testkit::Iso2005Spec s = spec_with({{400, 300, 1, 255, 90}, {20, 700, 2, 128, 40}, {1, 1, 0, 0, 0}}, 31);
    s.width = 500;
    s.height = 800;
    s.fingerPosition = 3;
    s.impression = 0x12;
    s.marker = true;
    Bytes iso = testkit::iso2005_record(s), ansi(1024, 0xAA);
    // A 32-byte header plus three minutiae at 6 bytes each gives 50, the same length stored
    // big-endian at byte 8.
    ASSERT_EQ(pvTransTemplet_IsoToAnsi_fft(iso.data(), ansi.data(), 1), 32 + 18);
    EXPECT_EQ(0, std::memcmp(ansi.data(), "FMR\0 20\0", 8));
    EXPECT_EQ(kit::get_be16(&ansi[8]), 50);
    // Bytes 12 to 15 carry the marker only when the last argument is 1; the call with 0 below
    // leaves byte 12 zero.
    EXPECT_EQ(ansi[12], 0x12);
    EXPECT_EQ(ansi[13], 0x34);
    EXPECT_EQ(ansi[14], 0x80);
    EXPECT_EQ(ansi[15], 0x01);
    EXPECT_EQ(kit::get_be16(&ansi[16]), 500);
    EXPECT_EQ(kit::get_be16(&ansi[18]), 800);
    EXPECT_EQ(kit::get_be16(&ansi[20]), 197);
    EXPECT_EQ(ansi[24], 1);
    EXPECT_EQ(ansi[26], 3);
    EXPECT_EQ(ansi[27], 0x12);
    // Quality 31 rounds to the nearest level, 40. Byte 29 holds the minutia count.
    EXPECT_EQ(ansi[28], 40);
    EXPECT_EQ(ansi[29], 3);
    const int units[3] = {179, 90, 0};
    for (int i = 0; i < 3; ++i) {
        // ANSI minutiae start at 30 and ISO ones at 28. The first four bytes are copied and the
        // last one too. The angle byte becomes two-degree units: 255, 128 and 0 become 179, 90 and
        // 0.
        EXPECT_EQ(0, std::memcmp(&ansi[30 + 6 * i], &iso[28 + 6 * i], 4)) << i;
        EXPECT_EQ(ansi[34 + 6 * i], units[i]) << i;
        EXPECT_EQ(ansi[35 + 6 * i], iso[33 + 6 * i]) << i;
    }
    // The two bytes right after the last minutia, at 30 + 18, are written as zero.
    EXPECT_EQ(ansi[48], 0);
    EXPECT_EQ(ansi[49], 0);
    EXPECT_EQ(ansi[300], 0);
    // With the last argument 1, bytes 301 to the end of the 1024-byte buffer are copied from the
    // ISO record, while byte 300 is zero.
    EXPECT_EQ(0, std::memcmp(&ansi[301], &iso[301], 723));
    EXPECT_EQ(pvFeatureFormatJudge(2, ansi.data()), 0);

    // Without keepSpectrum neither the marker nor the area travel.
    ASSERT_EQ(pvTransTemplet_IsoToAnsi_fft(iso.data(), ansi.data(), 0), 50);
    EXPECT_EQ(ansi[12], 0);
    EXPECT_EQ(ansi[301], 0);

    // Back: angle bytes 254, 128, 0, the rest copied.
    Bytes back(1024, 0xAA);
    ASSERT_EQ(pvTransTemplet_AnsiToIso_fft(ansi.data(), back.data()), 30 + 18);
    // The first ISO angle byte sits at 28 + 4. iso_byte_from_ansi turns 179, 90 and 0 into 254,
    // 128 and 0, so the first angle does not return to 255.
    EXPECT_EQ(back[34 - 2], 254);
    EXPECT_EQ(back[38], 128);
    EXPECT_EQ(back[44], 0);
    // Quality stays at the rounded 40, not the original 31.
    EXPECT_EQ(back[26], 40);
    EXPECT_EQ(kit::get_be32(&back[8]), 48u);
    EXPECT_EQ(pvFeatureFormatJudge(4, back.data()), 0);
    // A null output buffer makes either direction return 0.
    EXPECT_EQ(pvTransTemplet_IsoToAnsi_fft(iso.data(), nullptr, 1), 0);
    EXPECT_EQ(pvTransTemplet_AnsiToIso_fft(ansi.data(), nullptr), 0);
}

TEST(Ansi2004, QualityRoundingThroughRecords) {
    const int cases[][2] = {{30, 20}, {31, 40}, {177, 100}, {178, 254}};
    for (const auto& c : cases) {
        Bytes iso = testkit::iso2005_record(spec_with({{10, 10, 1, 0, 50}}, c[0])), ansi(1024);
        pvTransTemplet_IsoToAnsi_fft(iso.data(), ansi.data(), 1);
        // Each source quality passes through the nearest-level rule into byte 28.
        EXPECT_EQ(ansi[28], c[1]) << c[0];
    }
}

TEST(Ansi2009, ChainKeepsMinutiaeSizeMarkerAndSpectrum) {
    testkit::Iso2005Spec s = spec_with(testkit::synthetic_minutiae(38, 9), 67);
    s.resX = s.resY = 250;
    s.fingerPosition = 2;
    s.impression = 0x31;
    s.marker = true;
    Bytes iso = testkit::iso2005_record(s), a4(1024), a9(1024, 0xAA), a4b(1024, 0xAA), back(1024, 0xAA);
    // 38 minutiae is the most the converters carry, so the whole chain runs at the cap.
    ASSERT_EQ(pvTransTemplet_IsoToAnsi_fft(iso.data(), a4.data(), 1), 32 + 6 * 38);
    // The 2009 header is 40 bytes against 32, and the 6-byte minutiae move unchanged from offset
    // 30 to offset 38.
    ASSERT_EQ(ANSI2004ToANSI2009(a4.data(), a9.data()), 40 + 6 * 38);
    EXPECT_EQ(kit::get_be32(&a9[8]), 40u + 6 * 38);
    EXPECT_EQ(a9[19], 1);
    EXPECT_EQ(a9[20], 0);
    EXPECT_EQ(a9[21], 2);
    EXPECT_EQ(a9[22], 3);
    EXPECT_EQ(a9[23], 1);
    // Quality 67 is nearer 60 than 80, so 60 is kept through the chain and read back into the ISO
    // record.
    EXPECT_EQ(a9[24], 60);
    EXPECT_EQ(kit::get_be16(&a9[29]), 400);
    EXPECT_EQ(kit::get_be16(&a9[33]), 250);
    EXPECT_EQ(a9[37], 38);
    EXPECT_EQ(0, std::memcmp(&a9[38], &a4[30], 6 * 38));
    EXPECT_EQ(pvFeatureFormatJudge(3, a9.data()), 0);

    ASSERT_EQ(ANSI2009ToANSI2004(a9.data(), a4b.data()), 32 + 6 * 38);
    EXPECT_EQ(a4b[27], 0x31);
    // Back in 2004 form, byte 20 holds 197 although the spec put 250 into the ISO record.
    EXPECT_EQ(kit::get_be16(&a4b[20]), 197);  // resolutions written, not copied
    ASSERT_EQ(pvTransTemplet_AnsiToIso_fft(a4b.data(), back.data()), 30 + 6 * 38);
    // Bytes 14 to 17 survive the whole chain unchanged, while byte 18 reads 197.
    EXPECT_EQ(0, std::memcmp(&back[14], &iso[14], 4));
    EXPECT_EQ(kit::get_be16(&back[18]), 197);
    EXPECT_EQ(back[12], 0x12);
    EXPECT_EQ(back[13], 0x34);
    EXPECT_EQ(back[26], 60);
    EXPECT_EQ(0, std::memcmp(&back[301], &iso[301], 723));
    for (int i = 0; i < 38; ++i) {
        const uint8_t* m = &back[28 + 6 * i];
        const uint8_t* o = &iso[28 + 6 * i];
        EXPECT_EQ(0, std::memcmp(m, o, 4)) << i;
        // Angles pass through two-degree units, so each may come back one byte off. Position, type
        // and last bytes match exactly.
        EXPECT_LE(std::abs(m[4] - o[4]), 1) << i;
        EXPECT_EQ(m[5], o[5]) << i;
    }
}

TEST(AnsiHostile, CountsAreCappedAt38) {
    Bytes a4(1024, 0), a9(1024, 0), out(1024);
    TransFailTemplet_T_ANSI(a4.data(), 400, 500);
    a4[29] = 100;  // 100 minutiae, and a length that covers them
    a4[8] = static_cast<uint8_t>((32 + 600) >> 8);
    a4[9] = static_cast<uint8_t>(32 + 600);
    // The record is accepted, yet only 38 of the 100 entries are converted: 30 + 228 bytes.
    EXPECT_EQ(pvTransTemplet_AnsiToIso_fft(a4.data(), out.data()), 30 + 6 * 38);
    EXPECT_EQ(ANSI2004ToANSI2009(a4.data(), out.data()), 40 + 6 * 38);
    a4[29] = 255;  // more than the length covers: refused
    // 32 + 6 * 255 = 1562 exceeds the declared 632, so the conversion returns 0.
    EXPECT_EQ(pvTransTemplet_AnsiToIso_fft(a4.data(), out.data()), 0);
    SetRecordHeader_ANSI2009(a9.data());
    a9[37] = 150;
    a9[10] = static_cast<uint8_t>((40 + 900) >> 8);
    a9[11] = static_cast<uint8_t>(40 + 900);
    // 40 + 6 * 150 = 940 matches the stored length, and again only 38 minutiae come out.
    EXPECT_EQ(ANSI2009ToANSI2004(a9.data(), out.data()), 32 + 6 * 38);
    Bytes iso = testkit::iso2005_record(spec_with({}));
    iso[27] = 250;  // 250 minutiae cannot lie in the record: refused
    EXPECT_EQ(pvTransTemplet_IsoToAnsi_fft(iso.data(), out.data(), 1), 0);
}

TEST(AnsiHeaders, EmptyRecordAndHeaderWriters) {
    Bytes f(64, 0xAA);
    // The empty record is exactly 32 bytes; byte 32 keeps its 0xAA.
    ASSERT_EQ(TransFailTemplet_T_ANSI(f.data(), 256, 360), 32);
    const uint8_t expect[32] = {'F', 'M', 'R', 0, ' ', '2', '0', 0, 0, 32, 0, 0, 0, 0, 0, 0,
                                1,   0,   1,   0x68, 0, 197, 0, 197, 1, 0, 0, 0, 20, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(f.data(), expect, 32));
    EXPECT_EQ(f[32], 0xAA);
    EXPECT_EQ(TransFailTemplet_T_ANSI(nullptr, 1, 1), 0);
    Bytes h(32, 0xAA);
    ASSERT_EQ(SetRecordHeader_ANSI2004(h.data(), 256, 360), 1);
    // The header writer returns 1. Only bytes 0 to 7 and 10 to 25 are compared with the empty
    // record.
    EXPECT_EQ(0, std::memcmp(h.data(), expect, 8));
    EXPECT_EQ(0, std::memcmp(h.data() + 10, expect + 10, 16));
}

TEST(OnCard, FromIsoSortedHalvedAndCapped) {
    std::vector<testkit::IsoMinutia> m = testkit::synthetic_minutiae(40, 4);
    m[3] = {300, 200, 2, 127, 50};
    m[7] = {100, 200, 1, 0, 50};
    Bytes iso = testkit::iso2005_record(spec_with(m)), card(120, 0xAA);
    // 40 minutiae are cut to 38 at 3 bytes each, so nothing is written from byte 114 on.
    ASSERT_EQ(pvTransTemplet_IsoToCard(iso.data(), card.data()), 0);
    EXPECT_EQ(card[114], 0xAA);  // 38 minutiae, 114 bytes
    std::vector<std::pair<int, int>> seen;
    for (int i = 0; i < 38; ++i) seen.push_back({card[3 * i + 1], card[3 * i]});
    // Entries are sorted by their second byte, then their first, taken here as y then x.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    bool found = false;
    for (int i = 0; i + 1 < 38; ++i)
        if (card[3 * i] == 50 && card[3 * i + 1] == 100) {
            found = true;
            // Coordinates are halved: ISO (100, 200) becomes 50, 100. The third byte holds the
            // type in its top two bits and the angle in sixty-fourths below them, so angle byte 0
            // gives 0 and 127 gives 32.
            EXPECT_EQ(card[3 * i + 2], (1 << 6) | 0);
            EXPECT_EQ(card[3 * i + 3], 150);  // same y, larger x next
            EXPECT_EQ(card[3 * i + 5], (2 << 6) | 32);
        }
    EXPECT_TRUE(found);

    Bytes empty = testkit::iso2005_record(spec_with({})), untouched(6, 0xAA);
    // A record with no minutiae returns 0 and writes nothing. A wrong first byte returns -1.
    EXPECT_EQ(pvTransTemplet_IsoToCard(empty.data(), untouched.data()), 0);
    EXPECT_EQ(untouched, Bytes(6, 0xAA));
    empty[0] = 'X';
    EXPECT_EQ(pvTransTemplet_IsoToCard(empty.data(), untouched.data()), -1);
}

TEST(OnCard, ToIsoStopsAtZeroOr38) {
    Bytes card(40 * 3, 0);
    for (int i = 0; i < 40; ++i) {
        card[3 * i] = static_cast<uint8_t>(10 + i);
        card[3 * i + 1] = static_cast<uint8_t>(20 + i);
        card[3 * i + 2] = static_cast<uint8_t>((2 << 6) | 32);
    }
    Bytes iso(1024, 0xAA);
    // 30 + 6 * 38 = 258: the forty entries stop at 38.
    ASSERT_EQ(pvTransTemplet_CardToIso(card.data(), iso.data()), 258);
    EXPECT_EQ(iso[27], 38);
    // Width 812, height 1000 and resolution 197 appear although the card bytes hold only minutiae.
    EXPECT_EQ(kit::get_be16(&iso[14]), 812);
    EXPECT_EQ(kit::get_be16(&iso[16]), 1000);
    EXPECT_EQ(kit::get_be16(&iso[18]), 197);
    EXPECT_EQ(iso[26], 80);
    // Card x 10 and y 20 are doubled to 20 and 40, and card angle 32 becomes ISO byte 127. Each
    // minutia gets quality 80, as does the record.
    const uint8_t first[6] = {2 << 6, 20, 0, 40, 127, 80};
    EXPECT_EQ(0, std::memcmp(&iso[28], first, 6));
    EXPECT_EQ(pvFeatureFormatJudge(4, iso.data()), 0);
    card[3 * 4] = 0;  // the fifth minutia ends the list
    // Four entries give 30 + 6 * 4 = 54.
    ASSERT_EQ(pvTransTemplet_CardToIso(card.data(), iso.data()), 54);
    EXPECT_EQ(iso[27], 4);
    card[1] = 0;
    // A zero second byte in the first entry also ends the list, giving a 30-byte record with no
    // minutiae.
    EXPECT_EQ(pvTransTemplet_CardToIso(card.data(), iso.data()), 30);
}

}  // namespace
