// CComPort: the module's CDC-ACM serial device "/dev/ttyACM%d", opened raw at
// 115200 8N1 for one exported call, with the reply-collecting reads.
#ifndef FPDRIVER_COMPORT_H
#define FPDRIVER_COMPORT_H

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

class CComPort {
public:
    CComPort();
    ~CComPort();
    CComPort(const CComPort&) = delete;
    CComPort& operator=(const CComPort&) = delete;

    // Opens and configures port n; 0, or -1 when the device cannot be opened.
    int Open(int n);
    void Close();
    // Re-opens the port of the last successful open (g_nPort).
    int haveOpen();
    // 0 readable, 1 time-out, -1 error.
    int wait_com_data(int ms);
    // Bytes received, -400002 when the budget ran out, -1 for a closed port.
    int ReadFromCom(unsigned char* buffer, unsigned int length, int budgetMs);
    // Discards pending input, then writes the whole of data; bytes written.
    int com_send_data(unsigned char* data, unsigned int length);
    // Reads until length bytes or 300 ms of silence; bytes read.
    int com_recv_data(unsigned char* buffer, unsigned int length);

    int fd() const { return m_fd; }

private:
    int m_fd;
};

#endif  // FPDRIVER_COMPORT_H
