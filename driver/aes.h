// AES block cipher (128/192/256-bit keys, ECB or CBC) and the PKCS#7
// whole-buffer helpers used by the payload mode of the frame layer.  The
// exported routines and the context are declared in fpdriver_engine.h.
#ifndef FPDRIVER_AES_H
#define FPDRIVER_AES_H

#include <array>
#include <cstdint>

#include "fpdriver_engine.h"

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
