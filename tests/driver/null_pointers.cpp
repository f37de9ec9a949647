// Every exported driver function with one pointer argument null, against the
// emulated module.  Missing text buffers and missing input data are refused
// before anything is sent; the other outputs are optional: the exchange
// takes place and the null output is simply not written.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "ComDevice.h"
#include "capture_fixture.h"

namespace {

using emu::Bytes;

class DriverNulls : public emu::CaptureTest {
protected:
    // The reply (status 0, the given payload) is built once and copied into the handler, so every
    // request with this code gets the same bytes.
    void answer(uint8_t code, const Bytes& payload) {
        const Bytes wire = emu::command_reply(0, payload);
        module.on(code, [wire](const emu::Request&) { return emu::now(wire); });
    }
};

struct Case {
    const char* name;
    std::function<int()> call;
    int result;
    // result is the exact return value expected. sent is checked against the change in the
    // emulator's request count.
    bool sent;  // whether the command reached the module
};

TEST_F(DriverNulls, EachPointerArgument) {
    // Answers with payloads, so that a null output would be written if it were used.
    answer(0x22, {7});
    answer(0x69, {0, 3});
    answer(0x6E, {0, 4, 0, 5});
    answer(0x6F, {0, 6});
    answer(0x2D, {9});
    answer(0x98, Bytes(40, 0x11));
    answer(0x6C, Bytes(40, 0x22));
    answer(0x9B, {8, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8});
    // A 4x5 raster with 20 pixels answers code 0x1F.
    const Bytes raster = emu::raster_frame(4, 5, Bytes(20, 0x33));
    module.on(0x1F, [raster](const emu::Request&) { return emu::now(raster); });
    // Frame 2 repeats after frame 1, so the final check image[0] == 2 needs the capture to have
    // taken at least two images.
    serve({emu::raster(emu::textured_image(1)), emu::raster(emu::textured_image(2))});

    // Together with a, b and len16, the 0xC5 fill marks values no call has written.
    unsigned char buf[2048];
    int a = -5, b = -6;
    unsigned short len16 = 0xBEEF;
    std::memset(buf, 0xC5, sizeof buf);
    // Order matters: the checks after the loop depend on which case last wrote a, b, len16 and
    // buf.
    const Case cases[] = {
        {"pvGetDriverDllVersion text", [] { return pvGetDriverDllVersion(nullptr); }, TRANSPORT_BAD_ARGUMENT, false},
        {"pvGetDeviceVersion text", [] { return pvGetDeviceVersion(nullptr); }, TRANSPORT_BAD_ARGUMENT, false},
        {"pvGetDeviceAlgVersion text", [] { return pvGetDeviceAlgVersion(nullptr); }, TRANSPORT_BAD_ARGUMENT, false},
        {"pvGetDeviceInfo text", [] { return pvGetDeviceInfo(nullptr); }, TRANSPORT_BAD_ARGUMENT, false},
        {"pvGetDeviceSN sn", [] { return pvGetDeviceSN(nullptr); }, TRANSPORT_BAD_ARGUMENT, false},
        {"pvGetDeviceUUID uuid", [] { return pvGetDeviceUUID(nullptr); }, TRANSPORT_BAD_ARGUMENT, false},
        {"pvSetImageType data", [] { return pvSetImageType(1, 2, nullptr, 5); }, SDK_ERR_PARAM, false},
        {"pvDownTZFlashBuffer data", [] { return pvDownTZFlashBuffer(1, 2, nullptr, 10, 0); }, SDK_ERR_PARAM, false},
        {"pvWriteUserData data", [] { return pvWriteUserData(1, nullptr, 10); }, SDK_ERR_PARAM, false},
        {"pvCaptureFingerprint image", [&] { return pvCaptureFingerprint(nullptr, &a, &b, 5, 0, 0, 0); },
         TRANSPORT_BAD_ARGUMENT, false},
        // Optional outputs and empty inputs.
        {"pvGetDeviceList pointers", [] { return pvGetDeviceList(0, 0, 0, nullptr, nullptr); }, 0, false},
        {"pvDownTZFlashBuffer empty data", [] { return pvDownTZFlashBuffer(1, 2, nullptr, 0, 0); }, 0, true},
        {"pvWriteUserData empty data", [] { return pvWriteUserData(1, nullptr, 0); }, 0, true},
        {"pvGenTZFlashBuffer data", [] { return pvGenTZFlashBuffer(1, 2, nullptr, 3); }, 0, true},
        {"pvReadImage value", [] { return pvReadImage(nullptr); }, 0, true},
        {"pvUpImage image", [&] { return pvUpImage(nullptr, &a, &b, 0); }, 0, true},
        {"pvUpImage width", [&] { return pvUpImage(buf, nullptr, &b, 0); }, 0, true},
        {"pvUpImage height", [&] { return pvUpImage(buf, &a, nullptr, 0); }, 0, true},
        {"pvGetFMR record", [&] { return pvGetFMR(nullptr, &a, 1, 0); }, 0, true},
        {"pvGetFMR length", [&] { return pvGetFMR(buf, nullptr, 1, 0); }, 0, true},
        {"pvUPTZFlashBuffer data", [&] { return pvUPTZFlashBuffer(1, 2, nullptr, &len16, 0); }, 0, true},
        {"pvUPTZFlashBuffer length", [&] { return pvUPTZFlashBuffer(1, 2, buf, nullptr, 0); }, 0, true},
        {"pvSearchFeature id", [] { return pvSearchFeature(1, 2, 3, nullptr); }, 0, true},
        {"pvGetStoreNum first", [&] { return pvGetStoreNum(nullptr, &b); }, 0, true},
        {"pvGetStoreNum second", [&] { return pvGetStoreNum(&a, nullptr); }, 0, true},
        {"pvGetEmptyTemplte count", [] { return pvGetEmptyTemplte(nullptr); }, 0, true},
        {"pvGetTemplateType type", [] { return pvGetTemplateType(nullptr); }, 0, true},
        {"pvReadUserData data", [&] { return pvReadUserData(1, nullptr, &a); }, 0, true},
        {"pvReadUserData length", [&] { return pvReadUserData(1, buf, nullptr); }, 0, true},
        {"pvCaptureFingerprint width and height", [&] { return pvCaptureFingerprint(image.data(), nullptr, nullptr, 5, 0, 0, 0); },
         0, true},
    };
    // Comparing the request count before and after each call shows whether anything reached the
    // module, and the busy flag is checked after refused calls as well.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = module.request_count();
        EXPECT_EQ(c.call(), c.result);
        if (c.sent)
            EXPECT_GT(module.request_count(), before);
        else
            EXPECT_EQ(module.request_count(), before);
        EXPECT_EQ(g_isDoing, 0);  // the busy flag was released
    }
    // Where an output was given beside a null one, it received its value.
    EXPECT_EQ(a, 8);     // pvReadUserData length, the last to write a
    EXPECT_EQ(b, 5);     // pvGetStoreNum second
    // 40 matches the length of the two 40-byte answers.
    EXPECT_EQ(len16, 40);
    EXPECT_EQ(buf[0], 1);  // pvReadUserData data
    EXPECT_EQ(image[0], 2);  // the capture's fresh image
}

// The exported frame and port members with one required pointer null: each
// is refused before anything is sent or read from the line.
class FrameNulls : public emu::EmulatedDeviceTest {};

// The port is opened straight on the link without pvOpenDevice, so only the frame and port members
// are involved.
TEST_F(FrameNulls, EachRequiredPointer) {
    CComDevice dev;
    CComPort& port = dev.port();
    ASSERT_EQ(port.Open(link->port()), 0);
    // An answer waits on the line: a member that read it would take it away.
    module.send(emu::now(emu::command_reply(0, {1, 2, 3})));
    unsigned char status = 0, buf[64] = {0};
    unsigned short length = 0;
    int n = 0, w = 0, h = 0;
    // The port members report refusal differently: com_recv_data returns 0 and the other two
    // return -1.
    const struct {
        const char* name;
        std::function<int()> call;
        int result;
    } cases[] = {
        {"_SendPack payload", [&] { return dev._SendPack(0x09, nullptr, 4, 0); }, SDK_ERR_PARAM},
        {"_SendPackP2 payload", [&] { return dev._SendPackP2(0x09, 4, nullptr, 0, nullptr); }, SDK_ERR_PARAM},
        {"_RecvPack status", [&] { return dev._RecvPack(nullptr, &length, buf); }, TRANSPORT_BAD_ARGUMENT},
        {"_RecvPack length", [&] { return dev._RecvPack(&status, nullptr, buf); }, TRANSPORT_BAD_ARGUMENT},
        {"_RecvPack payload", [&] { return dev._RecvPack(&status, &length, nullptr); }, TRANSPORT_BAD_ARGUMENT},
        {"_RecvPackP2 status", [&] { return dev._RecvPackP2(nullptr, &length, buf, 0, nullptr); }, TRANSPORT_BAD_ARGUMENT},
        {"_RecvPackP2 length", [&] { return dev._RecvPackP2(&status, nullptr, buf, 0, nullptr); }, TRANSPORT_BAD_ARGUMENT},
        {"_RecvImagePack status", [&] { return dev._RecvImagePack(nullptr, &n, buf, &w, &h, 0x1F, 0); }, TRANSPORT_BAD_ARGUMENT},
        {"_RecvImagePack length", [&] { return dev._RecvImagePack(&status, nullptr, buf, &w, &h, 0x1F, 0); }, TRANSPORT_BAD_ARGUMENT},
        {"_RecvImagePack data", [&] { return dev._RecvImagePack(&status, &n, nullptr, &w, &h, 0x1F, 0); }, TRANSPORT_BAD_ARGUMENT},
        {"_RecvImagePack width", [&] { return dev._RecvImagePack(&status, &n, buf, nullptr, &h, 0x1F, 0); }, TRANSPORT_BAD_ARGUMENT},
        {"_RecvImagePack height", [&] { return dev._RecvImagePack(&status, &n, buf, &w, nullptr, 0x1F, 0); }, TRANSPORT_BAD_ARGUMENT},
        {"_RecvImagePackP2 status", [&] { return dev._RecvImagePackP2(nullptr, &n, buf, &w, &h, 0x1F, 0, nullptr); }, TRANSPORT_BAD_ARGUMENT},
        {"_RecvImagePackP2 length", [&] { return dev._RecvImagePackP2(&status, nullptr, buf, &w, &h, 0x1F, 0, nullptr); }, TRANSPORT_BAD_ARGUMENT},
        {"_RecvImagePackP2 width", [&] { return dev._RecvImagePackP2(&status, &n, buf, nullptr, &h, 0x1F, 0, nullptr); }, TRANSPORT_BAD_ARGUMENT},
        {"_RecvImagePackP2 height", [&] { return dev._RecvImagePackP2(&status, &n, buf, &w, nullptr, 0x1F, 0, nullptr); }, TRANSPORT_BAD_ARGUMENT},
        {"com_send_data data", [&] { return port.com_send_data(nullptr, 4); }, -1},
        {"com_recv_data buffer", [&] { return port.com_recv_data(nullptr, 4); }, 0},
        {"ReadFromCom buffer", [&] { return port.ReadFromCom(nullptr, 4, 1000); }, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), c.result);
    }
    // No case sent anything to the module.
    EXPECT_EQ(module.request_count(), 0u);
    // The nibble coders leave the side they were given alone.
    unsigned char chars[8] = {'x', 'y', 'z', 0};
    // Each coder call has one side null. The non-null side must stay as given: "xyz" in chars and
    // 0 in buf[0].
    dev._EncData(nullptr, 2, chars);
    dev._EncData(buf, 2, nullptr);
    dev._DecData(chars, 1, nullptr);
    dev._DecData(nullptr, 1, buf);
    EXPECT_STREQ(reinterpret_cast<char*>(chars), "xyz");
    EXPECT_EQ(buf[0], 0);
    // The waiting answer is still there, whole.
    ASSERT_EQ(dev._RecvPackP2(&status, &length, buf, 0, nullptr), 0);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(buf[2], 3);
}

// After a close, opening with a null name is refused, the device stays closed (g_haveOpen 0) and
// the recorded device type is untouched.
TEST_F(DriverNulls, NullNameDoesNotOpenAfterClose) {
    ASSERT_EQ(pvCloseDevice(), 0);
    const int type = g_DevType;
    EXPECT_EQ(pvOpenDevice(nullptr), TRANSPORT_BAD_ARGUMENT);
    EXPECT_EQ(g_haveOpen, 0);
    EXPECT_EQ(g_DevType, type);
}

}  // namespace
