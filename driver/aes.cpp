// AES (FIPS-197) in T-table form, ECB/CBC over whole buffers, PKCS#7 padding.
#include "aes.h"

#include <cstring>
#include <vector>

#include "driver_config.h"
#include "kit/bytes.h"
#include "fperror.h"

namespace aes_tables {
namespace {

// Multiplication by 2 in GF(2^8): the byte is shifted left and, when the top bit falls out,
// reduced by XOR with 0x1B. For example 0x80 becomes 0x00 ^ 0x1B = 0x1B.
constexpr uint8_t xtime(uint8_t a) { return uint8_t((a << 1) ^ ((a & 0x80) ? 0x1B : 0)); }

// Shift-and-add product: for each set bit of b, the current multiple of a is XORed in, and a is
// doubled for the next bit. For example gmul(3, 3) gives p = 3, then a = 6 and p = 3 ^ 6 = 5.
constexpr uint8_t gmul(uint8_t a, uint8_t b) {
    uint8_t p = 0;
    while (b) {
        if (b & 1) p ^= a;
        a = xtime(a);
        b >>= 1;
    }
    return p;
}

// Called only with n from 1 to 4, so neither shift reaches 8 bits.
constexpr uint8_t rotl8(uint8_t v, int n) { return uint8_t((v << n) | (v >> (8 - n))); }

// The 255 powers of 3 cover every nonzero field element, so log is defined for each nonzero x. The
// inverse of 3^i is 3^(255-i), and the affine map with constant 0x63 is then applied to each
// inverse.
constexpr std::array<uint8_t, 256> make_sbox() {
    // Field inverses from the powers of the generator 3: inv(3^i) = 3^(255-i).
    std::array<uint8_t, 256> power{}, log{};
    uint8_t p = 1;
    for (int i = 0; i < 255; ++i) {
        power[i] = p;
        log[p] = uint8_t(i);
        p = gmul(p, 3);
    }
    std::array<uint8_t, 256> s{};
    for (int x = 0; x < 256; ++x) {
        // The % 255 sends log 0, which belongs to x = 1, to index 0, so 1 is its own inverse. Zero
        // has no inverse and is mapped to 0, which gives s[0] = 0x63.
        const uint8_t inv = x == 0 ? 0 : power[(255 - log[x]) % 255];
        s[x] = uint8_t(inv ^ rotl8(inv, 1) ^ rotl8(inv, 2) ^ rotl8(inv, 3) ^ rotl8(inv, 4) ^ 0x63);
    }
    return s;
}

constexpr std::array<uint8_t, 256> make_inverse(const std::array<uint8_t, 256>& s) {
    std::array<uint8_t, 256> si{};
    // Each slot is written exactly once because the S-box is a permutation of 0..255.
    for (int x = 0; x < 256; ++x) si[s[x]] = uint8_t(x);
    return si;
}

// Packs the four bytes big-endian, with a in the top byte.
constexpr uint32_t word(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    return (uint32_t(a) << 24) | (uint32_t(b) << 16) | (uint32_t(c) << 8) | d;
}

// The n == 0 case is separate because shifting a 32-bit value by 32 is undefined.
constexpr uint32_t rotr(uint32_t v, int n) { return n ? (v >> n) | (v << (32 - n)) : v; }

// Column (m0, m1, m2, m3) times box[x], rotated right by `rot` bits.
constexpr Table make_table(const std::array<uint8_t, 256>& box, uint8_t m0, uint8_t m1,
                           uint8_t m2, uint8_t m3, int rot) {
    Table t{};
    // Each entry is the S-box output times one MixColumns column. One lookup therefore does
    // SubBytes and MixColumns for a byte in a single step.
    for (int x = 0; x < 256; ++x) {
        uint8_t v = box[x];
        t[x] = rotr(word(gmul(v, m0), gmul(v, m1), gmul(v, m2), gmul(v, m3)), rot);
    }
    return t;
}

constexpr std::array<uint32_t, 10> make_rcon() {
    std::array<uint32_t, 10> r{};
    uint8_t c = 1;
    for (int k = 0; k < 10; ++k) {
        r[k] = uint32_t(c) << 24;
        c = xtime(c);
    }
    return r;
}

}  // namespace

constexpr std::array<uint8_t, 256> kSbox = make_sbox();
constexpr std::array<uint8_t, 256> kInvSbox = make_inverse(kSbox);
// Te1 to Te3 hold the same words rotated by 8, 16 and 24 bits, one per row of the state.
constexpr Table Te0 = make_table(kSbox, 2, 1, 1, 3, 0);
constexpr Table Te1 = make_table(kSbox, 2, 1, 1, 3, 8);
constexpr Table Te2 = make_table(kSbox, 2, 1, 1, 3, 16);
constexpr Table Te3 = make_table(kSbox, 2, 1, 1, 3, 24);
// With all multipliers 1, each entry repeats the S-box byte in all four positions. Masking one
// byte then gives plain SubBytes, which the last round and the key schedule need because they skip
// MixColumns.
constexpr Table Te4 = make_table(kSbox, 1, 1, 1, 1, 0);
constexpr Table Td0 = make_table(kInvSbox, 14, 9, 13, 11, 0);
constexpr Table Td1 = make_table(kInvSbox, 14, 9, 13, 11, 8);
constexpr Table Td2 = make_table(kInvSbox, 14, 9, 13, 11, 16);
constexpr Table Td3 = make_table(kInvSbox, 14, 9, 13, 11, 24);
constexpr Table Td4 = make_table(kInvSbox, 1, 1, 1, 1, 0);
// Holds the top-byte powers of 2: 01, 02, 04 up to 80, then 1B and 36. AES-128 uses all ten (k/nk
// - 1 reaches 9), AES-192 uses eight and AES-256 uses seven.
constexpr std::array<uint32_t, 10> rcon = make_rcon();

}  // namespace aes_tables

using namespace aes_tables;

namespace {

// SubWord: the S-box applied to each byte of a word.
inline uint32_t sub_word(uint32_t w) {
    // Te4 carries the S-box byte in every position, so each mask keeps the substituted byte for
    // its own position.
    return (Te4[w >> 24] & 0xff000000u) ^ (Te4[(w >> 16) & 0xff] & 0x00ff0000u) ^
           (Te4[(w >> 8) & 0xff] & 0x0000ff00u) ^ (Te4[w & 0xff] & 0x000000ffu);
}

// Rotates the bytes a,b,c,d to b,c,d,a.
inline uint32_t rot_word(uint32_t w) { return (w << 8) | (w >> 24); }

}  // namespace

// Returns the round count (10, 12 or 14), or 0 for a bad length or a null pointer. The length is
// checked first. rk must hold 4*(rounds+1) words, which is 60 for a 32-byte key.
extern "C" int aes_setkey_enc(uint32_t* rk, const unsigned char* key, int keyLength) {
    int rounds;
    switch (keyLength) {
        case 16: rounds = 10; break;
        case 24: rounds = 12; break;
        case 32: rounds = 14; break;
        default: return 0;
    }
    if (!rk || !key) return 0;
    const int nk = keyLength / 4;
    const int total = 4 * (rounds + 1);
    for (int k = 0; k < nk; ++k) rk[k] = kit::get_be32(key + 4 * k);
    for (int k = nk; k < total; ++k) {
        uint32_t temp = rk[k - 1];
        // The first word of each nk-word group is rotated, substituted and XORed with a round
        // constant. AES-128 uses rcon[0] at k = 4 and rcon[1] at k = 8. For 256-bit keys only, the
        // fifth word of each group is also substituted.
        if (k % nk == 0)
            temp = sub_word(rot_word(temp)) ^ rcon[k / nk - 1];
        else if (nk > 6 && k % nk == 4)
            temp = sub_word(temp);
        rk[k] = rk[k - nk] ^ temp;
    }
    return rounds;
}

extern "C" int AesGenKeySched(uint32_t* ek, uint32_t* dk, const unsigned char* key,
                              int keyLength) {
    const int rounds = aes_setkey_enc(ek, key, keyLength);
    // A failed encryption schedule is returned as 0 without touching dk. A null dk still yields
    // the encryption schedule.
    if (rounds == 0 || !dk) return rounds;
    // Reverse the order of the round keys, then apply InvMixColumns to every
    // round key but the first and the last.
    for (int r = 0; r <= rounds; ++r)
        for (int c = 0; c < 4; ++c) dk[4 * r + c] = ek[4 * (rounds - r) + c];
    for (int k = 4; k < 4 * rounds; ++k) {
        const uint32_t w = dk[k];
        // Te4 applies the S-box and Td0 to Td3 apply the inverse S-box, so the two cancel. What
        // remains is InvMixColumns of the raw round-key word, as the equivalent inverse cipher
        // needs.
        dk[k] = Td0[Te4[w >> 24] & 0xff] ^ Td1[Te4[(w >> 16) & 0xff] & 0xff] ^
                Td2[Te4[(w >> 8) & 0xff] & 0xff] ^ Td3[Te4[w & 0xff] & 0xff];
    }
    return rounds;
}

extern "C" int AesCtxIni(AesContext* ctx, const unsigned char* iv, const unsigned char* key,
                         int keyLength, unsigned char cbcFlag) {
    // Gives -1 for bad input. With a null iv, the chain words keep whatever the context already
    // held.
    if (!ctx || !key || (keyLength != 16 && keyLength != 24 && keyLength != 32)) return -1;
    // The round counts 10, 12 and 14 fit the byte field.
    ctx->rounds = uint8_t(AesGenKeySched(ctx->encKeys, ctx->decKeys, key, keyLength));
    if (iv)
        for (int c = 0; c < 4; ++c) ctx->chain[c] = kit::get_be32(iv + 4 * c);
    ctx->cbc = cbcFlag;
    return 0;
}

// No null or context checks are made, so ctx must already be set up by AesCtxIni. The whole block
// is read into s before out is written, so in and out may be the same buffer.
extern "C" void AesEncBlk(AesContext* ctx, const unsigned char in[16], unsigned char out[16]) {
    const uint32_t* rk = ctx->encKeys;
    uint32_t s[4];
    for (int c = 0; c < 4; ++c) {
        s[c] = kit::get_be32(in + 4 * c);
        // In CBC mode the plaintext is XORed with the previous ciphertext before the first
        // AddRoundKey.
        if (ctx->cbc) s[c] ^= ctx->chain[c];
        s[c] ^= rk[c];
    }
    uint32_t t[4];
    for (int r = 1; r < ctx->rounds; ++r) {
        rk += 4;
        // Taking rows from columns c, c+1, c+2 and c+3 folds ShiftRows into the lookups, giving
        // rounds-1 full rounds.
        for (int c = 0; c < 4; ++c)
            t[c] = Te0[s[c] >> 24] ^ Te1[(s[(c + 1) & 3] >> 16) & 0xff] ^
                   Te2[(s[(c + 2) & 3] >> 8) & 0xff] ^ Te3[s[(c + 3) & 3] & 0xff] ^ rk[c];
        std::memcpy(s, t, sizeof s);
    }
    rk += 4;
    for (int c = 0; c < 4; ++c) {
        t[c] = (Te4[s[c] >> 24] & 0xff000000u) ^ (Te4[(s[(c + 1) & 3] >> 16) & 0xff] & 0x00ff0000u) ^
               (Te4[(s[(c + 2) & 3] >> 8) & 0xff] & 0x0000ff00u) ^
               (Te4[s[(c + 3) & 3] & 0xff] & 0x000000ffu) ^ rk[c];
        kit::put_be32(out + 4 * c, t[c]);
        // Each ciphertext word becomes the chain value for the next block, including the next
        // call.
        if (ctx->cbc) ctx->chain[c] = t[c];
    }
}

extern "C" void AesDecBlk(AesContext* ctx, const unsigned char in[16], unsigned char out[16]) {
    const uint32_t* rk = ctx->decKeys;
    // The ciphertext is kept separately because, when in and out are the same buffer, the CBC
    // chain still needs it after out is overwritten.
    uint32_t cipher[4], s[4], t[4];
    for (int c = 0; c < 4; ++c) {
        cipher[c] = kit::get_be32(in + 4 * c);
        s[c] = cipher[c] ^ rk[c];
    }
    for (int r = 1; r < ctx->rounds; ++r) {
        rk += 4;
        // The inverse ShiftRows takes rows from columns c, c+3, c+2 and c+1.
        for (int c = 0; c < 4; ++c)
            t[c] = Td0[s[c] >> 24] ^ Td1[(s[(c + 3) & 3] >> 16) & 0xff] ^
                   Td2[(s[(c + 2) & 3] >> 8) & 0xff] ^ Td3[s[(c + 1) & 3] & 0xff] ^ rk[c];
        std::memcpy(s, t, sizeof s);
    }
    rk += 4;
    for (int c = 0; c < 4; ++c) {
        t[c] = (Td4[s[c] >> 24] & 0xff000000u) ^ (Td4[(s[(c + 3) & 3] >> 16) & 0xff] & 0x00ff0000u) ^
               (Td4[(s[(c + 2) & 3] >> 8) & 0xff] & 0x0000ff00u) ^
               (Td4[s[(c + 1) & 3] & 0xff] & 0x000000ffu) ^ rk[c];
        if (ctx->cbc) {
            t[c] ^= ctx->chain[c];
            ctx->chain[c] = cipher[c];
        }
        kit::put_be32(out + 4 * c, t[c]);
    }
}

extern "C" int AesEncrypt(AesContext* ctx, const unsigned char* in, unsigned char* out,
                          unsigned int length) {
    // A zero length succeeds without doing anything. The CBC chain carries from one call to the
    // next.
    if (!ctx || !in || !out || length % 16 != 0) return -1;
    for (unsigned int k = 0; k < length; k += 16) AesEncBlk(ctx, in + k, out + k);
    return 0;
}

extern "C" int AesDecrypt(AesContext* ctx, const unsigned char* in, unsigned char* out,
                          unsigned int length) {
    if (!ctx || !in || !out || length % 16 != 0) return -1;
    for (unsigned int k = 0; k < length; k += 16) AesDecBlk(ctx, in + k, out + k);
    return 0;
}

// In mode 1 (padding) k runs from 1 to 16, and a full block is added when length is already a
// multiple of 16. For example 20 gives k = 12 and returns 32, and 16 returns 32. out must hold
// length + 16 bytes. memmove allows in == out.
int _padding(unsigned char* in, int length, int mode, unsigned char* out) {
    if (!in || !out || length < 0) return SDK_ERR_PARAM;
    if (mode == 1) {
        const int k = 16 - length % 16;
        std::memmove(out, in, size_t(length));
        std::memset(out + length, k, size_t(k));
        return length + k;
    }
    if (mode != 0 || length < 1) return SDK_ERR_PARAM;
    // A pad byte must be 1..16; anything else means a corrupted ciphertext.
    const int k = in[length - 1];
    if (k < 1 || k > 16) return SDK_ERR_PARAM;
    const int m = length - k;
    // A buffer that holds only padding, such as 16 bytes of 0x10, leaves no data and is rejected.
    if (m < 1) return SDK_ERR_PARAM;
    std::memmove(out, in, size_t(m));
    return m;
}

namespace {

// The driver's single combination: AES-128, ECB, with a fixed chaining text
// that ECB does not use.
bool init_payload_context(AesContext* ctx, const unsigned char* key) {
    // Only the first 16 of the 17 bytes are loaded into the chain, and ECB (cbc flag 0) never
    // reads them.
    static const unsigned char kChain[17] = FP_DRIVER_IV_TEXT;
    return AesCtxIni(ctx, kChain, key, 16, 0) == 0;
}

}  // namespace

// out needs length rounded up to the next multiple of 16, plus a whole extra block when length is
// already aligned: 5 bytes give 16, 32 give 48. A null key ends in -1 through AesCtxIni.
extern "C" int Aes_Encrypt(const unsigned char* in, unsigned int length, unsigned char* out,
                           unsigned int* outLength, const unsigned char* key) {
    if (!in) return SDK_ERR_PARAM;
    if (length > 0x7FFFFFF0u) return SDK_ERR_PARAM;
    std::vector<unsigned char> work(size_t(length) + 16);
    const int padded = _padding(const_cast<unsigned char*>(in), int(length), 1, work.data());
    if (padded < 0) return padded;
    AesContext ctx;
    if (!init_payload_context(&ctx, key)) return -1;
    if (AesEncrypt(&ctx, work.data(), out, unsigned(padded)) != 0) return -1;
    if (outLength) *outLength = unsigned(padded);
    return 0;
}

extern "C" int Aes_Decrypt(const unsigned char* in, unsigned int length, unsigned char* out,
                           unsigned int* outLength, const unsigned char* key) {
    if (!in || !out || length % 16 != 0 || length > 0x7FFFFFF0u) return -1;
    // Decrypting into a private buffer means the padding is checked before out is written, so a
    // bad pad byte leaves out untouched.
    std::vector<unsigned char> work(length);
    AesContext ctx;
    if (!init_payload_context(&ctx, key)) return -1;
    if (AesDecrypt(&ctx, in, work.data(), length) != 0) return -1;
    const int m = _padding(work.data(), int(length), 0, out);
    if (m < 0) return m;
    if (outLength) *outLength = unsigned(m);
    return 0;
}
