// Layout of the finger image records (ISO/IEC 19794-4) that the library
// writes and reads.
#ifndef FPALGO_FORMATS_FIR_RECORD_H
#define FPALGO_FORMATS_FIR_RECORD_H

namespace fir {

constexpr int kHeader2005 = 46;   // 32-byte general header + 14-byte finger header
constexpr int kGeneral2005 = 32;
constexpr int kFinger2005 = 14;
constexpr int kHeader2011 = 57;   // 16-byte general header + 41-byte representation header
constexpr int kGeneral2011 = 16;
constexpr int kResolution = 500;  // pixels per inch
constexpr int kVendor = 0x0102;   // capture device
constexpr int kAcquisitionLevel = 31;
constexpr int kQuality = 80;

// Reader results besides 0.
constexpr int kBadMagic = 1;
constexpr int kUnequalResolution = 2;
constexpr int kBadLength = 3;

}  // namespace fir

#endif  // FPALGO_FORMATS_FIR_RECORD_H
