/*
 * libfpdriver engine interface: the AES routines of the payload mode, and the
 * two classes behind the device functions, CComDevice (the module protocol of
 * one call) and CComPort (its serial line), whose member functions the
 * library exports.  Applications normally need only the C functions of
 * fpdriver.h.
 *
 * The AES part has C linkage and is usable from C; the rest is C++.  The
 * classes are not meant as base classes: their type information stays inside
 * the library (code using CComDevice under UBSan takes -fno-sanitize=vptr).
 */
#ifndef FPKIT_FPDRIVER_ENGINE_H
#define FPKIT_FPDRIVER_ENGINE_H

#include <stdint.h>

#include "fpdriver.h"
#include "fpexport.h"

#ifdef __cplusplus
extern "C" {
#endif

/* @@begin DRIVER_ENGINE */

/* One AES cipher context (500 bytes). */
typedef struct AesContext {
    uint32_t encKeys[60]; /* encryption round keys */
    uint32_t decKeys[60]; /* round keys of the equivalent inverse cipher */
    uint32_t chain[4];    /* CBC chaining value */
    uint8_t rounds;       /* 10, 12 or 14 */
    uint8_t cbc;          /* 0 ECB, otherwise CBC */
} AesContext;

/* Key expansion; returns the number of rounds (10/12/14), 0 for a bad length. */
FP_EXPORT int aes_setkey_enc(uint32_t* roundKeys, const unsigned char* key, int keyLength);
/* Encryption schedule, then the decryption schedule derived from it. */
FP_EXPORT int AesGenKeySched(uint32_t* encryptionKeys, uint32_t* decryptionKeys,
                             const unsigned char* key, int keyLength);
/* 0, or -1 for a missing context/key or a key length other than 16, 24, 32.
 * iv (16 bytes) may be null: the chaining value is then left as it was. */
FP_EXPORT int AesCtxIni(AesContext* ctx, const unsigned char* iv, const unsigned char* key,
                        int keyLength, unsigned char cbcFlag);
/* One 16-byte block. */
FP_EXPORT void AesEncBlk(AesContext* ctx, const unsigned char in[16], unsigned char out[16]);
FP_EXPORT void AesDecBlk(AesContext* ctx, const unsigned char in[16], unsigned char out[16]);
/* Whole buffers of 16-byte blocks; -1 for a missing pointer or a bad length. */
FP_EXPORT int AesEncrypt(AesContext* ctx, const unsigned char* in, unsigned char* out,
                         unsigned int length);
FP_EXPORT int AesDecrypt(AesContext* ctx, const unsigned char* in, unsigned char* out,
                         unsigned int length);

/* AES-128-ECB with PKCS#7 padding.  out holds length + 16 bytes. */
FP_EXPORT int Aes_Encrypt(const unsigned char* in, unsigned int length, unsigned char* out,
                          unsigned int* outLength, const unsigned char* key);
/* out holds at least length bytes; -1 for a bad length, SDK_ERR_PARAM for bad padding. */
FP_EXPORT int Aes_Decrypt(const unsigned char* in, unsigned int length, unsigned char* out,
                          unsigned int* outLength, const unsigned char* key);

#ifdef __cplusplus
}  /* extern "C" */

/* PKCS#7: mode 1 pads (out holds length + 16 bytes), mode 0 unpads.  Returns
 * the new length, or SDK_ERR_PARAM (missing input, a pad byte outside 1..16,
 * nothing left). */
FP_EXPORT int _padding(unsigned char* in, int length, int mode, unsigned char* out);

/* The module's serial device "/dev/ttyACM%d", opened raw at 115200 8N1.  The
 * destructor closes it. */
class CComPort {
public:
    FP_EXPORT CComPort();
    FP_EXPORT ~CComPort();
    CComPort(const CComPort&) = delete;
    CComPort& operator=(const CComPort&) = delete;

    /* Opens and configures port n (g_nPort = n); 0, or -1 when it cannot be opened. */
    FP_EXPORT int Open(int n);
    FP_EXPORT void Close();
    /* Re-opens the port of the last successful open (g_nPort). */
    FP_EXPORT int haveOpen();
    /* 0 readable, 1 time-out, -1 error. */
    FP_EXPORT int wait_com_data(int ms);
    /* Collects one reply: bytes received, SDK_ERR_TIMEOUT when the budget ran
     * out, -1 for a closed port or a null buffer. */
    FP_EXPORT int ReadFromCom(unsigned char* buffer, unsigned int length, int budgetMs);
    /* Discards pending input, then writes data; the bytes written, -1 on
     * failure or for null data. */
    FP_EXPORT int com_send_data(unsigned char* data, unsigned int length);
    /* Reads until length bytes or 300 ms of silence; the bytes read (0 for a
     * null buffer). */
    FP_EXPORT int com_recv_data(unsigned char* buffer, unsigned int length);

    int fd() const { return m_fd; }

private:
    int m_fd;
};

/* The module protocol of one call: the command frame (nibble-coded,
 * XOR-checked) and the image frame, with payloads in clear (mode 0) or
 * AES-encrypted under key (mode 2).  The constructor leaves the port closed;
 * every Com_ command re-opens it on g_nPort, sends in mode g_p2 with key
 * g_SessionKey, and the destructor closes it.  The pv functions of fpdriver.h
 * are these commands under the open and busy rules.
 *
 * Null pointers: the commands treat them as their pv functions do.  In the
 * frame layer every pointer is required except the key, the payload of
 * _RecvPackP2 and the data of _RecvImagePackP2 (the bytes are then
 * discarded); a required one that is null gives TRANSPORT_BAD_ARGUMENT
 * (SDK_ERR_PARAM for request data) before anything is sent or read, and the
 * nibble coders just return. */
class CComDevice {
public:
    FP_EXPORT CComDevice();
    FP_EXPORT virtual ~CComDevice();
    CComDevice(const CComDevice&) = delete;
    CComDevice& operator=(const CComDevice&) = delete;

    /* "ttyACM<n>" opens port n (no digits: 0); TRANSPORT_BAD_ARGUMENT for
     * another name or a port number that is negative or out of range, else
     * the port open's 0 or -1. */
    FP_EXPORT int OpenDevice(const char* name);
    /* Closes the port; 0. */
    FP_EXPORT int CloseDevice();
    /* Re-opens the port on g_nPort: 0 usable, -1 otherwise. */
    FP_EXPORT int DevicehasOpen();

    /* Frame layer.  One request: 0 or TRANSPORT_SEND_INCOMPLETE. */
    FP_EXPORT int _SendPack(unsigned char command, unsigned char* payload, unsigned short length,
                            unsigned char mode);
    FP_EXPORT int _SendPackP2(unsigned char command, unsigned short length, unsigned char* payload,
                              unsigned char mode, unsigned char* key);
    /* One reply: 0, the module's non-zero status byte, or SDK_ERR_RECV /
     * SDK_ERR_CRC.  payload holds 2042 bytes. */
    FP_EXPORT int _RecvPack(unsigned char* status, unsigned short* length, unsigned char* payload);
    FP_EXPORT int _RecvPackP2(unsigned char* status, unsigned short* length, unsigned char* payload,
                              unsigned char mode, unsigned char* key);
    /* One image frame into data (up to 399989 bytes): 0, the status byte,
     * SDK_ERR_RECV, SDK_ERR_RECV_SIZE or SDK_ERR_CRC; the P2 form reports
     * every failure as SDK_ERR_RECV. */
    FP_EXPORT int _RecvImagePack(unsigned char* status, int* dataLength, unsigned char* data,
                                 int* width, int* height, unsigned char command,
                                 unsigned char mode);
    FP_EXPORT int _RecvImagePackP2(unsigned char* status, int* dataLength, unsigned char* data,
                                   int* width, int* height, unsigned char command,
                                   unsigned char mode, unsigned char* key);
    /* Nibble coding: two characters 0x30 + nibble a byte (then a NUL), and back. */
    FP_EXPORT void _EncData(unsigned char* bytes, unsigned short count, unsigned char* chars);
    FP_EXPORT void _DecData(unsigned char* chars, unsigned short count, unsigned char* bytes);
    /* Milliseconds of the time of day, truncated to 32 bits. */
    FP_EXPORT static unsigned int GetTickCount();

    /* Module commands: 0, a TransportCode, an SdkErrorCode or
     * MODULE_ERROR_CODE(s) for a module status s (Com_DetectFingerprint
     * answers 0 or 1), as the pv function of the same name (fpdriver.h)
     * without its open and busy rules. */
    FP_EXPORT int Com_GetDeviceVersion(unsigned char* text);
    FP_EXPORT int Com_GetDeviceAlgVersion(unsigned char* text);
    FP_EXPORT int Com_GetDeviceSN(unsigned char* sn);
    FP_EXPORT int Com_GetDeviceUUID(unsigned char* uuid);
    FP_EXPORT int Com_GetDeviceInfo(unsigned char* text);
    FP_EXPORT int Com_SetBps(int code);
    FP_EXPORT int Com_DetectFingerprint();
    FP_EXPORT int Com_LampControl(unsigned short lamp, unsigned short on);
    FP_EXPORT int Com_SetImageType(unsigned char first, unsigned char second, unsigned char* data,
                                   unsigned short length);
    FP_EXPORT int Com_ReadImage(int* value);
    FP_EXPORT int Com_UpImage(unsigned char* image, int* width, int* height);
    /* Command 0x31, the capture's image; 0x97 with the time-out sent to the
     * module and waited for (no pv function). */
    FP_EXPORT int Com_GetFinalImage(unsigned char* image, int* width, int* height);
    FP_EXPORT int Com_GetImageWithTimeOut(unsigned char* image, int* width, int* height,
                                          int timeoutSeconds);
    FP_EXPORT int Com_GetFMR(unsigned char* record, int* length, int timeoutSeconds);
    FP_EXPORT int Com_GenTZFlashBuffer(short first, short second, unsigned char* data,
                                       unsigned short length);
    FP_EXPORT int Com_UPTZFlashBuffer(short first, short second, unsigned char* data,
                                      unsigned short* length);
    FP_EXPORT int Com_DownTZFlashBuffer(short first, short second, unsigned char* data,
                                        unsigned short length);
    FP_EXPORT int Com_MatchTZFlashBuffer(short a, short b, short c, short d);
    FP_EXPORT int Com_SearchFeature(short a, short b, short c, int* id);
    FP_EXPORT int Com_GetStoreNum(int* first, int* second);
    FP_EXPORT int Com_DeleteOneMB(short first, short second);
    FP_EXPORT int Com_ClearFlash();
    FP_EXPORT int Com_GetEmptyTemplte(int* count);
    FP_EXPORT int Com_SetTemplateType(unsigned char type);
    FP_EXPORT int Com_GetTemplateType(unsigned char* type);
    FP_EXPORT int Com_ReadUserData(int index, unsigned char* data, int* length);
    FP_EXPORT int Com_WriteUserData(int index, unsigned char* data, int length);
    /* Lamp on, a finger image, the residual and live checks, a fresh image, lamp off. */
    FP_EXPORT int Com_CaptureFingerprint(unsigned char* image, int* width, int* height,
                                         int timeoutSeconds, int checkResidual, int checkLive);

    CComPort& port() { return m_port; }

private:
    enum class Status { kMapped, kAnswer01 };
    /* _RecvPackP2 delivering at most capacity bytes (the rest is dropped). */
    int RecvPackBounded(unsigned char* status, unsigned short* length, unsigned char* payload,
                        unsigned char mode, unsigned char* key, unsigned int capacity);
    /* Sends one request, waits for the first answer byte, reads the command
     * reply into reply (at most capacity bytes): TRANSPORT_SEND_INCOMPLETE,
     * TRANSPORT_NO_REPLY, a frame failure, or the status mapped to
     * MODULE_ERROR_CODE(s). */
    int Transfer(unsigned char code, unsigned char* payload, unsigned short length,
                 unsigned char* reply, unsigned short* replyLength, unsigned int capacity,
                 Status rule = Status::kMapped);
    /* The same for the image commands 0x1F, 0x31 and 0x97. */
    int ImageTransfer(unsigned char code, unsigned char* payload, unsigned short length,
                      unsigned char* image, int* width, int* height, int waitMs);
    /* Commands that fill a caller's buffer straight from the reply. */
    int ReplyToBuffer(unsigned char code, unsigned char* out, unsigned int capacity);

    CComPort m_port;
};

#endif /* __cplusplus */

/* @@end DRIVER_ENGINE */

#endif /* FPKIT_FPDRIVER_ENGINE_H */
