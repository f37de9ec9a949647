// The payload cipher: FIPS-197 and SP 800-38A vectors, PKCS#7 sizes and
// faults, and the whole-buffer form against the openssl command line.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "aes.h"
#include "fperror.h"
#include "testkit.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Reads the string two characters at a time as one hex byte, so "0a1f" gives {0x0a, 0x1f}. A
// trailing odd character is dropped because the loop needs k + 1 < size, and a pair that is not
// hex makes std::stoi throw.
Bytes hex(const std::string& s) {
    Bytes out;
    for (std::size_t k = 0; k + 1 < s.size(); k += 2) out.push_back(uint8_t(std::stoi(s.substr(k, 2), nullptr, 16)));
    return out;
}

// Writes the high nibble first, in lowercase, so {0x9f, 0x0a} gives "9f0a". It is compared against
// the lowercase vector strings, so the digit case matters.
std::string to_hex(const uint8_t* p, std::size_t n) {
    static const char* d = "0123456789abcdef";
    std::string s;
    for (std::size_t k = 0; k < n; ++k) {
        s += d[p[k] >> 4];
        s += d[p[k] & 15];
    }
    return s;
}

// One known-answer case, held as hex strings. A null IV runs the case in ECB; otherwise it runs in
// CBC from that IV. The plain and cipher strings have the same length, a whole number of 16-byte
// blocks.
struct BlockVector {
    const char* name;
    const char* key;
    const char* iv;  // null: ECB
    const char* plain;
    const char* cipher;
};

// Four 16-byte plaintext blocks shared by all four SP 800-38A cases.
const char* kSpPlain =
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";

// The keys are 16, 24 and 32 bytes long, so every key size is used at least once, and only the
// last case chains blocks.
const BlockVector kVectors[] = {
    {"FIPS-197 C.1", "000102030405060708090a0b0c0d0e0f", nullptr,
     "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"FIPS-197 C.2", "000102030405060708090a0b0c0d0e0f1011121314151617", nullptr,
     "00112233445566778899aabbccddeeff", "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {"FIPS-197 C.3", "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", nullptr,
     "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
    {"SP800-38A ECB-AES128", "2b7e151628aed2a6abf7158809cf4f3c", nullptr, kSpPlain,
     "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf"
     "43b1cd7f598ece23881b00e3ed0306887b0c785e27e8ad3f8223207104725dd4"},
    {"SP800-38A ECB-AES192", "8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b", nullptr, kSpPlain,
     "bd334f1d6e45f25ff712a214571fa5cc974104846d0ad3ad7734ecb3ecee4eef"
     "ef7afd2270e2e60adce0ba2face6444e9a4b41ba738d6c72fb16691603c18e0e"},
    {"SP800-38A ECB-AES256", "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
     nullptr, kSpPlain,
     "f3eed1bdb5d2a03c064b5a7e3db181f8591ccb10d410ed26dc5ba74a31362870"
     "b6ed21b99ca6f4f9f153e7b1beafed1d23304b7a39f9f3ff067d8d8f9e24ecc7"},
    {"SP800-38A CBC-AES128", "2b7e151628aed2a6abf7158809cf4f3c", "000102030405060708090a0b0c0d0e0f",
     kSpPlain,
     "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
     "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
};

// Each vector is encrypted and then decrypted. The round count must be key bytes / 4 + 6, which
// gives 16→10, 24→12 and 32→14.
TEST(AesBlockCipher, KnownAnswerVectorsBothWays) {
    for (const BlockVector& v : kVectors) {
        SCOPED_TRACE(v.name);
        const Bytes key = hex(v.key), plain = hex(v.plain), cipher = hex(v.cipher);
        const Bytes iv = v.iv ? hex(v.iv) : Bytes();
        const unsigned char cbc = v.iv ? 1 : 0;
        AesContext ctx;
        ASSERT_EQ(AesCtxIni(&ctx, v.iv ? iv.data() : nullptr, key.data(), int(key.size()), cbc), 0);
        EXPECT_EQ(ctx.rounds, key.size() / 4 + 6);
        Bytes out(plain.size());
        ASSERT_EQ(AesEncrypt(&ctx, plain.data(), out.data(), unsigned(plain.size())), 0);
        EXPECT_EQ(to_hex(out.data(), out.size()), v.cipher);

        // The context is set up again from the same key and IV, so decryption starts from the same
        // initial state that encryption used.
        ASSERT_EQ(AesCtxIni(&ctx, v.iv ? iv.data() : nullptr, key.data(), int(key.size()), cbc), 0);
        ASSERT_EQ(AesDecrypt(&ctx, cipher.data(), out.data(), unsigned(cipher.size())), 0);
        EXPECT_EQ(to_hex(out.data(), out.size()), v.plain);
    }
}

// kInvSbox[kSbox[x]] == x for all 256 inputs also proves that kSbox is a permutation.
TEST(AesBlockCipher, TablesFollowTheSbox) {
    using namespace aes_tables;
    // Spot values of the standard's S-box, and the inverse relation everywhere.
    EXPECT_EQ(kSbox[0x00], 0x63);
    EXPECT_EQ(kSbox[0x53], 0xed);
    EXPECT_EQ(kSbox[0xff], 0x16);
    for (int x = 0; x < 256; ++x) {
        ASSERT_EQ(kInvSbox[kSbox[x]], x);
        const uint32_t s = kSbox[x];
        // s2 is s times 2 in GF(2^8): shift left and reduce by 0x1b when the top bit was set. For
        // x = 0, s = 0x63 and s2 = 0xc6.
        const uint32_t s2 = ((s << 1) ^ ((s & 0x80) ? 0x1b : 0)) & 0xff;
        // Te0 packs {2s, s, s, 3s} from high byte to low, and s2 ^ s is 3s. For x = 0 this is
        // 0xc66363a5.
        ASSERT_EQ(Te0[x], (s2 << 24) | (s << 16) | (s << 8) | (s2 ^ s)) << x;
        // Te1 is Te0 rotated right by one byte. Td3 below is Td0 rotated left by one byte.
        ASSERT_EQ(Te1[x], (Te0[x] >> 8) | (Te0[x] << 24));
        // Multiplying by 0x01010101 repeats the S-box byte in all four lanes.
        ASSERT_EQ(Te4[x], s * 0x01010101u);
        ASSERT_EQ(Td4[x], kInvSbox[x] * 0x01010101u);
        ASSERT_EQ(Td3[x], (Td0[x] >> 24) | (Td0[x] << 8));
    }
    // The round constants sit in the top byte: the first is 1 and the tenth is 0x36.
    EXPECT_EQ(rcon[0], 0x01000000u);
    EXPECT_EQ(rcon[9], 0x36000000u);
}

// Covers rejected arguments, round counts for 192- and 256-bit keys, and the difference between
// ECB and CBC.
TEST(AesBlockCipher, ContextArgumentsAndModes) {
    AesContext ctx;
    const Bytes key(32, 7);
    // 20 is not a valid AES key length, so setup fails.
    EXPECT_EQ(AesCtxIni(&ctx, nullptr, key.data(), 20, 0), -1);
    EXPECT_EQ(AesCtxIni(nullptr, nullptr, key.data(), 16, 0), -1);
    EXPECT_EQ(AesCtxIni(&ctx, nullptr, nullptr, 16, 0), -1);
    ASSERT_EQ(AesCtxIni(&ctx, nullptr, key.data(), 24, 0), 0);
    EXPECT_EQ(ctx.rounds, 12);
    ASSERT_EQ(AesCtxIni(&ctx, nullptr, key.data(), 32, 0), 0);
    EXPECT_EQ(ctx.rounds, 14);
    uint8_t out[32];
    // A length that is not a multiple of 16 is refused.
    EXPECT_EQ(AesEncrypt(&ctx, key.data(), out, 20), -1);

    // Two equal blocks: equal ciphertext in ECB, different in CBC.
    const Bytes iv(16, 1), plain(32, 0x5a);
    // An IV is passed here but the mode flag is 0, so it plays no part: equal blocks give equal
    // ciphertext.
    ASSERT_EQ(AesCtxIni(&ctx, iv.data(), key.data(), 16, 0), 0);
    ASSERT_EQ(AesEncrypt(&ctx, plain.data(), out, 32), 0);
    EXPECT_EQ(to_hex(out, 16), to_hex(out + 16, 16));
    ASSERT_EQ(AesCtxIni(&ctx, iv.data(), key.data(), 16, 1), 0);
    ASSERT_EQ(AesEncrypt(&ctx, plain.data(), out, 32), 0);
    EXPECT_NE(to_hex(out, 16), to_hex(out + 16, 16));
}

// With PKCS#7 padding the output is (in / 16 + 1) * 16 bytes. So 15 gives 16, 16 gives 32, and 0
// still gives one full block of padding.
TEST(AesPayload, PaddedSizesAndRoundTrip) {
    const Bytes key = hex("00112233445566778899aabbccddeeff");
    const struct {
        unsigned in, out;
    } sizes[] = {{0, 16}, {15, 16}, {16, 32}, {17, 32}, {64, 80}};
    for (auto s : sizes) {
        const Bytes plain = testkit::random_bytes(s.in + 1, 3);  // never empty: 0 bytes still need a pointer
        // in + 16 is the most that padding can add, so this buffer always fits.
        Bytes cipher(s.in + 16);
        unsigned n = 0;
        ASSERT_EQ(Aes_Encrypt(plain.data(), s.in, cipher.data(), &n, key.data()), 0);
        EXPECT_EQ(n, s.out) << s.in;
    }
    // Every length from 1 to 64 must come back exactly, with the padding stripped off.
    for (unsigned len = 1; len <= 64; ++len) {
        const Bytes plain = testkit::random_bytes(len, len);
        Bytes cipher(len + 16), back(len + 16);
        unsigned n = 0, m = 0;
        ASSERT_EQ(Aes_Encrypt(plain.data(), len, cipher.data(), &n, key.data()), 0);
        ASSERT_EQ(Aes_Decrypt(cipher.data(), n, back.data(), &m, key.data()), 0);
        ASSERT_EQ(m, len);
        EXPECT_EQ(Bytes(back.begin(), back.begin() + len), plain) << len;
    }
}

// Checks that a whole-buffer decrypt refuses bad input.
TEST(AesPayload, DecryptRefusesBadLengthAndBadPadding) {
    const Bytes key(16, 9);
    Bytes out(64, 0xAA);
    unsigned m = 77;
    const Bytes twenty(20, 1);
    // 20 bytes is not a whole number of blocks. The call fails before writing, so the sentinels 77
    // and 0xAA stay unchanged.
    EXPECT_EQ(Aes_Decrypt(twenty.data(), 20, out.data(), &m, key.data()), -1);
    EXPECT_EQ(m, 77u);
    EXPECT_EQ(out[0], 0xAA);

    // Ciphertexts of chosen last plaintext bytes (block cipher applied directly).
    auto cipher_of_last = [&](uint8_t last) {
        Bytes block(16, 0x41);
        block[15] = last;
        AesContext ctx;
        AesCtxIni(&ctx, nullptr, key.data(), 16, 0);
        Bytes c(16);
        AesEncrypt(&ctx, block.data(), c.data(), 16);
        return c;
    };
    const struct {
        uint8_t last;
        int result;
        unsigned length;
    } cases[] = {
        {1, 0, 15},  {16, SDK_ERR_PARAM, 0},  // all padding leaves nothing
        {0, SDK_ERR_PARAM, 0},                // a pad byte of 0 is corruption
        {17, SDK_ERR_PARAM, 0}, {0xFF, SDK_ERR_PARAM, 0},
    };
    for (auto c : cases) {
        const Bytes cipher = cipher_of_last(c.last);
        m = 0;
        EXPECT_EQ(Aes_Decrypt(cipher.data(), 16, out.data(), &m, key.data()), c.result) << int(c.last);
        if (c.result == 0) {
            EXPECT_EQ(m, c.length);
        }
    }
    // A null input to _padding is a parameter error.
    EXPECT_EQ(_padding(nullptr, 4, 1, out.data()), SDK_ERR_PARAM);
}

// Aes_Encrypt must produce the same bytes as openssl in AES-128-ECB with a raw key, no salt and
// openssl's default padding, for every length from 0 to 64.
TEST(AesPayload, MatchesOpensslCommandLine) {
    if (std::system("openssl version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no openssl program";
    const std::string keyHex = "d4f19a7e3bc85e62a1f07d9c48be536a";
    const Bytes key = hex(keyHex);
    char path[] = "/tmp/fpdrv_aes_XXXXXX";
    // The file is only used as a name that is rewritten for each length. The descriptor stays open
    // until the end of the loop.
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    for (unsigned len = 0; len <= 64; ++len) {
        Bytes plain = testkit::random_bytes(len + 1, 100 + len);
        // pop_back leaves len bytes but keeps the allocation, so data() points to real storage
        // even when len is 0.
        plain.pop_back();
        plain.reserve(1);
        FILE* f = std::fopen(path, "wb");
        ASSERT_NE(f, nullptr);
        if (len) std::fwrite(plain.data(), 1, len, f);
        std::fclose(f);
        const std::string cmd = "openssl enc -aes-128-ecb -nosalt -K " + keyHex + " -in " + path;
        FILE* p = popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        // 128 bytes covers the largest output, where 64 bytes of input give 80.
        Bytes expected(128);
        expected.resize(std::fread(expected.data(), 1, expected.size(), p));
        // A nonzero pclose status means openssl failed, so the expected bytes could not be trusted
        // for comparison.
        ASSERT_EQ(pclose(p), 0);

        Bytes cipher(len + 16);
        unsigned n = 0;
        ASSERT_EQ(Aes_Encrypt(plain.data(), len, cipher.data(), &n, key.data()), 0);
        cipher.resize(n);
        EXPECT_EQ(cipher, expected) << "length " << len;
    }
    close(fd);
    std::remove(path);
}

}  // namespace
