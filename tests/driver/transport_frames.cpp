// Command and image frames against the module emulator: the bytes on the
// wire, every check of a reply, both payload modes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ComDevice.h"
#include "emulated_device.h"

namespace {

using emu::Bytes;

// The emulated module gets this key in SetUp. The mode-2 tests copy it into the fixture's key so
// that both ends agree.
const uint8_t kKey[16] = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87,
                          0x98, 0xa9, 0xba, 0xcb, 0xdc, 0xed, 0xfe, 0x0f};

// Parses space-separated pairs, three characters per byte. "02 30 03" gives {0x02, 0x30, 0x03},
// and the last pair needs no trailing space.
Bytes from_hex(const std::string& s) {
    Bytes out;
    for (std::size_t k = 0; k + 1 < s.size(); k += 3) out.push_back(uint8_t(std::stoi(s.substr(k, 2), nullptr, 16)));
    return out;
}

// Byte k is k*7 + seed, plus 1 for every 512 bytes, all truncated to 8 bits. Because of the extra
// term, long buffers do not repeat every 256 bytes.
Bytes pattern(std::size_t n, uint8_t seed) {
    Bytes b(n);
    for (std::size_t k = 0; k < n; ++k) b[k] = uint8_t(k * 7 + seed + (k >> 9));
    return b;
}

// A device port opened on the emulator link, with the module holding kKey.
class FrameTest : public emu::EmulatedDeviceTest {
protected:
    void SetUp() override {
        emu::EmulatedDeviceTest::SetUp();
        // If the base fixture skipped or failed there is no link, so the port is not opened.
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_EQ(dev.port().Open(link->port()), 0);
        module.set_key(kKey);
    }
    // Sends command 0x09 and lets the module answer with the given bytes.
    void exchange_with(const Bytes& reply) {
        module.on(0x09, [reply](const emu::Request&) { return emu::now(reply); });
        ASSERT_EQ(dev._SendPackP2(0x09, 0, nullptr, 0, nullptr), 0);
    }
    CComDevice dev;
    // Filled from kKey by each test that uses mode 2.
    unsigned char key[16];
};

// The wire frame is 0x02, then each record byte as two characters 0x30 + nibble, then 0x03. The
// first record decodes to 00 04 | 09 | 00 | 00 00 | 0d. The length 4 counts the code, the mode and
// the two zero bytes. The last byte is the XOR of all the others, 0x04 ^ 0x09 = 0x0d.
TEST_F(FrameTest, RequestsOnTheWire) {
    const struct {
        uint8_t code;
        Bytes payload;
        uint8_t mode;
        const char* wire;
    } cases[] = {
        {0x09, {}, 0, "02 30 30 30 34 30 39 30 30 30 30 30 30 30 3d 03"},
        {0x3C, {0x01}, 0, "02 30 30 30 35 33 3c 30 30 30 30 30 30 30 31 33 38 03"},
        // Any mode other than 0 and 2 sends no payload but keeps the mode byte.
        {0x3C, {0x01}, 1, "02 30 30 30 34 33 3c 30 31 30 30 30 30 33 39 03"},
    };
    for (const auto& c : cases) {
        Bytes payload = c.payload;
        ASSERT_EQ(dev._SendPackP2(c.code, uint16_t(payload.size()), payload.data(), c.mode, nullptr), 0);
    }
    const auto reqs = module.wait_requests(3);
    ASSERT_EQ(reqs.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(reqs[k].wire, from_hex(cases[k].wire)) << k;
        EXPECT_TRUE(reqs[k].checks_ok) << k;
    }
}

TEST_F(FrameTest, Mode2RequestPayloadIsEncrypted) {
    std::memcpy(key, kKey, 16);
    Bytes payload = pattern(21, 5);
    ASSERT_EQ(dev._SendPackP2(0x9C, uint16_t(payload.size()), payload.data(), 2, key), 0);
    const auto reqs = module.wait_requests(1);
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_TRUE(reqs[0].checks_ok);
    EXPECT_EQ(reqs[0].mode, 2);
    // 21 bytes with PKCS#7 padding become 32 bytes on the wire.
    EXPECT_EQ(reqs[0].raw_payload.size(), 32u);
    EXPECT_EQ(reqs[0].payload, payload);  // decrypted by the emulator's own AES
}

TEST_F(FrameTest, LargestRequestIsWrittenWhole) {
    // 18434 bytes: more than the terminal takes in one write.
    Bytes payload = pattern(frame::kMaxRequestPayload, 1);
    ASSERT_EQ(dev._SendPackP2(0x6D, uint16_t(payload.size()), payload.data(), 0, nullptr), 0);
    const auto reqs = module.wait_requests(1);
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_TRUE(reqs[0].checks_ok);
    EXPECT_EQ(reqs[0].payload, payload);
    Bytes tooLong(frame::kMaxRequestPayload + 1);
    // One byte over the limit is refused with SDK_ERR_PARAM.
    EXPECT_EQ(dev._SendPack(0x6D, tooLong.data(), uint16_t(tooLong.size()), 0), SDK_ERR_PARAM);
}

// status is checked only when result >= 0, and payload only when result is 0. printed must appear
// in stdout; the empty string matches any output.
struct ReplyCase {
    const char* name;
    Bytes wire;
    int result;
    int status;
    Bytes payload;
    const char* printed;
};

Bytes with_byte(Bytes b, std::size_t at, uint8_t v) {
    b[at] = v;
    return b;
}

// Each case corrupts one field of an otherwise valid reply.
TEST_F(FrameTest, CommandReplyChecks) {
    const Bytes abc{'A', 'B', 'C'};
    Bytes goodAbc = emu::command_reply(0, abc);
    Bytes badXor = emu::reply_record(0, abc);
    // Flipping the last record byte breaks the XOR.
    badXor.back() ^= 0x5A;
    Bytes status60 = emu::reply_record(60, {});
    // Even with a broken XOR, a nonzero status is returned as the result rather than ERR_CRC.
    status60.back() ^= 1;
    Bytes bigLength = emu::reply_record(0, abc);
    // Sets the low byte of the length to claim more bytes than the frame carries.
    bigLength[1] = 40;
    Bytes smallLength = emu::reply_record(0, {});
    smallLength[1] = 1;
    Bytes sixteen = emu::command_reply(0, {0x11, 0x22});
    ASSERT_EQ(sixteen.size(), 16u);

    const ReplyCase cases[] = {
        {"empty payload", emu::command_reply(0), 0, 0, {}, ""},
        {"payload", goodAbc, 0, 0, abc, ""},
        {"status despite bad XOR", emu::nibble_frame(status60), 60, 60, {}, ""},
        {"bad XOR", emu::nibble_frame(badXor), SDK_ERR_CRC, 0, {}, "ERR_CRC"},
        {"no end byte", with_byte(sixteen, 15, 0x30), SDK_ERR_RECV, 0, {}, "ERR_END_FLAG end=0 len=16"},
        {"no start byte", with_byte(goodAbc, 0, 0x30), SDK_ERR_RECV, 0, {}, "CComDevice::_RecvPack.flag1"},
        {"length beyond the frame", emu::nibble_frame(bigLength), SDK_ERR_RECV, 0, {}, ""},
        {"length below 2", emu::nibble_frame(smallLength), SDK_ERR_RECV, 0, {}, ""},
        {"too short", Bytes{0x02, 0x30, 0x30, 0x30, 0x03}, SDK_ERR_RECV, 0, {}, ""},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        exchange_with(c.wire);
        // These sentinel values show whether the call wrote its outputs.
        uint8_t status = 0xEE;
        uint16_t length = 0xEEEE;
        Bytes out(64, 0);
        testing::internal::CaptureStdout();
        const int r = dev._RecvPackP2(&status, &length, out.data(), 0, nullptr);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(r, c.result);
        if (c.result >= 0) {
            EXPECT_EQ(status, c.status);
        }
        if (c.result == 0) {
            EXPECT_EQ(length, c.payload.size());
            EXPECT_EQ(Bytes(out.begin(), out.begin() + length), c.payload);
        }
        EXPECT_NE(printed.find(c.printed), std::string::npos) << printed;
    }
}

// A reply with the largest payload fills the read size exactly, so there is no room left for a
// real end byte.
TEST_F(FrameTest, ReplyFillingTheReadBufferWithoutEndByte) {
    // 4096 bytes on the wire, the last one not the end byte: the message
    // reports 0 for the byte after the buffer instead of reading past it.
    Bytes wire = emu::command_reply(0, pattern(frame::kMaxReplyPayload, 3));
    ASSERT_EQ(wire.size(), frame::kReplyReadSize);
    wire.back() = 0x31;
    exchange_with(wire);
    uint8_t status;
    uint16_t length;
    Bytes out(frame::kMaxReplyPayload);
    testing::internal::CaptureStdout();
    EXPECT_EQ(dev._RecvPackP2(&status, &length, out.data(), 0, nullptr), SDK_ERR_RECV);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERR_END_FLAG end=0 len=4096");
}

// Checks which modes decrypt a reply and how much of the payload is delivered.
TEST_F(FrameTest, ReplyDeliveryByModeAndCapacity) {
    std::memcpy(key, kKey, 16);
    const Bytes plain = pattern(20, 9);
    uint8_t status;
    uint16_t length;
    Bytes out(64, 0xCC);

    exchange_with(emu::command_reply(0, plain, kKey));
    ASSERT_EQ(dev._RecvPackP2(&status, &length, out.data(), 2, key), 0);
    EXPECT_EQ(length, 20);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 20), plain);

    // Every mode other than 0 passes a reply payload through decryption.
    exchange_with(emu::command_reply(0, plain, kKey));
    ASSERT_EQ(dev._RecvPackP2(&status, &length, out.data(), 1, key), 0);
    EXPECT_EQ(length, 20);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 20), plain);

    // A payload that does not decrypt is delivered empty, without failure.
    exchange_with(emu::command_reply(0, Bytes(5, 1)));
    ASSERT_EQ(dev._RecvPackP2(&status, &length, out.data(), 2, key), 0);
    EXPECT_EQ(length, 0);

    // The largest reply a frame holds arrives whole; the commands' smaller
    // reply areas bound what they take (see the command table).
    const Bytes largest = pattern(frame::kMaxReplyPayload, 4);
    // One extra 0xCC byte past the largest payload must stay untouched, which proves nothing is
    // written beyond the payload.
    Bytes whole(frame::kMaxReplyPayload + 1, 0xCC);
    exchange_with(emu::command_reply(0, largest));
    ASSERT_EQ(dev._RecvPackP2(&status, &length, whole.data(), 0, nullptr), 0);
    EXPECT_EQ(length, frame::kMaxReplyPayload);
    EXPECT_EQ(Bytes(whole.begin(), whole.end() - 1), largest);
    EXPECT_EQ(whole.back(), 0xCC);
}

// Width, height and length start at -1, so a value that was never written shows up.
struct ImageResult {
    int result;
    int width, height, length;
    std::string printed;
};

class ImageFrameTest : public FrameTest {
protected:
    // Registers the frame as the module's answer to the command and sends an empty request in the
    // given mode. It then receives into a zeroed work buffer of kImageWorkSize, capturing stdout.
    ImageResult receive(const Bytes& frame, uint8_t command, uint8_t mode, Bytes* data) {
        module.on(command, [frame](const emu::Request&) { return emu::now(frame); });
        std::memcpy(key, kKey, 16);
        ImageResult out{0, -1, -1, -1, ""};
        if (dev._SendPackP2(command, 0, nullptr, mode, key) != 0) return out;
        data->assign(frame::kImageWorkSize, 0);
        uint8_t status = 0;
        testing::internal::CaptureStdout();
        out.result = dev._RecvImagePackP2(&status, &out.length, data->data(), &out.width, &out.height,
                                          command, mode, key);
        out.printed = testing::internal::GetCapturedStdout();
        return out;
    }
};

// A block frame reports its data length as the width and 65534 as the height.
TEST_F(ImageFrameTest, RasterAndBlockInBothModes) {
    const Bytes pixels = pattern(400 * 500, 11);
    const Bytes block = pattern(1000, 12);
    const struct {
        const char* name;
        Bytes frame;
        uint8_t command, mode;
        int width, height;
        const Bytes* data;
    } cases[] = {
        {"raster mode 0", emu::raster_frame(400, 500, pixels), 0x31, 0, 400, 500, &pixels},
        {"raster mode 2", emu::raster_frame(400, 500, pixels, 0, kKey), 0x31, 2, 400, 500, &pixels},
        {"block mode 0", emu::block_frame(block), 0x1F, 0, 1000, 65534, &block},
        {"block mode 2", emu::block_frame(block, 0, kKey), 0x1F, 2, 1008, 65534, &block},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.mode == 2) {
            // An encrypted frame is 11 bytes longer than its padded data. For 200000 bytes of
            // raster, 200016 + 11.
            EXPECT_EQ(c.frame.size(), c.data->size() + 11 + 16 - c.data->size() % 16);
        }
        Bytes data;
        const ImageResult r = receive(c.frame, c.command, c.mode, &data);
        ASSERT_EQ(r.result, 0) << r.printed;
        EXPECT_EQ(r.width, c.width);
        EXPECT_EQ(r.height, c.height);
        EXPECT_EQ(r.length, int(c.data->size()));
        EXPECT_TRUE(std::equal(c.data->begin(), c.data->end(), data.begin()));
    }
}

// Every case fails outward as SDK_ERR_RECV. The inner code, when nonzero, is printed as
// "_RecvImagePack ret:<code>--0x".
TEST_F(ImageFrameTest, MalformedFramesAreRecvErrors) {
    const Bytes pixels = pattern(40 * 50, 13);
    const Bytes good = emu::raster_frame(40, 50, pixels);
    Bytes badXor = good;
    // The byte just before the end byte is the XOR, and flipping it breaks the check.
    badXor[badXor.size() - 2] ^= 1;
    Bytes claimsMore = emu::raster_frame(40, 60, pixels);  // geometry beyond the data sent
    Bytes claimsHuge = emu::raster_frame(0xFFFF, 0xFFFF, pixels);
    Bytes hugeBlock = emu::block_frame(pixels);
    hugeBlock[5] = hugeBlock[6] = hugeBlock[7] = hugeBlock[8] = 0xFF;
    Bytes sizeWord = good;
    sizeWord[1] = 0x00;
    sizeWord[2] = 0x01;
    Bytes otherWord = good;
    otherWord[2] = 0x12;
    Bytes noEnd = good;
    noEnd.back() = 0x00;
    // A mode-0 frame whose data is a multiple of 16 but is not ciphertext. Receiving it in mode 2
    // fails to decrypt.
    const Bytes undecryptable = emu::raster_frame(40, 50, pattern(40 * 50 + 16 - 40 * 50 % 16, 1));
    // Encrypts 1997 bytes for a 40×50 raster: the data decrypts, but the plain size is not 2000.
    const Bytes wrongPlainSize = emu::raster_frame(40, 50, pattern(40 * 50 - 3, 1), 0, kKey);

    const struct {
        const char* name;
        Bytes frame;
        uint8_t mode;
        int inner;  // _RecvImagePack's own code
        const char* printed;
    } cases[] = {
        {"bad XOR", badXor, 0, SDK_ERR_CRC, ""},
        {"status", emu::raster_frame(40, 50, pixels, 34), 0, 34, ""},
        {"size word 1", sizeWord, 0, SDK_ERR_RECV_SIZE, "ERR_Size"},
        {"unknown size word", otherWord, 0, SDK_ERR_RECV, "nDataLen error"},
        {"geometry beyond data", claimsMore, 0, SDK_ERR_RECV, ""},
        {"geometry beyond any buffer", claimsHuge, 0, SDK_ERR_RECV, ""},
        {"block length beyond any buffer", hugeBlock, 2, SDK_ERR_RECV, ""},
        {"no end byte", noEnd, 0, SDK_ERR_RECV, "CComDevice::_RecvPack.flag7"},
        {"no start byte", with_byte(good, 0, 0x55), 0, SDK_ERR_RECV, "_RecvImagePack.flag1"},
        {"mode 2 data that do not decrypt", undecryptable, 2, 0, ""},
        {"mode 2 plain size not the raster", wrongPlainSize, 2, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes data;
        const ImageResult r = receive(c.frame, 0x31, c.mode, &data);
        EXPECT_EQ(r.result, SDK_ERR_RECV);
        EXPECT_NE(r.printed.find(c.printed), std::string::npos) << r.printed;
        if (c.inner != 0) {
            const std::string ret = "_RecvImagePack ret:" + std::to_string(c.inner) + "--0x";
            EXPECT_NE(r.printed.find(ret), std::string::npos) << r.printed;
        }
    }
}

TEST_F(FrameTest, NibbleCoding) {
    uint8_t bytes[3] = {0x00, 0x9F, 0xFF};
    uint8_t chars[7];
    dev._EncData(bytes, 3, chars);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(chars)), "009?\?\?");
    uint8_t back[3];
    dev._DecData(chars, 3, back);
    EXPECT_EQ(Bytes(back, back + 3), Bytes(bytes, bytes + 3));
    // Characters are not validated: 'A' (0x41) counts as nibble 1.
    uint8_t odd[2] = {'A', '1'};
    // Only the low nibble of each character is used, so 'A' and '1' both give 1.
    dev._DecData(odd, 1, back);
    EXPECT_EQ(back[0], 0x11);
}

TEST_F(FrameTest, ModuleVanishingMidReply) {
    const Bytes reply = emu::command_reply(0, pattern(40, 2));
    module.on(0x09, [reply](const emu::Request&) {
        // Only the first 30 bytes of the reply are sent, so the receive stops short of an end
        // byte.
        return emu::Reply{emu::Chunk{0, Bytes(reply.begin(), reply.begin() + 30), true}};
    });
    ASSERT_EQ(dev._SendPackP2(0x09, 0, nullptr, 0, nullptr), 0);
    uint8_t status;
    uint16_t length;
    Bytes out(64);
    EXPECT_EQ(dev._RecvPackP2(&status, &length, out.data(), 0, nullptr), SDK_ERR_RECV);
    link->remove();
    // After the link is removed, the device reports itself as not open.
    EXPECT_EQ(dev.DevicehasOpen(), -1);
}

}  // namespace

namespace {

// Each row shows an 8-digit offset, 16 hex bytes and the characters, with '.' for non-printable
// bytes. A short last row pads each missing byte with three spaces: 12 × 3 here.
TEST(Diagnostics, HexDumpLayout) {
    const unsigned char data[] = "ABCDEFGHIJKLMNOPQRS\x01";
    testing::internal::CaptureStdout();
    display_buffer_hex(data, 20);
    const std::string expected =
        "display_buffer_hex begin.size:20\n"
        "\n  00000000  41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50  ABCDEFGHIJKLMNOP"
        "\n  00000010  51 52 53 01 " + std::string(12 * 3, ' ') + " QRS.\n";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);
}

}  // namespace
