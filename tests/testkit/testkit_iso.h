// Fixture builders for ISO/IEC 19794-2 minutiae records (2005 and 2011
// editions) in 1024-byte buffers, written field by field independently of
// the library's own writers.
#ifndef FPKIT_TESTKIT_ISO_H
#define FPKIT_TESTKIT_ISO_H

#include <cstdint>
#include <vector>

namespace testkit {

struct IsoMinutia {
    int x, y;     // pixels, 14 bits
    int type;     // 1 ending, 2 bifurcation, 0 other
    int angle;    // angle byte
    int quality;  // quality byte
};

// n minutiae spread over a width x height image, deterministic by seed.
std::vector<IsoMinutia> synthetic_minutiae(int n, uint32_t seed, int width = 400, int height = 500);

struct Iso2005Spec {
    std::vector<IsoMinutia> minutiae;
    int width = 400, height = 500;
    int resX = 197, resY = 197;
    int quality = 60;
    int fingerPosition = 0;
    int impression = 0;
    bool marker = false;  // SpectrumMarker and a patterned SpectrumArea
};
std::vector<uint8_t> iso2005_record(const Iso2005Spec& spec);

struct Iso2011Spec {
    std::vector<IsoMinutia> minutiae;
    int count = -1;          // count byte; -1: the number of minutiae
    int fieldLength = 6;     // 5 drops the quality byte
    int width = 400, height = 500;
    int resX = 197, resY = 197;
    int qualityBlocks = 1;   // first block's score is quality
    int quality = 60;
    bool certification = false;
    int certBlocks = 0;
    int fingerPosition = 0;
    bool marker = false;
};
std::vector<uint8_t> iso2011_record(const Iso2011Spec& spec);

// The byte pattern the builders put into bytes 301..1023 with a marker.
uint8_t spectrum_byte(std::size_t offset);

}  // namespace testkit

#endif  // FPKIT_TESTKIT_ISO_H
