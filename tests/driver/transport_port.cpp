// The serial port: open failures, reply reads with their waits and budgets,
// stale input before a write.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "ComPort.h"
#include "emulated_device.h"

namespace {

using emu::Bytes;
using Clock = std::chrono::steady_clock;

long long ms_since(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

TEST(SerialPort, OpenOfMissingDeviceFailsAndKeepsPortNumber) {
    if (access("/dev/ttyACM97", F_OK) == 0) GTEST_SKIP() << "/dev/ttyACM97 exists here";
    g_nPort = 5;
    CComPort port;
    testing::internal::CaptureStdout();
    EXPECT_EQ(port.Open(97), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "CComPort::Open[/dev/ttyACM97] failed.\n");
    EXPECT_EQ(g_nPort, 5);
    EXPECT_EQ(port.fd(), -1);
    unsigned char buf[4];
    EXPECT_EQ(port.ReadFromCom(buf, 4, 1000), -1);
}

class PortTest : public emu::EmulatedDeviceTest {
protected:
    void SetUp() override {
        emu::EmulatedDeviceTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_EQ(port.Open(link->port()), 0);
        EXPECT_EQ(g_nPort, link->port());
    }
    CComPort port;
};

TEST_F(PortTest, SilentLine) {
    auto t = Clock::now();
    EXPECT_EQ(port.wait_com_data(300), 1);
    EXPECT_GE(ms_since(t), 290);

    // The budget is only tested before each wait: the first 3000 ms wait runs
    // out past a 1000 ms budget and the read reports nothing received.
    unsigned char buf[64];
    t = Clock::now();
    EXPECT_EQ(port.ReadFromCom(buf, sizeof buf, 1000), 0);
    const long long took = ms_since(t);
    EXPECT_GE(took, 2900);
    EXPECT_LT(took, 4500);

    t = Clock::now();
    EXPECT_EQ(port.ReadFromCom(buf, sizeof buf, 0), SDK_ERR_TIMEOUT);
    EXPECT_LT(ms_since(t), 100);
}

TEST_F(PortTest, ReplyInBurstsEndsAtTheFirstLongGap) {
    const Bytes reply = emu::command_reply(0, Bytes(30, 0x41));
    const struct {
        int gap_ms;
        std::size_t expected;
    } cases[] = {{150, reply.size()}, {250, 20}};
    for (auto c : cases) {
        SCOPED_TRACE(c.gap_ms);
        module.send(emu::bursts(reply, {20}, c.gap_ms));
        unsigned char buf[256] = {0};
        EXPECT_EQ(port.ReadFromCom(buf, sizeof buf, 1000), int(c.expected));
        EXPECT_EQ(Bytes(buf, buf + c.expected), Bytes(reply.begin(), reply.begin() + c.expected));
        usleep(400000);  // let a late second burst arrive, then drop it
        port.Open(link->port());
    }
}

TEST_F(PortTest, LateFirstByte) {
    // A reply that starts within the budget is read; one that starts after it
    // is reported as a time-out although its bytes were read.
    const struct {
        int delay_ms;
        int result;
    } cases[] = {{600, 2}, {1500, SDK_ERR_TIMEOUT}};
    for (auto c : cases) {
        SCOPED_TRACE(c.delay_ms);
        module.send(emu::Reply{emu::Chunk{c.delay_ms, Bytes{0x02, 0x03}, false}});
        unsigned char buf[8];
        EXPECT_EQ(port.ReadFromCom(buf, sizeof buf, 1000), c.result);
    }
}

TEST_F(PortTest, ReadStopsAtAFullBuffer) {
    module.send(emu::now(Bytes(100, 0x33)));
    unsigned char buf[40];
    auto t = Clock::now();
    EXPECT_EQ(port.ReadFromCom(buf, sizeof buf, 1000), 40);
    EXPECT_LT(ms_since(t), 180);  // no gap wait once the buffer is full
}

TEST_F(PortTest, StaleInputIsDiscardedBeforeAWrite) {
    module.send(emu::now(Bytes(500, 0x77)));
    ASSERT_EQ(port.wait_com_data(1000), 0);
    Bytes frame = emu::nibble_frame(emu::request_record(0x09, 0, {}));
    testing::internal::CaptureStdout();
    EXPECT_EQ(port.com_send_data(frame.data(), unsigned(frame.size())), int(frame.size()));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "com_send_data flag 2\n");
    const auto reqs = module.wait_requests(1);
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].wire, frame);
    // What is read next is the module's answer, not the stale bytes.
    unsigned char buf[64] = {0};
    const int n = port.ReadFromCom(buf, sizeof buf, 1000);
    EXPECT_EQ(Bytes(buf, buf + n), emu::command_reply(0));
}

TEST_F(PortTest, DescriptorZeroIsUsable) {
    const int savedStdin = dup(0);
    ASSERT_GE(savedStdin, 0);
    close(0);
    CComPort zero;
    const int opened = zero.Open(link->port());
    const int fd = zero.fd();
    module.send(emu::now(Bytes{0x02, 0x03}));
    unsigned char buf[8];
    const int n = opened == 0 ? zero.ReadFromCom(buf, sizeof buf, 1000) : -99;
    zero.Close();
    dup2(savedStdin, 0);
    close(savedStdin);
    ASSERT_EQ(opened, 0);
    EXPECT_EQ(fd, 0);
    EXPECT_EQ(n, 2);
}

TEST_F(PortTest, ReceiveDrainEndsAfterSilence) {
    module.send(emu::now(Bytes(10, 0x44)));
    unsigned char buf[64];
    auto t = Clock::now();
    EXPECT_EQ(port.com_recv_data(buf, sizeof buf), 10);
    EXPECT_GE(ms_since(t), 290);
}

// A line that hangs up (as an unplugged module does) reads as end of file
// while reporting itself ready: the drain before a write must end there.
TEST_F(PortTest, HungUpLineEndsTheDrain) {
    if (ioctl(port.fd(), TIOCVHANGUP) != 0) GTEST_SKIP() << "hanging up a terminal is not permitted here";
    Bytes frame = emu::nibble_frame(emu::request_record(0x09, 0, {}));
    testing::internal::CaptureStdout();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        unsigned char buf[64];
        port.com_recv_data(buf, sizeof buf);
        port.com_send_data(frame.data(), unsigned(frame.size()));
        _exit(0);
    }
    int status = 0;
    pid_t done = 0;
    for (int k = 0; k < 300 && done == 0; ++k) {
        usleep(10000);
        done = waitpid(child, &status, WNOHANG);
    }
    if (done == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(done, child) << "the drain kept reading a hung-up line";
}

}  // namespace
