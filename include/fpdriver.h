/*
 * libfpdriver: the fingerprint module driver over a CDC-ACM serial port
 * ("/dev/ttyACM%d"), and the error texts of the whole kit.
 *
 * Every function returns 0 for success, a negative ErrorCode (with a text,
 * see pvGetErrorMsg) or a positive TransportCode (without one).
 */
#ifndef FPKIT_FPDRIVER_H
#define FPKIT_FPDRIVER_H

#include "fperror.h"
#include "fpexport.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ======================================================================
 * Device API, exported state, serial transport and frames
 * ====================================================================== */
/* @@begin TRANSPORT */

/* Exported device state.  Applications may read all of it; they set the
 * frame mode byte g_p2 (0 plain, 2 AES payload mode) and the AES-128 key
 * g_SessionKey of that mode.  The library writes neither of those two. */
extern FP_EXPORT int g_DevType;   /* -1 none yet, 0 a "USB" name, 1 a "ttyACM" name */
extern FP_EXPORT int g_haveOpen;  /* 1 while a device is open */
extern FP_EXPORT int g_isDoing;   /* 1 while a call runs, 0 open and idle, -1 not open */
extern FP_EXPORT int g_nPort;     /* n of the last port opened, "/dev/ttyACM%d" */
extern FP_EXPORT unsigned char g_p2;
extern FP_EXPORT unsigned char g_SessionKey[16];

/* "ttyACM<n>" records the device type and opens port n ("/dev/ttyACM<n>",
 * no digits: port 0) once to test it.  FP_OK (also when already open);
 * -1 for a "USB..." name (not supported) or a port that cannot be opened;
 * TRANSPORT_BAD_ARGUMENT for any other name, a null name or a negative port. */
FP_EXPORT int pvOpenDevice(const char* name);
/* Marks the device closed: FP_OK (also when it was not open). */
FP_EXPORT int pvCloseDevice(void);
/* No device discovery: all arguments are ignored; returns FP_OK. */
FP_EXPORT int pvGetDeviceList(int a, int b, int c, void* d, void* e);
/* Writes "DriverDll v1.0.0 20230208" (26 bytes with the NUL) once a "ttyACM"
 * device was named, else nothing.  FP_OK, SDK_ERR_BUSY while another call
 * runs, or TRANSPORT_BAD_ARGUMENT for a null text. */
FP_EXPORT int pvGetDriverDllVersion(char* text);
/* A running capture cannot be cancelled; returns FP_OK. */
FP_EXPORT int pvCancelGetImage(void);

/* @@end TRANSPORT */

/* ======================================================================
 * Module commands, capture and error texts
 * ====================================================================== */
/* @@begin COMMANDS */

/* Every function below sends one command to the module and returns FP_OK,
 * SDK_ERR_NOT_OPEN when no device is open, SDK_ERR_BUSY while another call
 * runs, TRANSPORT_REOPEN_FAILED (port not re-opened), TRANSPORT_SEND_INCOMPLETE,
 * TRANSPORT_NO_REPLY (no answer within a second), SDK_ERR_RECV (malformed
 * answer), SDK_ERR_CRC (XOR mismatch), or MODULE_ERROR_CODE(s) for a module
 * status s; further codes are named at each function.  Text, serial and
 * record outputs receive the module's bytes without a terminating NUL (pass
 * zeroed buffers); they hold the longest reply of a command frame, 2042
 * bytes.  A null text, serial or info buffer, or a null capture image, gives
 * TRANSPORT_BAD_ARGUMENT, and null data for pvSetImageType (or of a non-zero
 * length for pvDownTZFlashBuffer and pvWriteUserData) SDK_ERR_PARAM, before
 * anything is sent; every other output pointer may be null: the command runs
 * and that output is not written. */
/* Device version, module algorithm version, serial number, UUID: the answer
 * into the buffer; TRANSPORT_BAD_ARGUMENT (nothing sent) for a null buffer. */
FP_EXPORT int pvGetDeviceVersion(unsigned char* text);
FP_EXPORT int pvGetDeviceAlgVersion(unsigned char* text);
/* One NUL-terminated line "deviceId:%d imgWidth:%d ..." (text holds 116
 * bytes; a line of zeros after a failed exchange); TRANSPORT_BAD_ARGUMENT
 * for a null text. */
FP_EXPORT int pvGetDeviceInfo(char* text);
FP_EXPORT int pvGetDeviceSN(unsigned char* sn);
FP_EXPORT int pvGetDeviceUUID(unsigned char* uuid);
/* Sends the rate code (low byte); the driver itself stays at 115200 baud. */
FP_EXPORT int pvSetBps(int code);
/* The module's answer 0 or 1, or a failure code. */
FP_EXPORT int pvDetectFingerprint(void);
/* lamp 0 or 1 on (on non-zero); anything else switches the lamps off. */
FP_EXPORT int pvLampControl(unsigned short lamp, unsigned short on);
/* data: at most 30 bytes; SDK_ERR_PARAM (nothing sent) when longer or null. */
FP_EXPORT int pvSetImageType(unsigned char first, unsigned char second, unsigned char* data,
                             unsigned short length);
/* *value: the module's byte 0..255 (0 after a failed exchange). */
FP_EXPORT int pvReadImage(int* value);
/* The module's image into image (200000 bytes for its 400x500 images) with
 * its width and height.  Image exchanges report a bad frame, or a module
 * status, as SDK_ERR_RECV. */
FP_EXPORT int pvUpImage(unsigned char* image, int* width, int* height, unsigned char reserved);
/* Lamp on, a finger image, optional residual and live checks (level 3), a
 * fresh image returned in image (200000 bytes for the module's 400x500),
 * lamp off.  FP_OK; SDK_ERR_TIMEOUT (no finger within timeoutSeconds);
 * SDK_ERR_RESIDUAL_FINGER; SDK_ERR_FAKE_FINGER; a detector's own code
 * (LIVE_ERR_IMAGE_SIZE for an image that is not 400x500); LIVE_ERR_INIT when
 * a detector cannot be released; SDK_ERR_NOT_OPEN (port lost),
 * SDK_ERR_WAIT_RECV or SDK_ERR_RECV from an image exchange;
 * TRANSPORT_BAD_ARGUMENT for a null image. */
FP_EXPORT int pvCaptureFingerprint(unsigned char* image, int* width, int* height, int timeoutSeconds,
                                   int checkResidual, int checkLive, unsigned char reserved);
/* The module's record into record (up to 2042 bytes), its length in *length. */
FP_EXPORT int pvGetFMR(unsigned char* record, int* length, int timeoutSeconds, unsigned char reserved);
/* Template store commands; the 16-bit arguments are passed to the module as
 * given.  GenTZ sends data[0] (0 without data); UPTZ receives a template
 * into data (up to 2042 bytes) and its length. */
FP_EXPORT int pvGenTZFlashBuffer(short first, short second, unsigned char* data, unsigned short length);
FP_EXPORT int pvUPTZFlashBuffer(short first, short second, unsigned char* data, unsigned short* length,
                                unsigned char reserved);
/* data: at most 1024 bytes; SDK_ERR_PARAM (nothing sent) when longer or null. */
FP_EXPORT int pvDownTZFlashBuffer(short first, short second, unsigned char* data, unsigned short length,
                                  unsigned char reserved);
/* The outcome is the module status: FP_OK or MODULE_ERROR_CODE(s). */
FP_EXPORT int pvMatchTZFlashBuffer(short a, short b, short c, short d);
/* *id: the module's 16-bit answer (0 after a failed exchange). */
FP_EXPORT int pvSearchFeature(short a, short b, short c, int* id);
/* *first, *second: the module's two 16-bit answers (0 after a failure). */
FP_EXPORT int pvGetStoreNum(int* first, int* second);
/* Deletes stored templates as the arguments say; clears the whole store. */
FP_EXPORT int pvDeleteOneMB(short first, short second);
FP_EXPORT int pvClearFlash(void);
/* *count: the module's 16-bit answer (0 after a failure). */
FP_EXPORT int pvGetEmptyTemplte(int* count);
/* Sets and reads the module's template type byte. */
FP_EXPORT int pvSetTemplateType(unsigned char type);
FP_EXPORT int pvGetTemplateType(unsigned char* type);
/* data holds 2048 bytes; a length outside 0..2048 gives SDK_ERR_RECV_SIZE
 * (data not written, *length as received). */
FP_EXPORT int pvReadUserData(int index, unsigned char* data, int* length);
/* length: 0..3067 bytes; SDK_ERR_PARAM (nothing sent) otherwise. */
FP_EXPORT int pvWriteUserData(int index, unsigned char* data, int length);

/* The text of any code of the kit, "unknown error" for values without one.
 * One static buffer serves every call: copy the text before the next call. */
FP_EXPORT char* pvGetErrorMsg(int code);

/* @@end COMMANDS */

#ifdef __cplusplus
}
#endif

#endif /* FPKIT_FPDRIVER_H */
