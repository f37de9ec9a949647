// Synthetic native templates (Template04, 1024 bytes) for the ID matcher's
// tests, written field by field independently of the library's writers:
// type byte 4, count, quality, byte-sum in byte 3, singular points in bytes
// 4..9, byte 10, the histogram in bytes 11..17, the frame (BE16) in bytes
// 52..55 and BE32 minutia words from byte 56 in either packing.
#ifndef FPKIT_TESTKIT_T04_H
#define FPKIT_TESTKIT_T04_H

#include <cstdint>
#include <vector>

namespace testkit {

struct T04Minutia {
    int x, y;        // half pixels
    int angle;       // degrees, 9 bits as stored
    int type = 1;    // 1 ending, 2 bifurcation
    int quality = 4; // the stored 3-bit field (minutia quality / 2)
    int extra = 0;   // the stored extra bits
};

struct T04Singular {
    int x, y;        // bytes; x = 0 means absent
    int attributes;  // high nibble H, low nibble L - 1
};

struct T04Spec {
    std::vector<T04Minutia> minutiae;
    bool adjustPacking = true;  // 9-bit packing (else the plain one)
    int width = 200, height = 250;  // frame in bytes 52..55
    int quality = 60;
    int countByte = -1;          // -1: minutiae.size()
    std::vector<T04Singular> singulars;
    uint8_t histogram[7] = {0, 0, 0, 0, 0, 0, 0};
    int header = 0;              // byte 10
};

// The 1024-byte template with a correct byte-sum.
std::vector<uint8_t> t04_template(const T04Spec& spec);
// One minutia word in either packing.
uint32_t t04_word(const T04Minutia& m, bool adjustPacking);
// Re-seals byte 3 after a test changed the template.
void t04_seal(std::vector<uint8_t>& t);

// n minutiae spread over a width x height frame (half pixels), at least
// minGap apart, listed in ascending y (deterministic for a seed).
std::vector<T04Minutia> t04_random_minutiae(int n, uint32_t seed, int width = 200, int height = 250,
                                            int minGap = 10);
// The set turned by `degrees` about (cx, cy) and moved by (dx, dy), positions
// rounded to the nearest unit and directions turned alike; minutiae leaving
// the frame are dropped, the rest re-listed in ascending y.
std::vector<T04Minutia> t04_transform(const std::vector<T04Minutia>& in, int degrees, int cx, int cy, int dx,
                                      int dy, int width, int height);

}  // namespace testkit

#endif  // FPKIT_TESTKIT_T04_H
