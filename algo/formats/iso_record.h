// Layout constants of the library's ISO/IEC 19794-2 minutiae records
// (2005 and 2011 editions) in 1024-byte buffers.
#ifndef FPKIT_ALGO_FORMATS_ISO_RECORD_H
#define FPKIT_ALGO_FORMATS_ISO_RECORD_H

#include <cstddef>
#include <cstdint>

#include "fpalgo_engine.h"

namespace iso {

constexpr int kMaxMinutiae = ISO_MAX_MINUTIAE;
constexpr int kMinutiaSize = 6;      // bytes per minutia in both editions
constexpr std::size_t kSpectrumOffset = SPECTRUM_AREA_OFFSET;  // to byte 1023
constexpr uint8_t kMarker0 = SPECTRUM_MARKER_0;
constexpr uint8_t kMarker1 = SPECTRUM_MARKER_1;
constexpr int kResolution = 197;     // pixels per centimetre (500 dpi)

// 2005 edition.
constexpr std::size_t k2005Marker = 12;      // capture equipment
constexpr std::size_t k2005FingerPos = 24;
constexpr std::size_t k2005Quality = 26;
constexpr std::size_t k2005Count = 27;
constexpr std::size_t k2005Minutiae = 28;
constexpr int k2005Fixed = 30;  // record length without minutiae

// 2011 edition.
constexpr std::size_t k2011Marker = 29;  // capture device vendor
constexpr std::size_t k2011QualityBlocks = 33;
constexpr int k2011Fixed = 54;

inline bool hasMagic(const uint8_t* record) {
    return record[0] == 'F' && record[1] == 'M' && record[2] == 'R';
}
inline bool hasMarker(const uint8_t* field) { return field[0] == kMarker0 && field[1] == kMarker1; }

}  // namespace iso

#endif  // FPKIT_ALGO_FORMATS_ISO_RECORD_H
