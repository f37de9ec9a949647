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

/* "ttyACM<n>" opens port n; "USB..." names are not supported (-1); any other
 * name, a null name or a port number out of range gives 0x8204. */
FP_EXPORT int pvOpenDevice(const char* name);
FP_EXPORT int pvCloseDevice(void);
/* No device discovery: all arguments are ignored; returns 0. */
FP_EXPORT int pvGetDeviceList(int a, int b, int c, void* d, void* e);
/* Writes "DriverDll v1.0.0 20230208" (26 bytes with the NUL) once a "ttyACM"
 * device was named; -400023 while another call runs; 0x8204 for a null text. */
FP_EXPORT int pvGetDriverDllVersion(char* text);
/* A running capture cannot be cancelled; returns 0. */
FP_EXPORT int pvCancelGetImage(void);

/* @@end TRANSPORT */

/* ======================================================================
 * Module commands, capture and error texts
 * ====================================================================== */
/* @@begin COMMANDS */

/* Every function below returns -400021 when no device is open and -400023
 * while another call runs.  Text, serial and record outputs receive the
 * module's bytes without a terminating NUL (pass zeroed buffers); they hold
 * the longest reply of a command frame, 2042 bytes.  A null text, serial or
 * info buffer, or a null capture image, gives 0x8204, and null data for
 * pvSetImageType (or of a non-zero length for pvDownTZFlashBuffer and
 * pvWriteUserData) -400001, before anything is sent; every other output
 * pointer may be null: the command runs and that output is not written. */
FP_EXPORT int pvGetDeviceVersion(unsigned char* text);
FP_EXPORT int pvGetDeviceAlgVersion(unsigned char* text);
/* One line "deviceId:%d imgWidth:%d ..." (text holds 116 bytes). */
FP_EXPORT int pvGetDeviceInfo(char* text);
FP_EXPORT int pvGetDeviceSN(unsigned char* sn);
FP_EXPORT int pvGetDeviceUUID(unsigned char* uuid);
FP_EXPORT int pvSetBps(int code);
/* The module's answer 0 or 1, or a failure code. */
FP_EXPORT int pvDetectFingerprint(void);
FP_EXPORT int pvLampControl(unsigned short lamp, unsigned short on);
/* data: at most 30 bytes. */
FP_EXPORT int pvSetImageType(unsigned char first, unsigned char second, unsigned char* data,
                             unsigned short length);
FP_EXPORT int pvReadImage(int* value);
FP_EXPORT int pvUpImage(unsigned char* image, int* width, int* height, unsigned char reserved);
/* Lamp on, a finger image, optional residual and live checks (level 3), a
 * fresh image returned in image (200000 bytes for the module's 400x500). */
FP_EXPORT int pvCaptureFingerprint(unsigned char* image, int* width, int* height, int timeoutSeconds,
                                   int checkResidual, int checkLive, unsigned char reserved);
FP_EXPORT int pvGetFMR(unsigned char* record, int* length, int timeoutSeconds, unsigned char reserved);
FP_EXPORT int pvGenTZFlashBuffer(short first, short second, unsigned char* data, unsigned short length);
FP_EXPORT int pvUPTZFlashBuffer(short first, short second, unsigned char* data, unsigned short* length,
                                unsigned char reserved);
/* data: at most 1024 bytes. */
FP_EXPORT int pvDownTZFlashBuffer(short first, short second, unsigned char* data, unsigned short length,
                                  unsigned char reserved);
FP_EXPORT int pvMatchTZFlashBuffer(short a, short b, short c, short d);
FP_EXPORT int pvSearchFeature(short a, short b, short c, int* id);
FP_EXPORT int pvGetStoreNum(int* first, int* second);
FP_EXPORT int pvDeleteOneMB(short first, short second);
FP_EXPORT int pvClearFlash(void);
FP_EXPORT int pvGetEmptyTemplte(int* count);
FP_EXPORT int pvSetTemplateType(unsigned char type);
FP_EXPORT int pvGetTemplateType(unsigned char* type);
/* data holds 2048 bytes; a length outside 0..2048 gives -400013. */
FP_EXPORT int pvReadUserData(int index, unsigned char* data, int* length);
/* length: 0..3067 bytes. */
FP_EXPORT int pvWriteUserData(int index, unsigned char* data, int length);

/* The text of any code of the kit, "unknown error" for values without one.
 * One static buffer serves every call: copy the text before the next call. */
FP_EXPORT char* pvGetErrorMsg(int code);

/* @@end COMMANDS */

#ifdef __cplusplus
}
#endif

#endif /* FPKIT_FPDRIVER_H */
