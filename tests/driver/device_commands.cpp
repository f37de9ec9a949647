// The module command set through the exported functions, against the
// emulated module: request payloads, answers, status mapping, argument and
// length refusals, payload mode 2.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "ComDevice.h"
#include "emulated_device.h"

namespace {

using emu::Bytes;

// Little-endian 32-bit words: le32s({2048}) gives 00 08 00 00.
Bytes le32s(std::initializer_list<uint32_t> values) {
    Bytes b;
    for (uint32_t v : values)
        for (int k = 0; k < 4; ++k) b.push_back(uint8_t(v >> (8 * k)));
    return b;
}

// Byte k is seed + 13k modulo 256, e.g. seq(3, 1) is 1, 14, 27.
Bytes seq(std::size_t n, uint8_t seed) {
    Bytes b(n);
    for (std::size_t k = 0; k < n; ++k) b[k] = uint8_t(seed + k * 13);
    return b;
}

Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class Commands : public emu::EmulatedDeviceTest {
protected:
    void SetUp() override {
        emu::EmulatedDeviceTest::SetUp();
        // A skipped or failed base setup leaves no emulated device to open.
        if (IsSkipped() || HasFatalFailure()) return;
        open_device();
    }
    // The module answers `code` with this reply.
    void answer(uint8_t code, uint8_t status, const Bytes& payload = {}) {
        // The reply is built once and the handler captures it by value, answering each request at
        // once.
        const Bytes wire = emu::command_reply(status, payload);
        module.on(code, [wire](const emu::Request&) { return emu::now(wire); });
    }
};

// code is both the expected request code and the one given a reply; sent is the expected request
// payload; check, when set, inspects outputs after the call.
struct Exchange {
    const char* name;
    uint8_t code;
    uint8_t replyStatus;
    Bytes replyPayload;
    std::function<int()> call;
    Bytes sent;
    int result;
    std::function<void()> check;
};

TEST_F(Commands, ExchangeTable) {
    // Outputs start at -1 or a 0xCC fill so a check can tell untouched values.
    int id = -1, first = -1, second = -1, value = -1, count = -1, length = -1;
    unsigned short shortLength = 0;
    char info[128];
    unsigned char text[64], type[2], record[64], tz[32];
    // A 30-byte image type fills the field; 5 bytes are padded with 25 zero bytes.
    Bytes imageType30 = seq(30, 1), imageType5 = seq(5, 2), userData = seq(100, 3);
    // The 0xEE fill shows untouched bytes; 3067 is the largest write accepted, 3068 being refused
    // below.
    Bytes user2048(2048, 0xEE), user2049(2049, 0xEE), bigBlock = seq(3067, 4);
    Bytes tzData = seq(1024, 5);
    std::memset(text, 0, sizeof text);
    std::memset(type, 0xCC, sizeof type);

    // Worked payloads: lamp 0 on sends 0x01, lamp 1 0x02, off and lamp 2 0x00; search reply 01 2C
    // is 300; delete sends 300 as 01 2C; match sends -1 as FF FF; bps sends only the low byte
    // 0x34; user data sends index, length 100 as 64 00 00 00, then the data, and 3067 as FB 0B 00
    // 00; module status N becomes -200000 - N.
    const Exchange cases[] = {
        {"lamp 0 on", 0x3C, 0, {}, [] { return pvLampControl(0, 1); }, {0x01}, 0, nullptr},
        {"lamp 1 on", 0x3C, 0, {}, [] { return pvLampControl(1, 5); }, {0x02}, 0, nullptr},
        {"lamp 0 off", 0x3C, 0, {}, [] { return pvLampControl(0, 0); }, {0x00}, 0, nullptr},
        {"lamp 2 on", 0x3C, 0, {}, [] { return pvLampControl(2, 1); }, {0x00}, 0, nullptr},
        {"image type 30 bytes", 0x3F, 0, {},
         [&] { return pvSetImageType(7, 8, imageType30.data(), 30); },
         concat({7, 8}, imageType30), 0, nullptr},
        {"image type 5 bytes", 0x3F, 0, {},
         [&] { return pvSetImageType(7, 8, imageType5.data(), 5); },
         concat(concat({7, 8}, imageType5), Bytes(25, 0)), 0, nullptr},
        {"search", 0x69, 0, {0x01, 0x2C, 0x55}, [&] { return pvSearchFeature(1, 2, 3, &id); },
         {0, 1, 0, 2, 0, 3}, 0, [&] { EXPECT_EQ(id, 300); }},
        {"store numbers", 0x6E, 0, {0x00, 0x05, 0x01, 0x00},
         [&] { return pvGetStoreNum(&first, &second); }, {}, 0,
         [&] { EXPECT_EQ(first * 1000 + second, 5256); }},
        {"store numbers status 77", 0x6E, 77, {}, [&] { return pvGetStoreNum(&first, &second); },
         {}, -200077, [&] { EXPECT_EQ(first | second, 0); }},
        {"empty templates", 0x6F, 0, {0x00, 0x7B}, [&] { return pvGetEmptyTemplte(&count); }, {}, 0,
         [&] { EXPECT_EQ(count, 123); }},
        {"read image byte", 0x22, 0, {0xC8}, [&] { return pvReadImage(&value); }, {}, 0,
         [&] { EXPECT_EQ(value, 200); }},
        {"device info", 0x99, 0, le32s({1, 400, 500, 508, 2, 3}),
         [&] { return pvGetDeviceInfo(info); }, {}, 0,
         [&] {
             // The six little-endian reply words are printed in order.
             EXPECT_STREQ(info, "deviceId:1 imgWidth:400 imgHeight:500 ppi:508 hwVer:2 fwVer:3");
         }},
        {"device info, status", 0x99, 3, {}, [&] { return pvGetDeviceInfo(info); }, {}, -200003,
         [&] {
             // A non-zero status still writes the text, with every field 0.
             EXPECT_STREQ(info, "deviceId:0 imgWidth:0 imgHeight:0 ppi:0 hwVer:0 fwVer:0");
         }},
        {"version", 0x09, 0, {'V', '2', '.', '1'}, [&] { return pvGetDeviceVersion(text); }, {}, 0,
         [&] { EXPECT_STREQ(reinterpret_cast<char*>(text), "V2.1"); }},
        {"template type, bounded to one byte", 0x2D, 0, {0x05, 0x06},
         [&] { return pvGetTemplateType(type); }, {}, 0,
         [&] {
             // Only one reply byte is copied; type[1] keeps its fill.
             EXPECT_EQ(type[0], 0x05);
             EXPECT_EQ(type[1], 0xCC);
         }},
        {"set template type", 0x3B, 0, {}, [] { return pvSetTemplateType(9); }, {9}, 0, nullptr},
        {"bps", 0x3E, 0, {}, [] { return pvSetBps(0x1234); }, {0x34}, 0, nullptr},
        {"detect 0", 0x21, 0, {}, [] { return pvDetectFingerprint(); }, {}, 0, nullptr},
        {"detect 1", 0x21, 1, {}, [] { return pvDetectFingerprint(); }, {}, 1, nullptr},
        {"detect status 60", 0x21, 60, {}, [] { return pvDetectFingerprint(); }, {}, -200060,
         nullptr},
        {"match status 43", 0x62, 43, {}, [] { return pvMatchTZFlashBuffer(1, -1, 3, 4); },
         {0, 1, 0xFF, 0xFF, 0, 3, 0, 4}, -200043, nullptr},
        {"delete", 0x6A, 0, {}, [] { return pvDeleteOneMB(2, 300); }, {0, 2, 1, 0x2C}, 0, nullptr},
        {"clear", 0x6B, 0, {}, [] { return pvClearFlash(); }, {}, 0, nullptr},
        {"gen template", 0x68, 0, {}, [] { return pvGenTZFlashBuffer(1, 2, nullptr, 0); },
         {0, 1, 0, 2, 0}, 0, nullptr},
        {"gen template extra byte", 0x68, 0, {},
         [&] { return pvGenTZFlashBuffer(1, 2, imageType5.data(), 1); },
         {0, 1, 0, 2, imageType5[0]}, 0, nullptr},
        {"up template", 0x6C, 0, seq(6, 9),
         [&] { return pvUPTZFlashBuffer(3, 4, tz, &shortLength, 0); }, {0, 3, 0, 4}, 0,
         [&] {
             // The length comes from the six-byte reply payload.
             EXPECT_EQ(shortLength, 6);
             EXPECT_EQ(Bytes(tz, tz + 6), seq(6, 9));
         }},
        {"down template 1024", 0x6D, 0, {},
         [&] { return pvDownTZFlashBuffer(5, 6, tzData.data(), 1024, 0); },
         concat({0, 5, 0, 6}, tzData), 0, nullptr},
        {"fmr", 0x98, 0, seq(20, 7), [&] { return pvGetFMR(record, &length, 10, 0); },
         {0x00, 0x00, 0x27, 0x10}, 0,
         [&] {
             // The request 00 00 27 10 is the argument 10 times 1000 as a big-endian word (0x2710
             // = 10000).
             EXPECT_EQ(length, 20);
             EXPECT_EQ(Bytes(record, record + 20), seq(20, 7));
         }},
        {"write user data", 0x9C, 0, {}, [&] { return pvWriteUserData(7, userData.data(), 100); },
         concat({0x07, 0x64, 0, 0, 0}, userData), 0, nullptr},
        {"write largest user data", 0x9C, 0, {},
         [&] { return pvWriteUserData(1, bigBlock.data(), 3067); },
         concat({0x01, 0xFB, 0x0B, 0, 0}, bigBlock), 0, nullptr},
        {"read user data 2048", 0x9B, 0, concat(le32s({2048}), Bytes(2038, 0x11)),
         [&] { return pvReadUserData(300, user2048.data(), &length); }, {0x2C}, 0,
         [&] {
             // The reply announces 2048 bytes but carries 2038; length is 2048, and the remaining
             // 10 bytes of the buffer read as zero. The request sends only the low byte of 300,
             // 0x2C.
             EXPECT_EQ(length, 2048);
             EXPECT_EQ(Bytes(user2048.begin(), user2048.begin() + 2038), Bytes(2038, 0x11));
             EXPECT_EQ(Bytes(user2048.begin() + 2038, user2048.end()), Bytes(10, 0));
         }},
        {"read user data 2049", 0x9B, 0, concat(le32s({2049}), Bytes(10, 0x22)),
         [&] { return pvReadUserData(1, user2049.data(), &length); }, {0x01}, SDK_ERR_RECV_SIZE,
         [&] {
             // 2049 exceeds 2048: SDK_ERR_RECV_SIZE, length still set, buffer untouched.
             EXPECT_EQ(length, 2049);
             EXPECT_EQ(user2049, Bytes(2049, 0xEE));
         }},
        {"read user data, status", 0x9B, 75, {},
         [&] { return pvReadUserData(1, user2049.data(), &length); }, {0x01}, -200075,
         [&] { EXPECT_EQ(length, 0); }},
    };
    // Each row adds exactly one request, so the expected count rises by one per row.
    std::size_t expectedRequests = 0;
    for (const Exchange& c : cases) {
        SCOPED_TRACE(c.name);
        // Registering a handler for a code replaces the previous row's handler.
        answer(c.code, c.replyStatus, c.replyPayload);
        EXPECT_EQ(c.call(), c.result);
        const auto reqs = module.wait_requests(++expectedRequests);
        ASSERT_EQ(reqs.size(), expectedRequests);
        EXPECT_EQ(reqs.back().code, c.code);
        // The emulator must have accepted the request's framing checks.
        EXPECT_TRUE(reqs.back().checks_ok);
        EXPECT_EQ(reqs.back().payload, c.sent);
        if (c.check) c.check();
    }
    EXPECT_EQ(g_isDoing, 0);
}

TEST_F(Commands, RefusedBeforeAnythingIsSent) {
    // Every case fails an argument check, so no request should reach the module.
    Bytes data(3100, 1);
    const struct {
        const char* name;
        std::function<int()> call;
        int result;
    } cases[] = {
        {"image type 31 bytes", [&] { return pvSetImageType(1, 2, data.data(), 31); }, SDK_ERR_PARAM},
        {"image type without data", [] { return pvSetImageType(1, 2, nullptr, 0); }, SDK_ERR_PARAM},
        {"template over 1024", [&] { return pvDownTZFlashBuffer(1, 2, data.data(), 1025, 0); },
         SDK_ERR_PARAM},
        {"template without data", [] { return pvDownTZFlashBuffer(1, 2, nullptr, 4, 0); }, SDK_ERR_PARAM},
        {"user data over 3067", [&] { return pvWriteUserData(1, data.data(), 3068); }, SDK_ERR_PARAM},
        {"user data negative", [&] { return pvWriteUserData(1, data.data(), -1); }, SDK_ERR_PARAM},
        {"version without buffer", [] { return pvGetDeviceVersion(nullptr); }, TRANSPORT_BAD_ARGUMENT},
        {"alg version without buffer", [] { return pvGetDeviceAlgVersion(nullptr); }, TRANSPORT_BAD_ARGUMENT},
        {"serial without buffer", [] { return pvGetDeviceSN(nullptr); }, TRANSPORT_BAD_ARGUMENT},
        {"uuid without buffer", [] { return pvGetDeviceUUID(nullptr); }, TRANSPORT_BAD_ARGUMENT},
        {"info without buffer", [] { return pvGetDeviceInfo(nullptr); }, TRANSPORT_BAD_ARGUMENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), c.result);
    }
    // The pause gives a wrongly sent request time to arrive before counting.
    usleep(100000);
    EXPECT_EQ(module.request_count(), 0u);
}

TEST_F(Commands, ReplyChecksReachTheCaller) {
    Bytes badXor = emu::reply_record(0, {});
    // Changing the record's last byte breaks its XOR check, which surfaces as SDK_ERR_CRC.
    badXor.back() ^= 0x33;
    const Bytes wire = emu::nibble_frame(badXor);
    module.on(0x21, [wire](const emu::Request&) { return emu::now(wire); });
    testing::internal::CaptureStdout();
    EXPECT_EQ(pvDetectFingerprint(), SDK_ERR_CRC);
    testing::internal::GetCapturedStdout();

    // An image frame carrying a module status is a receive error.
    const Bytes frame = emu::raster_frame(4, 5, seq(20, 1), 40);
    module.on(0x1F, [frame](const emu::Request&) { return emu::now(frame); });
    unsigned char image[20];
    int w = -1, h = -1;
    testing::internal::CaptureStdout();
    EXPECT_EQ(pvUpImage(image, &w, &h, 0), SDK_ERR_RECV);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("_RecvImagePack ret:40--0x28"),
              std::string::npos);

    const Bytes good = emu::raster_frame(4, 5, seq(20, 1));
    module.on(0x1F, [good](const emu::Request&) { return emu::now(good); });
    EXPECT_EQ(pvUpImage(image, &w, &h, 0), 0);
    // 4 * 1000 + 5 = 4005.
    EXPECT_EQ(w * 1000 + h, 4005);
    EXPECT_EQ(Bytes(image, image + 20), seq(20, 1));
}

// The geometry outputs of an image command are written once the frame has
// delivered them: a frame that fails earlier leaves the caller's values.
TEST_F(Commands, ImageGeometryWrittenOnlyOnceTheFrameCarriesIt) {
    const Bytes good = emu::raster_frame(4, 5, seq(20, 1));
    Bytes noStart = good, sizeWord = good, badXor = good;
    // The start byte is replaced, the size word set to 00 01, or the second-to-last byte flipped.
    noStart[0] = 0x55;
    sizeWord[1] = 0x00;
    sizeWord[2] = 0x01;
    badXor[badXor.size() - 2] ^= 1;
    const struct {
        const char* name;
        Bytes frame;
        int width, height;
    } cases[] = {
        {"no start byte", noStart, -7, -8},
        {"module status", emu::raster_frame(4, 5, seq(20, 1), 40), -7, -8},
        {"size word 1", sizeWord, -7, -8},
        {"bad XOR after the geometry", badXor, 4, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes frame = c.frame;
        module.on(0x1F, [frame](const emu::Request&) { return emu::now(frame); });
        unsigned char image[20];
        int w = -7, h = -8;
        testing::internal::CaptureStdout();
        EXPECT_EQ(pvUpImage(image, &w, &h, 0), SDK_ERR_RECV);
        testing::internal::GetCapturedStdout();
        // Only the frame failing after its geometry writes 4 and 5; earlier failures keep -7 and
        // -8.
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
    }
}

TEST_F(Commands, SilentModuleAndVanishedPort) {
    // Empty replies give TRANSPORT_NO_REPLY; after the port is removed, TRANSPORT_REOPEN_FAILED.
    module.on(0x0E, [](const emu::Request&) { return emu::Reply{}; });
    module.on(0x1F, [](const emu::Request&) { return emu::Reply{}; });
    unsigned char sn[32];
    unsigned char image[16];
    int w, h;
    EXPECT_EQ(pvGetDeviceSN(sn), TRANSPORT_NO_REPLY);
    EXPECT_EQ(pvUpImage(image, &w, &h, 0), TRANSPORT_NO_REPLY);
    link->remove();
    testing::internal::CaptureStdout();
    EXPECT_EQ(pvGetDeviceSN(sn), TRANSPORT_REOPEN_FAILED);
    EXPECT_EQ(pvUpImage(image, &w, &h, 0), TRANSPORT_REOPEN_FAILED);
    testing::internal::GetCapturedStdout();
}

TEST_F(Commands, FinalImageWaitsAndReopenFailures) {
    module.on(0x31, [](const emu::Request&) { return emu::Reply{}; });
    // Called directly on a CComDevice, a silent module gives SDK_ERR_TIMEOUT and a removed port
    // SDK_ERR_NOT_OPEN.
    CComDevice dev;
    unsigned char image[16];
    int w, h;
    EXPECT_EQ(dev.Com_GetFinalImage(image, &w, &h), SDK_ERR_TIMEOUT);
    link->remove();
    testing::internal::CaptureStdout();
    EXPECT_EQ(dev.Com_GetFinalImage(image, &w, &h), SDK_ERR_NOT_OPEN);
    EXPECT_EQ(dev.Com_GetImageWithTimeOut(image, &w, &h, 1), SDK_ERR_NOT_OPEN);
    testing::internal::GetCapturedStdout();
}

TEST_F(Commands, ImageWithTimeOutSendsAndWaitsItsTime) {
    const Bytes frame = emu::raster_frame(2, 2, {1, 2, 3, 4});
    // The frame is delayed yet arrives within the wait the call asked for.
    module.on(0x97, [frame](const emu::Request&) {
        return emu::Reply{emu::Chunk{1300, frame, false}};
    });
    CComDevice dev;
    unsigned char image[4];
    int w, h;
    EXPECT_EQ(dev.Com_GetImageWithTimeOut(image, &w, &h, 2), 0);
    const auto reqs = module.requests();
    ASSERT_EQ(reqs.size(), 1u);
    // Time-out 2 goes out as 2000 big-endian (0x07D0).
    EXPECT_EQ(reqs[0].payload, (Bytes{0x00, 0x00, 0x07, 0xD0}));
    EXPECT_EQ(Bytes(image, image + 4), (Bytes{1, 2, 3, 4}));
}

TEST_F(Commands, PayloadMode2BothWays) {
    const uint8_t key[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
    // Driver and emulator share the key, so requests and replies both use payload mode 2.
    std::memcpy(g_SessionKey, key, 16);
    g_p2 = 2;
    module.set_key(key);
    const Bytes sn = seq(24, 3);
    const Bytes wire = emu::command_reply(0, sn, key);
    module.on(0x0E, [wire](const emu::Request&) { return emu::now(wire); });
    unsigned char out[64] = {0};
    EXPECT_EQ(pvGetDeviceSN(out), 0);
    EXPECT_EQ(Bytes(out, out + 24), sn);
    // The 24-byte serial is followed by a zero terminator.
    EXPECT_EQ(out[24], 0);

    Bytes data = seq(100, 4);
    EXPECT_EQ(pvWriteUserData(7, data.data(), 100), 0);
    const auto reqs = module.wait_requests(2);
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[1].mode, 2);
    // On the wire the payload is 112 bytes, while decoded it is the 105 plain bytes.
    EXPECT_EQ(reqs[1].raw_payload.size(), 112u);
    EXPECT_EQ(reqs[1].payload, concat({0x07, 0x64, 0, 0, 0}, data));
}

// Every exported command function refuses to run when no device is open or
// another call is running.
TEST_F(Commands, EveryWrapperKeepsTheOpenAndBusyRules) {
    // Each wrapper first gives SDK_ERR_BUSY, leaving the flag set, then after close
    // SDK_ERR_NOT_OPEN, with no request sent.
    unsigned char buf[4096];
    int a, b;
    unsigned short len;
    const std::function<int()> calls[] = {
        [&] { return pvGetDeviceVersion(buf); },
        [&] { return pvGetDeviceAlgVersion(buf); },
        [&] { return pvGetDeviceInfo(reinterpret_cast<char*>(buf)); },
        [&] { return pvGetDeviceSN(buf); },
        [&] { return pvGetDeviceUUID(buf); },
        [&] { return pvSetBps(1); },
        [&] { return pvDetectFingerprint(); },
        [&] { return pvLampControl(0, 1); },
        [&] { return pvSetImageType(1, 2, buf, 3); },
        [&] { return pvReadImage(&a); },
        [&] { return pvUpImage(buf, &a, &b, 0); },
        [&] { return pvCaptureFingerprint(buf, &a, &b, 1, 1, 1, 0); },
        [&] { return pvGetFMR(buf, &a, 1, 0); },
        [&] { return pvGenTZFlashBuffer(1, 2, buf, 1); },
        [&] { return pvUPTZFlashBuffer(1, 2, buf, &len, 0); },
        [&] { return pvDownTZFlashBuffer(1, 2, buf, 4, 0); },
        [&] { return pvMatchTZFlashBuffer(1, 2, 3, 4); },
        [&] { return pvSearchFeature(1, 2, 3, &a); },
        [&] { return pvGetStoreNum(&a, &b); },
        [&] { return pvDeleteOneMB(1, 2); },
        [&] { return pvClearFlash(); },
        [&] { return pvGetEmptyTemplte(&a); },
        [&] { return pvSetTemplateType(1); },
        [&] { return pvGetTemplateType(buf); },
        [&] { return pvReadUserData(1, buf, &a); },
        [&] { return pvWriteUserData(1, buf, 4); },
    };
    g_isDoing = 1;
    // The index names the failing wrapper.
    for (std::size_t k = 0; k < std::size(calls); ++k) EXPECT_EQ(calls[k](), SDK_ERR_BUSY) << k;
    EXPECT_EQ(g_isDoing, 1);
    g_isDoing = 0;
    testing::internal::CaptureStdout();
    ASSERT_EQ(pvCloseDevice(), 0);
    testing::internal::GetCapturedStdout();
    for (std::size_t k = 0; k < std::size(calls); ++k) EXPECT_EQ(calls[k](), SDK_ERR_NOT_OPEN) << k;
    EXPECT_EQ(module.request_count(), 0u);
}

}  // namespace
