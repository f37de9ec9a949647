// CRC-8/DVB-S2 and the native template's byte-sum.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fpalgo_engine.h"
#include "formats/checksums.h"
#include "testkit.h"

namespace {

uint8_t crcOf(const std::string& s) {
    // Wraps the block call over the string's bytes; the empty string passes length 0.
    return CRC8_BlockChecksum(reinterpret_cast<const uint8_t*>(s.data()), static_cast<int>(s.size()));
}

// Bitwise CRC-8, polynomial 0xD5, for comparison with the table-driven one.
uint8_t bitwiseCrc(const std::vector<uint8_t>& data) {
    unsigned crc = 0;
    for (uint8_t b : data) {
        crc ^= b;
        // The register is an unsigned int wider than a byte, so each shift is masked back to 8
        // bits. A set top bit brings in the polynomial.
        for (int i = 0; i < 8; ++i) crc = (crc & 0x80) ? ((crc << 1) ^ 0xD5) & 0xFF : (crc << 1) & 0xFF;
    }
    return static_cast<uint8_t>(crc);
}

TEST(Crc8, CheckValues) {
    EXPECT_EQ(crcOf("123456789"), 0xBC);
    EXPECT_EQ(crcOf("abc"), 0x5A);
    // Empty input, a null pointer with length 0 and a negative length all return the starting
    // value 0.
    EXPECT_EQ(crcOf(""), 0);
    EXPECT_EQ(CRC8_BlockChecksum(nullptr, 0), 0);
    EXPECT_EQ(CRC8_BlockChecksum(reinterpret_cast<const uint8_t*>("x"), -5), 0);
}

TEST(Crc8, TableFollowsItsRuleAndSurvivesRegeneration) {
    EXPECT_EQ(crctable[1], 0xD5);
    EXPECT_EQ(crctable[2], 0x7F);
    EXPECT_EQ(crctable[128], 0xEF);
    EXPECT_EQ(crctable[255], 0xF9);
    uint8_t before[256];
    std::memcpy(before, crctable, 256);
    // Each entry is the bitwise CRC of the single byte i. For byte 1, seven shifts bring the bit
    // to the top and the eighth yields the polynomial 0xD5 itself.
    for (int i = 0; i < 256; ++i) EXPECT_EQ(crctable[i], bitwiseCrc({static_cast<uint8_t>(i)})) << i;
    // Rebuilding the table in place must leave the same 256 bytes.
    make_crc_table();
    EXPECT_EQ(0, std::memcmp(before, crctable, 256));
}

TEST(Crc8, StreamingEqualsBlockAndBitwise) {
    for (std::size_t n : {std::size_t(1), std::size_t(7), std::size_t(511), std::size_t(4000)}) {
        const std::vector<uint8_t> data = testkit::random_bytes(n, static_cast<uint32_t>(n));
        uint8_t crc;
        CRC8_InitChecksum(&crc);
        // The first half goes through the block update and the rest byte by byte; both must agree
        // with one bitwise pass.
        CRC8_UpdateChecksum(&crc, data.data(), static_cast<unsigned>(n / 2));
        for (std::size_t i = n / 2; i < n; ++i) CRC8_Update(&crc, data[i]);
        CRC8_FinishChecksum(&crc);
        EXPECT_EQ(crc, bitwiseCrc(data)) << n;
        EXPECT_EQ(CRC8_BlockChecksum(data.data(), static_cast<int>(n)), crc) << n;
    }
}

TEST(Template04Sum, SealAndCheck) {
    std::vector<uint8_t> t(1024, 0);
    t[0] = 4;
    checksums::template04_seal(t.data());
    // Byte 3 becomes the sum of the other 1023 bytes modulo 256. Only byte 0 is set here, so it
    // becomes 4.
    EXPECT_EQ(t[3], 4);
    EXPECT_TRUE(checksums::template04_sum_ok(t.data()));
    // Any byte but the checksum itself, changed by one, breaks the sum.
    for (std::size_t i : {std::size_t(0), std::size_t(1), std::size_t(2), std::size_t(4), std::size_t(56),
                          std::size_t(1023)}) {
        std::vector<uint8_t> u = t;
        ++u[i];
        EXPECT_FALSE(checksums::template04_sum_ok(u.data())) << i;
    }
    // Sums wrap modulo 256.
    std::vector<uint8_t> full(1024, 0xFF);
    checksums::template04_seal(full.data());
    // 1023 bytes of 0xFF sum to 260865, which is 1 modulo 256.
    EXPECT_EQ(full[3], static_cast<uint8_t>(1023 * 0xFF));
    EXPECT_TRUE(checksums::template04_sum_ok(full.data()));
}

}  // namespace
