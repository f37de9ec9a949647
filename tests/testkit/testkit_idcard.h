// Synthetic ID-card templates (512 bytes) in the dialect that the 1:1 matcher
// reads: 4-byte minutiae at 31 + 4i (x, y low byte, degrees low byte, then
// bit 0 = y bit 8 and bit 1 = degrees bit 8), quality in byte 6, count in
// byte 19, singular points as triples from byte 22.
#ifndef FPKIT_TESTKIT_IDCARD_H
#define FPKIT_TESTKIT_IDCARD_H

#include <cstdint>
#include <vector>

namespace testkit {

struct IdMinutia {
    int x;        // 0..255
    int y;        // 0..511
    int degrees;  // 0..511 as stored (the matcher maps 0..359)
};

struct IdSingular {
    int x;  // 0..255
    int y;  // 0..511
};

struct IdCardSpec {
    int quality = 60;
    std::vector<IdMinutia> minutiae;   // written from byte 31, at most 120
    std::vector<IdSingular> singulars; // written as triples from byte 22, at most 3
    int countByte = -1;                // byte 19; -1 writes minutiae.size()
};

// The 512-byte template. Byte 511 (the CRC) is left 0: the matcher does not read it.
std::vector<uint8_t> idcard_template(const IdCardSpec& spec);

// n minutiae spread over the 256 x 360 frame, at least min_gap pixels apart
// (deterministic for a seed).
std::vector<IdMinutia> idcard_random_minutiae(int n, uint32_t seed, int min_gap = 12);

// The set turned by `units` (1/256 turn, the matcher's direction unit) about
// (180, 180) and then moved by (dx, dy), positions rounded; a turn by r units
// adds r to every matcher direction. Minutiae that leave the frame are dropped.
std::vector<IdMinutia> idcard_transform(const std::vector<IdMinutia>& in, int units, int dx, int dy);

}  // namespace testkit

#endif  // FPKIT_TESTKIT_IDCARD_H
