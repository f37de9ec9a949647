// CComPort: the module's CDC-ACM serial device "/dev/ttyACM%d", opened raw at
// 115200 8N1 for one exported call, with the reply-collecting reads.  The
// class is declared in fpdriver_engine.h (its member functions are exported).
#ifndef FPDRIVER_COMPORT_H
#define FPDRIVER_COMPORT_H

#include "fpdriver_engine.h"

namespace comport {
constexpr int kFirstByteWaitMs = 3000;   // wait before any reply byte
constexpr int kGapWaitMs = 200;          // silence that ends a reply
constexpr int kPendingTestMs = 100;      // stale-input test before a write
constexpr unsigned kDrainCapacity = 307200;
constexpr int kDrainSilenceMs = 300;
constexpr int kWriteStallMs = 1000;      // longest wait for the line to take more bytes
}  // namespace comport

// One wait of up to ms milliseconds, then one read of up to length bytes.
int read_port(int fd, unsigned char* buffer, unsigned long length, unsigned int ms);

#endif  // FPDRIVER_COMPORT_H
