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
extern int g_DevType;   /* -1 none yet, 0 a "USB" name, 1 a "ttyACM" name */
extern int g_haveOpen;  /* 1 while a device is open */
extern int g_isDoing;   /* 1 while a call runs, 0 open and idle, -1 not open */
extern int g_nPort;     /* n of the last port opened, "/dev/ttyACM%d" */
extern unsigned char g_p2;
extern unsigned char g_SessionKey[16];

/* "ttyACM<n>" opens port n; "USB..." names are not supported (-1); any other
 * name, a null name or a port number out of range gives 0x8204. */
int pvOpenDevice(const char* name);
int pvCloseDevice(void);
/* No device discovery: all arguments are ignored; returns 0. */
int pvGetDeviceList(int a, int b, int c, void* d, void* e);
/* Writes "DriverDll v1.0.0 20230208" (26 bytes with the NUL) once a "ttyACM"
 * device was named; -400023 while another call runs. */
int pvGetDriverDllVersion(char* text);
/* A running capture cannot be cancelled; returns 0. */
int pvCancelGetImage(void);

/* @@end TRANSPORT */

/* ======================================================================
 * Module commands, capture and error texts
 * ====================================================================== */
/* @@begin COMMANDS */

/* @@end COMMANDS */

#ifdef __cplusplus
}
#endif

#endif /* FPKIT_FPDRIVER_H */
