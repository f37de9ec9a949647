// CComDevice: device naming, the command frame and the image frame.
#include "ComDevice.h"

#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "aes.h"
#include "fpdriver.h"
#include "kit/bytes.h"

void display_buffer_hex(const unsigned char* data, unsigned int size) {
    std::printf("display_buffer_hex begin.size:%d\n", int(size));
    for (unsigned int o = 0; o < size; o += 16) {
        std::printf("\n  %08x  ", o);
        for (unsigned int k = o; k < o + 16; ++k) {
            if (k < size)
                std::printf("%02x ", data[k]);
            else
                std::printf("   ");
        }
        std::printf(" ");
        for (unsigned int k = o; k < o + 16 && k < size; ++k)
            std::putchar(data[k] >= 32 && data[k] < 127 ? data[k] : '.');
    }
    std::printf("\n");
    std::fflush(stdout);
}

CComDevice::CComDevice() = default;

CComDevice::~CComDevice() = default;

int CComDevice::OpenDevice(const char* name) {
    if (!name || std::strncmp(name, "ttyACM", 6) != 0) return TRANSPORT_BAD_ARGUMENT;
    // Decimal number after "ttyACM", as atoi reads it, but range-checked.
    errno = 0;
    char* end = nullptr;
    const long n = std::strtol(name + 6, &end, 10);
    if (errno == ERANGE || n < 0 || n > INT_MAX) return TRANSPORT_BAD_ARGUMENT;
    return m_port.Open(int(n));
}

int CComDevice::CloseDevice() {
    std::puts("CComDevice::CloseDevice");
    std::fflush(stdout);
    m_port.Close();
    return 0;
}

int CComDevice::DevicehasOpen() { return m_port.haveOpen() == 0 ? 0 : -1; }

unsigned int CComDevice::GetTickCount() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    return unsigned(static_cast<unsigned long long>(tv.tv_sec) * 1000u +
                    static_cast<unsigned long long>(tv.tv_usec) / 1000u);
}

// Each byte becomes two characters, 0x30 plus its high nibble and then 0x30 plus its low nibble,
// so 0xA5 becomes 0x3A 0x35. chars must hold 2 * count + 1 bytes, because a NUL follows the last
// pair.
void CComDevice::_EncData(unsigned char* bytes, unsigned short count, unsigned char* chars) {
    if (!chars || (count > 0 && !bytes)) return;
    for (unsigned k = 0; k < count; ++k) {
        chars[2 * k] = uint8_t(0x30 + (bytes[k] >> 4));
        chars[2 * k + 1] = uint8_t(0x30 + (bytes[k] & 15));
    }
    chars[2 * unsigned(count)] = 0;
}

// Reverses _EncData, reading two characters per output byte, so 0x3A 0x35 gives 0xA5. chars must
// hold 2 * count bytes.
void CComDevice::_DecData(unsigned char* chars, unsigned short count, unsigned char* bytes) {
    if (count > 0 && (!chars || !bytes)) return;
    for (unsigned k = 0; k < count; ++k)
        bytes[k] = uint8_t((((chars[2 * k] - 0x30) & 15) << 4) + (chars[2 * k + 1] - 0x30));
}

namespace {

// The seed x lets one checksum run across several pieces of a buffer, as the image frame does for
// its header and its data.
uint8_t xor_of(const uint8_t* p, std::size_t n, uint8_t x = 0) {
    for (std::size_t k = 0; k < n; ++k) x ^= p[k];
    return x;
}

}  // namespace

// The record is a big-endian length p + 4, the command, the mode, two zero bytes, the payload and
// an XOR of everything before it. A 3-byte payload gives a 10-byte record and a 22-byte wire
// frame.
int CComDevice::_SendPack(unsigned char command, unsigned char* payload, unsigned short length,
                          unsigned char mode) {
    const unsigned p = length;
    // The payload is capped so that the record, payload plus 7 bytes, never exceeds kMaxRecord.
    if (p > frame::kMaxRequestPayload || (p > 0 && !payload)) return SDK_ERR_PARAM;
    std::vector<uint8_t> record(p + 7);
    kit::put_be16(record.data(), p + 4);
    record[2] = command;
    record[3] = mode;
    if (p > 0) std::memcpy(record.data() + 6, payload, p);
    record[6 + p] = xor_of(record.data(), 6 + p);

    const unsigned wireLength = 2 * (p + 7) + 2;
    std::vector<uint8_t> wire(wireLength + 1);
    wire[0] = frame::kStart;
    _EncData(record.data(), static_cast<unsigned short>(p + 7), wire.data() + 1);
    // _EncData's terminating NUL lands on this last frame byte, so the end flag must be written
    // after encoding.
    wire[wireLength - 1] = frame::kEnd;

    // A partial write counts as a failure, even though some bytes reached the line.
    const int sent = m_port.com_send_data(wire.data(), wireLength);
    if (sent != int(wireLength)) {
        std::puts("CComDevice::_SendPack.error");
        std::fflush(stdout);
        return TRANSPORT_SEND_INCOMPLETE;
    }
    return 0;
}

// Mode 0 sends the payload as it is and mode 2 sends it AES-encrypted, with 16 spare bytes for the
// cipher's growth. A failed encryption or any other mode sends an empty payload, still tagged with
// the given mode.
int CComDevice::_SendPackP2(unsigned char command, unsigned short length, unsigned char* payload,
                            unsigned char mode, unsigned char* key) {
    if (length > 0 && !payload) return SDK_ERR_PARAM;
    std::vector<uint8_t> work;
    if (length > 0) {
        if (mode == 0) {
            work.assign(payload, payload + length);
        } else if (mode == 2) {
            work.resize(std::size_t(length) + 16);
            unsigned int out = 0;
            if (Aes_Encrypt(payload, length, work.data(), &out, key) == 0)
                work.resize(out);
            else
                work.clear();
        }
    }
    return _SendPack(command, work.data(), static_cast<unsigned short>(work.size()), mode);
}

// Reads one reply of up to kReplyReadSize bytes within kReplyBudgetMs and decodes the nibble pairs
// between the start and end flags. payload must hold up to kMaxReplyPayload bytes.
int CComDevice::_RecvPack(unsigned char* status, unsigned short* length, unsigned char* payload) {
    if (!status || !length || !payload) return TRANSPORT_BAD_ARGUMENT;
    std::vector<uint8_t> buf(frame::kReplyReadSize, 0);
    const int n = m_port.ReadFromCom(buf.data(), frame::kReplyReadSize, frame::kReplyBudgetMs);
    // buf starts zeroed, so a read that fails or returns nothing also fails this start-flag test.
    if (buf[0] != frame::kStart) {
        std::puts("CComDevice::_RecvPack.flag1");
        std::fflush(stdout);
        return SDK_ERR_RECV;
    }
    // The decoded record needs at least 3 bytes: the length field and the status.
    if (n < 0 || (n - 2) / 2 < 3) return SDK_ERR_RECV;
    const unsigned count = unsigned(n - 2) / 2;
    std::vector<uint8_t> d(count);
    _DecData(buf.data() + 1, static_cast<unsigned short>(count), d.data());

    // Reply record: a big-endian length l, the status at byte 2, payload at byte 4 of l - 2 bytes,
    // and at byte l + 2 an XOR of all earlier bytes. A 5-byte payload gives l = 7 and a 10-byte
    // record.
    const unsigned l = kit::get_be16(d.data());
    *status = d[2];
    // A non-zero status is returned as the result before the length or checksum is checked.
    if (d[2] != 0) return d[2];
    if (l < 2 || l + 3 > count) return SDK_ERR_RECV;
    if (xor_of(d.data(), l + 2) != d[l + 2]) {
        std::printf("ERR_CRC");
        std::fflush(stdout);
        return SDK_ERR_CRC;
    }
    // The end flag must be the last byte read, so bytes read after the frame also fail it.
    if (buf[n - 1] != frame::kEnd) {
        const int after = unsigned(n) < frame::kReplyReadSize ? buf[n] : 0;
        std::printf("ERR_END_FLAG end=%d len=%d", after, n);
        std::fflush(stdout);
        return SDK_ERR_RECV;
    }
    // At most (4096 - 2) / 2 = 2047 record bytes arrive, so l is at most 2044 and the payload at
    // most 2042 bytes.
    std::memcpy(payload, d.data() + 4, l - 2);
    *length = static_cast<unsigned short>(l - 2);
    return 0;
}

int CComDevice::_RecvPackP2(unsigned char* status, unsigned short* length, unsigned char* payload,
                            unsigned char mode, unsigned char* key) {
    return RecvPackBounded(status, length, payload, mode, key, frame::kMaxReplyPayload);
}

// Receives one reply and, when mode is non-zero, decrypts it. A failed decryption reports length 0
// and still returns 0. A null payload only reports the length. Otherwise at most capacity bytes
// are copied, and any excess is silently dropped.
int CComDevice::RecvPackBounded(unsigned char* status, unsigned short* length,
                                unsigned char* payload, unsigned char mode, unsigned char* key,
                                unsigned int capacity) {
    if (!status || !length) return TRANSPORT_BAD_ARGUMENT;
    std::vector<uint8_t> work(frame::kReplyWorkSize);
    unsigned short got = 0;
    const int r = _RecvPack(status, &got, work.data());
    if (r != 0) return r;
    if (*status != 0) return *status;

    const uint8_t* plain = work.data();
    unsigned int plainLength = got;
    std::vector<uint8_t> decrypted;
    if (mode != 0) {
        *length = 0;
        plainLength = 0;
        if (got > 0) {
            decrypted.resize(got);
            unsigned int m = 0;
            if (Aes_Decrypt(work.data(), got, decrypted.data(), &m, key) == 0) plainLength = m;
            plain = decrypted.data();
        }
    }
    if (!payload) {
        *length = static_cast<unsigned short>(plainLength);
        return 0;
    }
    const unsigned int delivered = std::min(plainLength, capacity);
    if (delivered > 0) std::memcpy(payload, plain, delivered);
    *length = static_cast<unsigned short>(delivered);
    return 0;
}

// The image frame is raw bytes, not nibble pairs: start flag, big-endian format at 1, status at 3,
// size fields at 5 to 8, data from 9, then the XOR byte and the end flag. With no data it is 11
// bytes.
int CComDevice::_RecvImagePack(unsigned char* status, int* dataLength, unsigned char* data,
                               int* width, int* height, unsigned char command,
                               unsigned char mode) {
    if (!status || !dataLength || !data || !width || !height) return TRANSPORT_BAD_ARGUMENT;
    std::vector<uint8_t> buf(frame::kImageReadSize, 0);
    const int n = m_port.ReadFromCom(buf.data(), frame::kImageReadSize, frame::kImageBudgetMs);
    if (buf[0] != frame::kStart) {
        std::puts("CComDevice::_RecvImagePack.flag1");
        std::fflush(stdout);
        return SDK_ERR_RECV;
    }
    if (n < 11) return SDK_ERR_RECV;
    const uint16_t format = kit::get_be16(buf.data() + 1);
    if (format <= 1) {
        std::puts("ERR_Size");
        std::fflush(stdout);
        return SDK_ERR_RECV_SIZE;
    }
    // The checksum starts over bytes 1 to 4 and continues over the size fields and then the data.
    uint8_t x = xor_of(buf.data() + 1, 4);
    if (buf[3] != 0) {
        *status = buf[3];
        return buf[3];
    }
    x = xor_of(buf.data() + 5, 4, x);

    // Sizes are taken in 64 bits: a frame that claims more than was read is refused.
    const bool padded = mode == 2 && frame::image_data_encrypted(command);
    // Encrypted data are rounded up to the next multiple of 16, and a full 16 is added when the
    // size is already a multiple: 30 becomes 32 and 32 becomes 48.
    auto pad = [padded](uint64_t v) { return padded ? v + 16 - v % 16 : v; };
    uint64_t count;
    // A block frame carries a little-endian byte count; width receives that count and height the
    // kFormatBlock marker, which _RecvImagePackP2 checks.
    if (format == frame::kFormatBlock) {
        count = pad(kit::get_le32(buf.data() + 5));
        *width = int(std::min<uint64_t>(count, INT_MAX));
        *height = frame::kFormatBlock;
    } else if (format == frame::kFormatRaster) {
        const unsigned w = kit::get_be16(buf.data() + 5);
        const unsigned h = kit::get_be16(buf.data() + 7);
        count = pad(uint64_t(w) * h);
        *width = int(w);
        *height = int(h);
    } else {
        std::puts("nDataLen error");
        std::fflush(stdout);
        return SDK_ERR_RECV;
    }
    // data must hold count bytes, at most kMaxImageData. Data are copied before the end flag and
    // checksum are checked, so a frame that fails may still have written data.
    if (9 + count + 2 > uint64_t(n)) return SDK_ERR_RECV;
    std::memcpy(data, buf.data() + 9, count);
    x = xor_of(buf.data() + 9, count, x);
    if (buf[n - 1] != frame::kEnd) {
        std::puts("CComDevice::_RecvPack.flag7");
        std::fflush(stdout);
        return SDK_ERR_RECV;
    }
    if (buf[n - 2] != x) return SDK_ERR_CRC;
    *status = 0;
    *dataLength = int(count);
    return 0;
}

// Receives into a work buffer. When the command's image data are encrypted in mode 2, it decrypts
// them, and a raster's plain length must equal width * height. Every failure becomes SDK_ERR_RECV.
// A null data only reports the length. For other modes a good frame returns 0 without setting
// dataLength.
int CComDevice::_RecvImagePackP2(unsigned char* status, int* dataLength, unsigned char* data,
                                 int* width, int* height, unsigned char command,
                                 unsigned char mode, unsigned char* key) {
    if (!status || !dataLength || !width || !height) return TRANSPORT_BAD_ARGUMENT;
    std::vector<uint8_t> work(frame::kImageWorkSize);
    int got = 0;
    int r = _RecvImagePack(status, &got, work.data(), width, height, command, mode);
    if (r == 0 && mode == 2 && frame::image_data_encrypted(command)) {
        // Decrypt; data that do not decrypt, or whose plain length is not the
        // raster's size, are a failed frame rather than an image.
        std::vector<uint8_t> plain(std::size_t(got) + 16);
        unsigned int m = 0;
        const bool raster = *height != frame::kFormatBlock;
        if (Aes_Decrypt(work.data(), unsigned(got), plain.data(), &m, key) != 0 ||
            (raster && uint64_t(m) != uint64_t(*width) * uint64_t(*height))) {
            r = SDK_ERR_RECV;
        } else {
            if (data) std::memcpy(data, plain.data(), m);
            *dataLength = int(m);
            return 0;
        }
    }
    if (r != 0) {
        std::printf("_RecvImagePack ret:%d--0x%x\n", r, unsigned(r));
        std::fflush(stdout);
        return SDK_ERR_RECV;
    }
    // For a mode other than 0 or 2, nothing is copied and *dataLength is left as it was.
    if (mode == 0 || mode == 2) {
        if (data) std::memcpy(data, work.data(), std::size_t(got));
        *dataLength = got;
    }
    return 0;
}
