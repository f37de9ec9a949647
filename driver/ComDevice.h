// CComDevice: the module protocol object of one exported call.  It owns the
// call's serial port and speaks the two frame formats to the module: the
// nibble-coded command frame and the raw image frame, both XOR-checked, with
// payloads in clear (mode 0) or AES-encrypted (mode 2).  The class is declared
// in fpdriver_engine.h (its member functions are exported).
#ifndef FPDRIVER_COMDEVICE_H
#define FPDRIVER_COMDEVICE_H

#include <cstddef>
#include <cstdint>

#include "ComPort.h"

namespace frame {
constexpr uint8_t kStart = 0x02;
constexpr uint8_t kEnd = 0x03;
constexpr unsigned kMaxRecord = 9216;               // request record R
constexpr unsigned kMaxRequestPayload = kMaxRecord - 7;
constexpr unsigned kReplyReadSize = 4096;           // command reply, on the wire
constexpr unsigned kMaxReplyPayload = 2042;         // what fits in that read
constexpr unsigned kReplyWorkSize = 102400;
constexpr int kReplyBudgetMs = 1000;
constexpr unsigned kImageReadSize = 400000;         // image frame, raw
constexpr unsigned kMaxImageData = kImageReadSize - 11;
constexpr unsigned kImageWorkSize = 1920100;
constexpr int kImageBudgetMs = 15000;
constexpr uint16_t kFormatRaster = 0xFFFF;
constexpr uint16_t kFormatBlock = 0xFFFE;
// Commands whose image-frame data are encrypted in mode 2.
inline bool image_data_encrypted(uint8_t command) {
    return command == 0x31 || command == 0x1F || command == 0x97;
}
}  // namespace frame

// Diagnostic dump of a buffer: offsets, hex cells and printable characters.
void display_buffer_hex(const unsigned char* data, unsigned int size);

#endif  // FPDRIVER_COMDEVICE_H
