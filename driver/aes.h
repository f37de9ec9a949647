// AES block cipher (128/192/256-bit keys, ECB or CBC) and the PKCS#7
// whole-buffer helpers used by the payload mode of the frame layer.
#ifndef FPDRIVER_AES_H
#define FPDRIVER_AES_H

#include <array>
#include <cstdint>

#include "fpexport.h"

extern "C" {

// One cipher context; 500 bytes, the size of the exported `ctx` object.
struct AesContext {
    uint32_t encKeys[60];   // encryption round keys
    uint32_t decKeys[60];   // round keys of the equivalent inverse cipher
    uint32_t chain[4];      // CBC chaining value
    uint8_t rounds;         // 10, 12 or 14
    uint8_t cbc;            // 0 ECB, otherwise CBC
};

// Key expansion; returns the number of rounds (10/12/14), 0 for a bad length.
FP_EXPORT int aes_setkey_enc(uint32_t* roundKeys, const unsigned char* key, int keyLength);
// Encryption schedule, then the decryption schedule derived from it.
FP_EXPORT int AesGenKeySched(uint32_t* encryptionKeys, uint32_t* decryptionKeys,
                             const unsigned char* key, int keyLength);
// 0, or -1 for a missing context/key or a key length other than 16, 24, 32.
FP_EXPORT int AesCtxIni(AesContext* ctx, const unsigned char* iv, const unsigned char* key,
                        int keyLength, unsigned char cbcFlag);
FP_EXPORT void AesEncBlk(AesContext* ctx, const unsigned char in[16], unsigned char out[16]);
FP_EXPORT void AesDecBlk(AesContext* ctx, const unsigned char in[16], unsigned char out[16]);
// Whole buffers of 16-byte blocks; -1 for a missing pointer or a bad length.
FP_EXPORT int AesEncrypt(AesContext* ctx, const unsigned char* in, unsigned char* out,
                         unsigned int length);
FP_EXPORT int AesDecrypt(AesContext* ctx, const unsigned char* in, unsigned char* out,
                         unsigned int length);

// AES-128-ECB with PKCS#7 padding.  out holds length + 16 bytes.
FP_EXPORT int Aes_Encrypt(const unsigned char* in, unsigned int length, unsigned char* out,
                          unsigned int* outLength, const unsigned char* key);
// out holds at least length bytes; -1 for a bad length, -400001 for bad padding.
FP_EXPORT int Aes_Decrypt(const unsigned char* in, unsigned int length, unsigned char* out,
                          unsigned int* outLength, const unsigned char* key);

}  // extern "C"

// PKCS#7: mode 1 pads (out holds length + 16 bytes), mode 0 unpads.
// Returns the new length, or -400001 (missing input, bad pad byte, nothing left).
int _padding(unsigned char* in, int length, int mode, unsigned char* out);

namespace aes_tables {
// The S-box and its inverse are computed from the field inverse and the affine
// map at compile time; the T-tables are derived from them the same way.
using Table = std::array<uint32_t, 256>;
extern const std::array<uint8_t, 256> kSbox;
extern const std::array<uint8_t, 256> kInvSbox;
extern const Table Te0, Te1, Te2, Te3, Te4;
extern const Table Td0, Td1, Td2, Td3, Td4;
extern const std::array<uint32_t, 10> rcon;
}  // namespace aes_tables

#endif  // FPDRIVER_AES_H
