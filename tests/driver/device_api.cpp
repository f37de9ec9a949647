// The exported device functions: names, open/close state, busy flag, version.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "device_state.h"
#include "emulated_device.h"

namespace {

using emu::Bytes;

class DeviceNames : public ::testing::Test {
protected:
    // Resetting before and after keeps open state, device type and busy flag from leaking between
    // tests.
    void SetUp() override { emu::reset_driver_state(); }
    void TearDown() override { emu::reset_driver_state(); }
};

TEST_F(DeviceNames, BeforeAnyOpen) {
    EXPECT_EQ(pvCloseDevice(), 0);
    char text[32];
    std::memset(text, 'x', sizeof text);
    // The version is written only when the device type is 1, so the buffer keeps its 'x' fill
    // here.
    EXPECT_EQ(pvGetDriverDllVersion(text), 0);
    EXPECT_EQ(text[0], 'x');
    EXPECT_EQ(g_isDoing, 0);
    EXPECT_EQ(pvGetDeviceList(1, 2, 3, nullptr, nullptr), 0);
    EXPECT_EQ(pvCancelGetImage(), 0);
    // device::call refuses with SDK_ERR_NOT_OPEN while nothing is open.
    EXPECT_EQ(device::call([](CComDevice&) { return 0; }), SDK_ERR_NOT_OPEN);
}

TEST_F(DeviceNames, NamesThatOpenNothing) {
    // "USB1" gives -1 with device type 0; a ttyACM prefix sets type 1 before the number is
    // refused: negative, too many digits, or 2147483648, one past INT_MAX.
    const struct {
        const char* name;
        int result;
        int devType;
    } cases[] = {
        {"USB1", -1, 0},
        {"COM1", TRANSPORT_BAD_ARGUMENT, -1},
        {nullptr, TRANSPORT_BAD_ARGUMENT, -1},
        {"ttyACM-1", TRANSPORT_BAD_ARGUMENT, 1},
        {"ttyACM99999999999", TRANSPORT_BAD_ARGUMENT, 1},
        {"ttyACM2147483648", TRANSPORT_BAD_ARGUMENT, 1},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.name ? c.name : "null");
        emu::reset_driver_state();
        EXPECT_EQ(pvOpenDevice(c.name), c.result);
        EXPECT_EQ(g_DevType, c.devType);
        EXPECT_EQ(g_haveOpen, 0);
        // The busy flag reads -1 after every refused name.
        EXPECT_EQ(g_isDoing, -1);
    }
}

TEST_F(DeviceNames, BareNameMeansPortZero) {
    // A real port 0 would be opened, so the test runs only where none exists.
    if (access("/dev/ttyACM0", F_OK) == 0) GTEST_SKIP() << "a real /dev/ttyACM0 exists here";
    testing::internal::CaptureStdout();
    // The bare prefix means port 0, and the printed path shows it.
    EXPECT_EQ(pvOpenDevice("ttyACM"), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "CComPort::Open[/dev/ttyACM0] failed.\n");
    EXPECT_EQ(g_DevType, 1);
    EXPECT_EQ(g_haveOpen, 0);
    // The device type is already 1, so the version is written.
    char text[32] = {0};
    EXPECT_EQ(pvGetDriverDllVersion(text), 0);
    EXPECT_STREQ(text, "DriverDll v1.0.0 20230208");
}

class DeviceApi : public emu::EmulatedDeviceTest {};

TEST_F(DeviceApi, OpenAndClose) {
    g_DevType = 0;
    open_device();
    EXPECT_EQ(g_DevType, 1);
    // g_nPort takes the emulated link's port number.
    EXPECT_EQ(g_nPort, link->port());
    EXPECT_EQ(g_haveOpen, 1);
    EXPECT_EQ(g_isDoing, 0);
    // A second open, with any name, changes nothing.
    EXPECT_EQ(pvOpenDevice("ttyACM97"), 0);
    EXPECT_EQ(g_nPort, link->port());

    testing::internal::CaptureStdout();
    EXPECT_EQ(pvCloseDevice(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "CComDevice::CloseDevice\n");
    EXPECT_EQ(g_haveOpen, 0);
    // After close the busy flag is -1 and device::call reports SDK_ERR_NOT_OPEN again.
    EXPECT_EQ(g_isDoing, -1);
    EXPECT_EQ(device::call([](CComDevice&) { return 0; }), SDK_ERR_NOT_OPEN);
}

TEST_F(DeviceApi, BusyFlagRefusesOverlappingCalls) {
    open_device();
    g_isDoing = 1;  // as if another call were running
    char text[32] = {0};
    EXPECT_EQ(pvGetDriverDllVersion(text), SDK_ERR_BUSY);
    EXPECT_EQ(device::call([](CComDevice&) { return 0; }), SDK_ERR_BUSY);
    EXPECT_EQ(g_isDoing, 1);
    g_isDoing = 0;
    // A device type other than 1 while open gives -1.
    g_DevType = 0;
    // A device type other than 1 gives -1 without raising the busy flag.
    EXPECT_EQ(device::call([](CComDevice&) { return 0; }), -1);
    EXPECT_EQ(g_isDoing, 0);
}

TEST_F(DeviceApi, TwoThreadsAgainstASlowModuleOneProceeds) {
    open_device();
    // The version reply is delayed so the first call is still running when the second starts.
    module.on(0x09, [](const emu::Request&) {
        return emu::Reply{emu::Chunk{500, emu::command_reply(0, {'v', '1'}), false}};
    });
    std::atomic<int> ready{0};
    int results[2] = {1, 1};
    auto worker = [&](int k) {
        ++ready;
        // Each thread spins until both are ready, so the two calls overlap.
        while (ready < 2) {
        }
        unsigned char text[16] = {0};
        results[k] = pvGetDeviceVersion(text);
    };
    std::thread a(worker, 0), b(worker, 1);
    a.join();
    b.join();
    // One call gets SDK_ERR_BUSY and the other 0; only one request reaches the module.
    EXPECT_EQ(std::min(results[0], results[1]), SDK_ERR_BUSY);
    EXPECT_EQ(std::max(results[0], results[1]), 0);
    EXPECT_EQ(module.request_count(), 1u);
    EXPECT_EQ(g_isDoing, 0);
}

}  // namespace
