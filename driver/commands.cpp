// The module command set: one exchange per command, its request payload, the
// unpacking of its answer and the mapping of the module status.
#include <algorithm>
#include <climits>
#include <initializer_list>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ComDevice.h"
#include "fpdriver.h"
#include "kit/bytes.h"

namespace {

// The wait for the first reply data in Transfer, and in the 0x1F and 0x31 image commands.
constexpr int kAnswerWaitMs = 1000;
constexpr unsigned kSmallArea = 10;        // 0x22, 0x69, 0x6E, 0x6F
constexpr unsigned kInfoArea = 1024;       // 0x99
constexpr unsigned kUserDataArea = 3072;   // 0x9B reply, 0x9C request
// A user-data length outside 0..2048 is refused before anything is copied.
constexpr int kMaxUserData = 2048;         // what a caller's buffer holds
constexpr unsigned kMaxTemplate = 1024;    // 0x6D request
constexpr unsigned kImageTypeData = 30;    // 0x3F

// Time-out in milliseconds as sent to the module (32 bits on the wire).
uint32_t wire_ms(int seconds) { return uint32_t(int64_t(seconds) * 1000); }

// 16-bit arguments, big-endian (two's complement), one after the other.
void put_args(unsigned char* p, std::initializer_list<short> args) {
    // Each short is written as its 16-bit two's complement. For example -1 becomes FF FF and 300
    // becomes 01 2C. p needs two bytes per argument.
    for (short a : args) {
        kit::put_be16(p, uint16_t(a));
        p += 2;
    }
}

// The local wait is clamped to the range 0..INT_MAX, while wire_ms wraps to 32 bits. For example
// -1 second becomes 0 here but 0xFFFFFC18 on the wire.
int wait_ms(int seconds) {
    return int(std::clamp<int64_t>(int64_t(seconds) * 1000, 0, INT_MAX));
}

}  // namespace

// Send, wait and bounded receive all use the shared g_p2 and the session key. Errors from sending
// or receiving pass through unchanged. A positive module status is mapped through
// MODULE_ERROR_CODE, except that under kAnswer01 a status of 1 is returned as a plain 1.
int CComDevice::Transfer(unsigned char code, unsigned char* payload, unsigned short length,
                         unsigned char* reply, unsigned short* replyLength, unsigned int capacity,
                         Status rule) {
    int r = _SendPackP2(code, length, payload, g_p2, g_SessionKey);
    if (r != 0) return r;
    if (m_port.wait_com_data(kAnswerWaitMs) != 0) return TRANSPORT_NO_REPLY;
    unsigned char status = 0;
    unsigned short got = 0;
    r = RecvPackBounded(&status, &got, reply, g_p2, g_SessionKey, capacity);
    // The received length is reported whether or not the receive succeeded.
    if (replyLength) *replyLength = got;
    if (r > 0) return (rule == Status::kAnswer01 && r == 1) ? 1 : MODULE_ERROR_CODE(r);
    return r;
}

int CComDevice::ImageTransfer(unsigned char code, unsigned char* payload, unsigned short length,
                              unsigned char* image, int* width, int* height, int waitMs) {
    // Only 0x1F reports transport codes. The other image codes return SDK codes, where a positive
    // wait result means a time-out and a negative one a receive-wait error.
    const bool finalImage = code != 0x1F;
    if (DevicehasOpen() != 0)
        return finalImage ? int(SDK_ERR_NOT_OPEN) : int(TRANSPORT_REOPEN_FAILED);
    int r = _SendPackP2(code, length, payload, g_p2, g_SessionKey);
    if (r != 0) return r;
    const int w = m_port.wait_com_data(waitMs);
    if (w != 0) {
        if (!finalImage) return TRANSPORT_NO_REPLY;
        return w > 0 ? int(SDK_ERR_TIMEOUT) : int(SDK_ERR_WAIT_RECV);
    }
    // The frame layer writes the geometry once it has read it, so a frame that
    // fails before that leaves the caller's values as they were.
    unsigned char status = 0;
    // The dummy slots give the frame layer somewhere to write the geometry when the caller passes
    // null pointers.
    int dataLength = 0, unusedWidth = 0, unusedHeight = 0;
    return _RecvImagePackP2(&status, &dataLength, image, width ? width : &unusedWidth,
                            height ? height : &unusedHeight, code, g_p2, g_SessionKey);
}

// Handles a query with no request payload whose whole reply lands in out. The four version and ID
// callers pass kMaxReplyPayload, so their buffers must be that large.
int CComDevice::ReplyToBuffer(unsigned char code, unsigned char* out, unsigned int capacity) {
    if (DevicehasOpen() != 0) return TRANSPORT_REOPEN_FAILED;
    if (!out) return TRANSPORT_BAD_ARGUMENT;
    return Transfer(code, nullptr, 0, out, nullptr, capacity);
}

int CComDevice::Com_GetDeviceVersion(unsigned char* text) {
    return ReplyToBuffer(0x09, text, frame::kMaxReplyPayload);
}

int CComDevice::Com_GetDeviceAlgVersion(unsigned char* text) {
    return ReplyToBuffer(0x29, text, frame::kMaxReplyPayload);
}

int CComDevice::Com_GetDeviceSN(unsigned char* sn) {
    return ReplyToBuffer(0x0E, sn, frame::kMaxReplyPayload);
}

int CComDevice::Com_GetDeviceUUID(unsigned char* uuid) {
    return ReplyToBuffer(0x40, uuid, frame::kMaxReplyPayload);
}

int CComDevice::Com_GetDeviceInfo(unsigned char* text) {
    if (DevicehasOpen() != 0) return TRANSPORT_REOPEN_FAILED;
    if (!text) return TRANSPORT_BAD_ARGUMENT;
    unsigned char area[kInfoArea] = {0};
    // The zeroed area means any value a short or failed reply leaves unfilled reads as 0. The text
    // is still built, and r is returned.
    const int r = Transfer(0x99, nullptr, 0, area, nullptr, sizeof area);
    int v[6];
    // These are six little-endian 32-bit values, unlike the big-endian 16-bit fields of the other
    // commands.
    for (int k = 0; k < 6; ++k) v[k] = int(kit::get_le32(area + 4 * k));
    // The longest line, with six 11-character values, takes 116 bytes.
    std::snprintf(reinterpret_cast<char*>(text), 116,
                  "deviceId:%d imgWidth:%d imgHeight:%d ppi:%d hwVer:%d fwVer:%d", v[0], v[1],
                  v[2], v[3], v[4], v[5]);
    return r;
}

int CComDevice::Com_SetBps(int code) {
    if (DevicehasOpen() != 0) return TRANSPORT_REOPEN_FAILED;
    // Only the low byte of code is sent.
    unsigned char p[1] = {uint8_t(code & 0xFF)};
    return Transfer(0x3E, p, sizeof p, nullptr, nullptr, 0);
}

int CComDevice::Com_DetectFingerprint() {
    if (DevicehasOpen() != 0) return TRANSPORT_REOPEN_FAILED;
    // Returning status 1 unmapped lets the caller tell that answer apart from success (0) and from
    // errors.
    return Transfer(0x21, nullptr, 0, nullptr, nullptr, 0, Status::kAnswer01);
}

int CComDevice::Com_LampControl(unsigned short lamp, unsigned short on) {
    if (DevicehasOpen() != 0) return TRANSPORT_REOPEN_FAILED;
    // The mapping is: off gives 0, lamp 0 on gives 1, lamp 1 on gives 2, and any other lamp sends
    // 0, the same byte as off.
    unsigned char p[1] = {uint8_t(on == 0 ? 0x00 : lamp == 0 ? 0x01 : lamp == 1 ? 0x02 : 0x00)};
    return Transfer(0x3C, p, sizeof p, nullptr, nullptr, 0);
}

int CComDevice::Com_SetImageType(unsigned char first, unsigned char second, unsigned char* data,
                                 unsigned short length) {
    if (DevicehasOpen() != 0) return TRANSPORT_REOPEN_FAILED;
    if (!data || length > kImageTypeData) return SDK_ERR_PARAM;
    // The payload is always 32 bytes, with the data zero-filled to 30. For example, a length of 4
    // leaves 26 zero bytes.
    unsigned char p[2 + kImageTypeData] = {first, second};
    std::memcpy(p + 2, data, length);
    return Transfer(0x3F, p, sizeof p, nullptr, nullptr, 0);
}

int CComDevice::Com_ReadImage(int* value) {
    if (DevicehasOpen() != 0) return TRANSPORT_REOPEN_FAILED;
    unsigned char area[kSmallArea] = {0};
    const int r = Transfer(0x22, nullptr, 0, area, nullptr, sizeof area);
    // Only the first reply byte is reported. The zeroed area makes it 0 when no reply data
    // arrived.
    if (value) *value = area[0];
    return r;
}

int CComDevice::Com_UpImage(unsigned char* image, int* width, int* height) {
    return ImageTransfer(0x1F, nullptr, 0, image, width, height, kAnswerWaitMs);
}

int CComDevice::Com_GetFinalImage(unsigned char* image, int* width, int* height) {
    return ImageTransfer(0x31, nullptr, 0, image, width, height, kAnswerWaitMs);
}

int CComDevice::Com_GetImageWithTimeOut(unsigned char* image, int* width, int* height,
                                        int timeoutSeconds) {
    unsigned char p[4];
    kit::put_be32(p, wire_ms(timeoutSeconds));
    // The module gets the time-out in milliseconds, and the local wait uses the same figure
    // clamped.
    return ImageTransfer(0x97, p, sizeof p, image, width, height, wait_ms(timeoutSeconds));
}

int CComDevice::Com_GetFMR(unsigned char* record, int* length, int timeoutSeconds) {
    if (DevicehasOpen() != 0) return TRANSPORT_REOPEN_FAILED;
    unsigned char p[4];
    kit::put_be32(p, wire_ms(timeoutSeconds));
    unsigned short got = 0;
    // record must hold kMaxReplyPayload bytes. length is set even when the exchange fails.
    const int r = Transfer(0x98, p, sizeof p, record, &got, frame::kMaxReplyPayload);
    if (length) *length = got;
    return r;
}

int CComDevice::Com_GenTZFlashBuffer(short first, short second, unsigned char* data,
                                     unsigned short length) {
    if (DevicehasOpen() != 0) return TRANSPORT_REOPEN_FAILED;
    unsigned char p[5];
    put_args(p, {first, second});
    // Only the first data byte is sent, or 0 when there is no data.
    p[4] = (data && length > 0) ? data[0] : 0;
    return Transfer(0x68, p, sizeof p, nullptr, nullptr, 0);
}

int CComDevice::Com_UPTZFlashBuffer(short first, short second, unsigned char* data,
                                    unsigned short* length) {
    if (DevicehasOpen() != 0) return TRANSPORT_REOPEN_FAILED;
    unsigned char p[4];
    put_args(p, {first, second});
    unsigned short got = 0;
    // data must hold kMaxReplyPayload bytes.
    const int r = Transfer(0x6C, p, sizeof p, data, &got, frame::kMaxReplyPayload);
    if (length) *length = got;
    return r;
}

int CComDevice::Com_DownTZFlashBuffer(short first, short second, unsigned char* data,
                                      unsigned short length) {
    if (DevicehasOpen() != 0) return TRANSPORT_REOPEN_FAILED;
    if (length > kMaxTemplate || (length > 0 && !data)) return SDK_ERR_PARAM;
    // This fixed buffer of 1028 bytes fits the largest template allowed by the check above. Only 4
    // + length bytes of it are sent.
    unsigned char p[4 + kMaxTemplate];
    put_args(p, {first, second});
    if (length > 0) std::memcpy(p + 4, data, length);
    return Transfer(0x6D, p, static_cast<unsigned short>(4 + length), nullptr, nullptr, 0);
}

int CComDevice::Com_MatchTZFlashBuffer(short a, short b, short c, short d) {
    if (DevicehasOpen() != 0) return TRANSPORT_REOPEN_FAILED;
    unsigned char p[8];
    put_args(p, {a, b, c, d});
    return Transfer(0x62, p, sizeof p, nullptr, nullptr, 0);
}

int CComDevice::Com_SearchFeature(short a, short b, short c, int* id) {
    if (DevicehasOpen() != 0) return TRANSPORT_REOPEN_FAILED;
    unsigned char p[6];
    put_args(p, {a, b, c});
    unsigned char area[kSmallArea] = {0};
    const int r = Transfer(0x69, p, sizeof p, area, nullptr, sizeof area);
    // The id is the first two reply bytes, big-endian. It is 0 when nothing arrived.
    if (id) *id = kit::get_be16(area);
    return r;
}

int CComDevice::Com_GetStoreNum(int* first, int* second) {
    if (DevicehasOpen() != 0) return TRANSPORT_REOPEN_FAILED;
    unsigned char area[kSmallArea] = {0};
    const int r = Transfer(0x6E, nullptr, 0, area, nullptr, sizeof area);
    if (first) *first = kit::get_be16(area);
    if (second) *second = kit::get_be16(area + 2);
    return r;
}

int CComDevice::Com_DeleteOneMB(short first, short second) {
    if (DevicehasOpen() != 0) return TRANSPORT_REOPEN_FAILED;
    unsigned char p[4];
    put_args(p, {first, second});
    return Transfer(0x6A, p, sizeof p, nullptr, nullptr, 0);
}

int CComDevice::Com_ClearFlash() {
    if (DevicehasOpen() != 0) return TRANSPORT_REOPEN_FAILED;
    return Transfer(0x6B, nullptr, 0, nullptr, nullptr, 0);
}

int CComDevice::Com_GetEmptyTemplte(int* count) {
    if (DevicehasOpen() != 0) return TRANSPORT_REOPEN_FAILED;
    unsigned char area[kSmallArea] = {0};
    const int r = Transfer(0x6F, nullptr, 0, area, nullptr, sizeof area);
    if (count) *count = kit::get_be16(area);
    return r;
}

int CComDevice::Com_SetTemplateType(unsigned char type) {
    if (DevicehasOpen() != 0) return TRANSPORT_REOPEN_FAILED;
    unsigned char p[1] = {type};
    return Transfer(0x3B, p, sizeof p, nullptr, nullptr, 0);
}

int CComDevice::Com_GetTemplateType(unsigned char* type) {
    if (DevicehasOpen() != 0) return TRANSPORT_REOPEN_FAILED;
    // A capacity of 1 lets at most one byte reach type.
    return Transfer(0x2D, nullptr, 0, type, nullptr, 1);
}

int CComDevice::Com_ReadUserData(int index, unsigned char* data, int* length) {
    if (DevicehasOpen() != 0) return TRANSPORT_REOPEN_FAILED;
    unsigned char p[1] = {uint8_t(index & 0xFF)};
    std::vector<unsigned char> area(kUserDataArea, 0);
    const int r = Transfer(0x9B, p, sizeof p, area.data(), nullptr, kUserDataArea);
    // The reply starts with a 4-byte little-endian length, followed by the data. The raw length
    // reaches the caller even when it is out of range. data must hold 2048 bytes.
    const int n = int(kit::get_le32(area.data()));
    if (length) *length = n;
    if (n < 0 || n > kMaxUserData) return SDK_ERR_RECV_SIZE;
    if (data && n > 0) std::memcpy(data, area.data() + 4, std::size_t(n));
    return r;
}

int CComDevice::Com_WriteUserData(int index, unsigned char* data, int length) {
    if (DevicehasOpen() != 0) return TRANSPORT_REOPEN_FAILED;
    // 3067 is 3072 minus the 5-byte header of one index byte and a 4-byte little-endian length.
    // For example, 10 data bytes make a 15-byte payload.
    if (length < 0 || unsigned(length) > kUserDataArea - 5 || (length > 0 && !data))
        return SDK_ERR_PARAM;
    std::vector<unsigned char> p(5 + std::size_t(length));
    p[0] = uint8_t(index & 0xFF);
    kit::put_le32(p.data() + 1, uint32_t(length));
    if (length > 0) std::memcpy(p.data() + 5, data, std::size_t(length));
    return Transfer(0x9C, p.data(), static_cast<unsigned short>(p.size()), nullptr, nullptr, 0);
}
