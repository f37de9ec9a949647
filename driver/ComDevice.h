// CComDevice: the module protocol object of one exported call.  It owns the
// call's serial port and speaks the two frame formats to the module: the
// nibble-coded command frame and the raw image frame, both XOR-checked, with
// payloads in clear (mode 0) or AES-encrypted (mode 2).
#ifndef FPDRIVER_COMDEVICE_H
#define FPDRIVER_COMDEVICE_H

#include <cstddef>
#include <cstdint>

#include "ComPort.h"

namespace frame {
constexpr uint8_t kStart = 0x02;
constexpr uint8_t kEnd = 0x03;
constexpr unsigned kMaxRecord = 9216;               // request record R
constexpr unsigned kMaxRequestPayload = kMaxRecord - 7;
constexpr unsigned kReplyReadSize = 4096;           // command reply, on the wire
constexpr unsigned kMaxReplyPayload = 2042;         // what fits in that read
constexpr unsigned kReplyWorkSize = 102400;
constexpr int kReplyBudgetMs = 1000;
constexpr unsigned kImageReadSize = 400000;         // image frame, raw
constexpr unsigned kMaxImageData = kImageReadSize - 11;
constexpr unsigned kImageWorkSize = 1920100;
constexpr int kImageBudgetMs = 15000;
constexpr uint16_t kFormatRaster = 0xFFFF;
constexpr uint16_t kFormatBlock = 0xFFFE;
// Commands whose image-frame data are encrypted in mode 2.
inline bool image_data_encrypted(uint8_t command) {
    return command == 0x31 || command == 0x1F || command == 0x97;
}
}  // namespace frame

// Diagnostic dump of a buffer: offsets, hex cells and printable characters.
void display_buffer_hex(const unsigned char* data, unsigned int size);

class CComDevice {
public:
    CComDevice();
    virtual ~CComDevice();
    CComDevice(const CComDevice&) = delete;
    CComDevice& operator=(const CComDevice&) = delete;

    // Port number after "ttyACM" (none gives 0); 0x8204 when negative or out
    // of range, else the port open's 0 or -1.
    int OpenDevice(const char* name);
    int CloseDevice();
    // Re-opens the port on g_nPort: 0 usable, -1 otherwise.
    int DevicehasOpen();

    // Frame layer.
    int _SendPack(unsigned char command, unsigned char* payload, unsigned short length,
                  unsigned char mode);
    int _SendPackP2(unsigned char command, unsigned short length, unsigned char* payload,
                    unsigned char mode, unsigned char* key);
    int _RecvPack(unsigned char* status, unsigned short* length, unsigned char* payload);
    // capacity bounds what is delivered into payload (the rest is dropped).
    int _RecvPackP2(unsigned char* status, unsigned short* length, unsigned char* payload,
                    unsigned char mode, unsigned char* key,
                    unsigned int capacity = frame::kMaxReplyPayload);
    int _RecvImagePack(unsigned char* status, int* dataLength, unsigned char* data, int* width,
                       int* height, unsigned char command, unsigned char mode);
    int _RecvImagePackP2(unsigned char* status, int* dataLength, unsigned char* data,
                         int* width, int* height, unsigned char command, unsigned char mode,
                         unsigned char* key);
    void _EncData(unsigned char* bytes, unsigned short count, unsigned char* chars);
    void _DecData(unsigned char* chars, unsigned short count, unsigned char* bytes);
    static unsigned int GetTickCount();

    // Module commands: 0, a TransportCode, an SdkErrorCode or -200000 - s for
    // a module status s (Com_DetectFingerprint answers 0 or 1).
    int Com_GetDeviceVersion(unsigned char* text);
    int Com_GetDeviceAlgVersion(unsigned char* text);
    int Com_GetDeviceSN(unsigned char* sn);
    int Com_GetDeviceUUID(unsigned char* uuid);
    int Com_GetDeviceInfo(unsigned char* text);
    int Com_SetBps(int code);
    int Com_DetectFingerprint();
    int Com_LampControl(unsigned short lamp, unsigned short on);
    int Com_SetImageType(unsigned char first, unsigned char second, unsigned char* data,
                         unsigned short length);
    int Com_ReadImage(int* value);
    int Com_UpImage(unsigned char* image, int* width, int* height);
    int Com_GetFinalImage(unsigned char* image, int* width, int* height);
    int Com_GetImageWithTimeOut(unsigned char* image, int* width, int* height,
                                int timeoutSeconds);
    int Com_GetFMR(unsigned char* record, int* length, int timeoutSeconds);
    int Com_GenTZFlashBuffer(short first, short second, unsigned char* data,
                             unsigned short length);
    int Com_UPTZFlashBuffer(short first, short second, unsigned char* data,
                            unsigned short* length);
    int Com_DownTZFlashBuffer(short first, short second, unsigned char* data,
                              unsigned short length);
    int Com_MatchTZFlashBuffer(short a, short b, short c, short d);
    int Com_SearchFeature(short a, short b, short c, int* id);
    int Com_GetStoreNum(int* first, int* second);
    int Com_DeleteOneMB(short first, short second);
    int Com_ClearFlash();
    int Com_GetEmptyTemplte(int* count);
    int Com_SetTemplateType(unsigned char type);
    int Com_GetTemplateType(unsigned char* type);
    int Com_ReadUserData(int index, unsigned char* data, int* length);
    int Com_WriteUserData(int index, unsigned char* data, int length);

    // Lamp on, a finger image, the residual and live checks, a fresh image, lamp off.
    int Com_CaptureFingerprint(unsigned char* image, int* width, int* height,
                               int timeoutSeconds, int checkResidual, int checkLive);

    CComPort& port() { return m_port; }

private:
    enum class Status { kMapped, kAnswer01 };
    // Send one request, wait for the first answer byte, read the command
    // reply into reply (at most capacity bytes): 0x8102, 0x9002, a frame
    // failure, or the module status mapped to -200000 - s.
    int Transfer(unsigned char code, unsigned char* payload, unsigned short length,
                 unsigned char* reply, unsigned short* replyLength, unsigned int capacity,
                 Status rule = Status::kMapped);
    // The same for the image commands 0x1F, 0x31 and 0x97.
    int ImageTransfer(unsigned char code, unsigned char* payload, unsigned short length,
                      unsigned char* image, int* width, int* height, int waitMs);
    // Commands that fill a caller's buffer straight from the reply.
    int ReplyToBuffer(unsigned char code, unsigned char* out, unsigned int capacity);

    CComPort m_port;
};

#endif  // FPDRIVER_COMDEVICE_H
