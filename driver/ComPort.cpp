// The serial line to the module: open/configure, readiness waits, reply reads
// with time budgets, and frame writes.
#include "ComPort.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <vector>

#include "fpdriver.h"

namespace {

// Readiness wait on one descriptor: >0 ready, 0 time-out, <0 error (also a
// hung-up or invalid descriptor, so that callers never spin on it).
int wait_ready(int fd, short events, int ms) {
    if (ms < 0) ms = 0;
    pollfd p{fd, events, 0};
    const int r = poll(&p, 1, ms);
    if (r > 0 && !(p.revents & events)) return -1;
    return r;
}

long long elapsed_ms(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now() - start)
        .count();
}

}  // namespace

int read_port(int fd, unsigned char* buffer, unsigned long length, unsigned int ms) {
    if (wait_ready(fd, POLLIN, ms > 0x7FFFFFFFu ? 0x7FFFFFFF : int(ms)) < 0) {
        perror("select error!\n");
        return 0;
    }
    return int(read(fd, buffer, length));
}

CComPort::CComPort() : m_fd(-1) {}

CComPort::~CComPort() { Close(); }

void CComPort::Close() {
    if (m_fd != -1) {
        close(m_fd);
        m_fd = -1;
    }
}

int CComPort::Open(int n) {
    Close();
    char path[64];
    std::snprintf(path, sizeof path, "/dev/ttyACM%d", n);
    m_fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_fd < 0) {
        std::printf("CComPort::Open[%s] failed.\n", path);
        std::fflush(stdout);
        m_fd = -1;
        return -1;
    }
    (void)fcntl(m_fd, F_SETFL, O_NONBLOCK);

    termios tio{};
    tio.c_cflag = CREAD | CLOCAL | CS8;  // 8N1, receiver on, no modem control
    cfsetispeed(&tio, B115200);
    cfsetospeed(&tio, B115200);
    tio.c_cc[VMIN] = 0;  // reads return at once with what is there
    tio.c_cc[VTIME] = 0;
    (void)tcflush(m_fd, TCIFLUSH);
    (void)tcsetattr(m_fd, TCSANOW, &tio);

    g_nPort = n;
    return 0;
}

int CComPort::haveOpen() { return Open(g_nPort); }

int CComPort::wait_com_data(int ms) {
    const int r = wait_ready(m_fd, POLLIN, ms);
    if (r < 0) return -1;
    return r == 0 ? 1 : 0;
}

int CComPort::ReadFromCom(unsigned char* buffer, unsigned int length, int budgetMs) {
    if (m_fd < 0 || !buffer) return -1;
    unsigned int received = 0;
    unsigned int wait = comport::kFirstByteWaitMs;
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        if (elapsed_ms(start) >= budgetMs) return SDK_ERR_TIMEOUT;
        const int r = read_port(m_fd, buffer + received, length - received, wait);
        if (r >= 0) received += unsigned(r);
        if (r > 0 && received < length) {
            wait = comport::kGapWaitMs;
            continue;
        }
        return int(received);
    }
}

int CComPort::com_send_data(unsigned char* data, unsigned int length) {
    if (!data && length > 0) return -1;
    if (wait_com_data(comport::kPendingTestMs) == 0) {
        std::vector<unsigned char> scratch(comport::kDrainCapacity, 0);
        com_recv_data(scratch.data(), comport::kDrainCapacity);
        std::puts("com_send_data flag 2");
        std::fflush(stdout);
    }
    // Continue a partial write until the frame is out, the line stalls or fails.
    unsigned int sent = 0;
    bool failed = false;
    while (sent < length) {
        const ssize_t w = write(m_fd, data + sent, length - sent);
        if (w > 0) {
            sent += unsigned(w);
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) &&
            wait_ready(m_fd, POLLOUT, comport::kWriteStallMs) > 0)
            continue;
        failed = w < 0;
        break;
    }
    if (sent == 0 && failed) return -1;
    return int(sent);
}

int CComPort::com_recv_data(unsigned char* buffer, unsigned int length) {
    if (!buffer) return 0;
    unsigned int count = 0;
    bool reportedReady = false;
    while (count < length) {
        const ssize_t r = read(m_fd, buffer + count, 1);
        if (r == 1) {
            ++count;
            reportedReady = false;
            continue;
        }
        // A raw line with VMIN 0 reports "nothing yet" as 0 as well as EAGAIN;
        // a line that went away shows in the readiness wait, or, once hung up,
        // as nothing read right after the wait reported it ready (end of file).
        if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) break;
        if (r == 0 && reportedReady) break;
        if (wait_com_data(comport::kDrainSilenceMs) != 0) break;
        reportedReady = true;
    }
    return int(count);
}
