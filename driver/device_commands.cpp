// Exported device functions that run one module command under the open and
// busy rules; trailing byte arguments are accepted and not used.
#include "device_state.h"

using device::call;

extern "C" {

// Each export here has the same shape: it hands a lambda to device::call. The call builds a fresh
// CComDevice, checks the open flag and then the busy flag, runs the lambda only when g_DevType is
// 1, and releases the busy flag before returning. The lambda captures the arguments by reference,
// which holds because call runs it before it returns. When call refuses, every out buffer is left
// exactly as the caller passed it.
int pvGetDeviceVersion(unsigned char* text) {
    return call([&](CComDevice& d) { return d.Com_GetDeviceVersion(text); });
}

int pvGetDeviceAlgVersion(unsigned char* text) {
    return call([&](CComDevice& d) { return d.Com_GetDeviceAlgVersion(text); });
}

// Com_GetDeviceInfo takes unsigned char*, so the caller's char buffer is reinterpreted. char and
// unsigned char have the same size and layout, so the bytes the command writes are the bytes the
// caller reads.
int pvGetDeviceInfo(char* text) {
    return call([&](CComDevice& d) {
        return d.Com_GetDeviceInfo(reinterpret_cast<unsigned char*>(text));
    });
}

int pvGetDeviceSN(unsigned char* sn) {
    return call([&](CComDevice& d) { return d.Com_GetDeviceSN(sn); });
}

int pvGetDeviceUUID(unsigned char* uuid) {
    return call([&](CComDevice& d) { return d.Com_GetDeviceUUID(uuid); });
}

// The code goes to the module unchecked. For example, with no device open this returns
// SDK_ERR_NOT_OPEN and Com_SetBps is never reached, so nothing is changed on the module.
int pvSetBps(int code) {
    return call([&](CComDevice& d) { return d.Com_SetBps(code); });
}

int pvDetectFingerprint(void) {
    return call([&](CComDevice& d) { return d.Com_DetectFingerprint(); });
}

int pvLampControl(unsigned short lamp, unsigned short on) {
    return call([&](CComDevice& d) { return d.Com_LampControl(lamp, on); });
}

int pvSetImageType(unsigned char first, unsigned char second, unsigned char* data,
                   unsigned short length) {
    return call([&](CComDevice& d) { return d.Com_SetImageType(first, second, data, length); });
}

int pvReadImage(int* value) {
    return call([&](CComDevice& d) { return d.Com_ReadImage(value); });
}

// The unnamed trailing byte is dropped, so two calls that differ only in it send the same command.
// *width and *height are written only when the command actually runs.
int pvUpImage(unsigned char* image, int* width, int* height, unsigned char) {
    return call([&](CComDevice& d) { return d.Com_UpImage(image, width, height); });
}

// timeoutSeconds and both check flags go straight to the module command. The busy flag is held for
// the whole capture, so any other export called meanwhile returns SDK_ERR_BUSY at once rather than
// waiting.
int pvCaptureFingerprint(unsigned char* image, int* width, int* height, int timeoutSeconds,
                         int checkResidual, int checkLive, unsigned char) {
    return call([&](CComDevice& d) {
        return d.Com_CaptureFingerprint(image, width, height, timeoutSeconds, checkResidual,
                                        checkLive);
    });
}

int pvGetFMR(unsigned char* record, int* length, int timeoutSeconds, unsigned char) {
    return call([&](CComDevice& d) { return d.Com_GetFMR(record, length, timeoutSeconds); });
}

int pvGenTZFlashBuffer(short first, short second, unsigned char* data, unsigned short length) {
    return call([&](CComDevice& d) { return d.Com_GenTZFlashBuffer(first, second, data, length); });
}

int pvUPTZFlashBuffer(short first, short second, unsigned char* data, unsigned short* length,
                      unsigned char) {
    return call([&](CComDevice& d) { return d.Com_UPTZFlashBuffer(first, second, data, length); });
}

int pvDownTZFlashBuffer(short first, short second, unsigned char* data, unsigned short length,
                        unsigned char) {
    return call(
        [&](CComDevice& d) { return d.Com_DownTZFlashBuffer(first, second, data, length); });
}

int pvMatchTZFlashBuffer(short a, short b, short c, short e) {
    return call([&](CComDevice& d) { return d.Com_MatchTZFlashBuffer(a, b, c, e); });
}

int pvSearchFeature(short a, short b, short c, int* id) {
    return call([&](CComDevice& d) { return d.Com_SearchFeature(a, b, c, id); });
}

int pvGetStoreNum(int* first, int* second) {
    return call([&](CComDevice& d) { return d.Com_GetStoreNum(first, second); });
}

int pvDeleteOneMB(short first, short second) {
    return call([&](CComDevice& d) { return d.Com_DeleteOneMB(first, second); });
}

int pvClearFlash(void) {
    return call([&](CComDevice& d) { return d.Com_ClearFlash(); });
}

// The name keeps the module method's spelling, Templte. As with every export here, *count stays
// untouched when call returns before running the command.
int pvGetEmptyTemplte(int* count) {
    return call([&](CComDevice& d) { return d.Com_GetEmptyTemplte(count); });
}

int pvSetTemplateType(unsigned char type) {
    return call([&](CComDevice& d) { return d.Com_SetTemplateType(type); });
}

int pvGetTemplateType(unsigned char* type) {
    return call([&](CComDevice& d) { return d.Com_GetTemplateType(type); });
}

int pvReadUserData(int index, unsigned char* data, int* length) {
    return call([&](CComDevice& d) { return d.Com_ReadUserData(index, data, length); });
}

int pvWriteUserData(int index, unsigned char* data, int length) {
    return call([&](CComDevice& d) { return d.Com_WriteUserData(index, data, length); });
}

}  // extern "C"
