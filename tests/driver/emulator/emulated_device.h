// Test fixture pieces: a module emulator behind a /dev/ttyACM<n> link, and a
// reset of the driver's exported state between tests.
#ifndef FPKIT_TESTS_EMULATED_DEVICE_H
#define FPKIT_TESTS_EMULATED_DEVICE_H

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "fpdriver.h"
#include "module_emulator.h"

namespace emu {

inline void reset_driver_state() {
    g_DevType = -1;
    g_haveOpen = -1;
    g_isDoing = -1;
    g_nPort = 0;
    g_p2 = 0;
    for (unsigned char& b : g_SessionKey) b = 0;
}

// An emulated module and its port link; tests skip when links cannot be made.
class EmulatedDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_driver_state();
        if (!running_as_root()) GTEST_SKIP() << "creating /dev/ttyACM<n> links needs root";
        ASSERT_TRUE(module.ok()) << "no pseudo-terminal";
        link = std::make_unique<PortLink>(module.slave_path());
        ASSERT_GE(link->port(), 0) << "no free /dev/ttyACM40..79";
    }
    void TearDown() override { reset_driver_state(); }

    // Opens the emulated device through the exported API.
    void open_device() {
        std::string name = link->name();
        ASSERT_EQ(pvOpenDevice(name.c_str()), 0);
    }

    ModuleEmulator module;
    std::unique_ptr<PortLink> link;
};

}  // namespace emu

#endif  // FPKIT_TESTS_EMULATED_DEVICE_H
