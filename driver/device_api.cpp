// Exported device state and data objects, and the device functions that do
// not talk to the module: open, close, version, the two stubs.
#include <cstring>

#include "aes.h"
#include "device_state.h"
#include "driver_config.h"
#include "fpexport.h"

extern "C" {

int g_DevType = -1;
int g_haveOpen = -1;
int g_isDoing = -1;
int g_nPort = 0;
unsigned char g_p2 = 0;
unsigned char g_SessionKey[16] = {0};

// Data objects exported for applications that link against them; no code of
// the library reads or writes them.  Their short names are kept out of the
// public header, where they would clash with an application's own.
FP_EXPORT unsigned char key[16] = FP_DRIVER_KEY_BYTES;
FP_EXPORT unsigned char iv[17] = FP_DRIVER_IV_TEXT;
FP_EXPORT unsigned char ctx[500] = {0};
FP_EXPORT unsigned char i = 0;
FP_EXPORT unsigned char _index = 0;
FP_EXPORT unsigned char encrypt_flag = 0;
FP_EXPORT unsigned char decrypt_flag = 0;
FP_EXPORT unsigned char databuf[16] = {0};
FP_EXPORT unsigned char encryptbuf[16] = {0};
FP_EXPORT unsigned char decryptbuf[16] = {0};
FP_EXPORT unsigned char send_data[17] = {0};
FP_EXPORT unsigned char receive_data[17] = {0};

}  // extern "C"

static_assert(sizeof(AesContext) == sizeof ctx, "ctx holds one cipher context");

namespace device {

bool take_busy() {
    int current = __atomic_load_n(&g_isDoing, __ATOMIC_ACQUIRE);
    do {
        if (current > 0) return false;
    } while (!__atomic_compare_exchange_n(&g_isDoing, &current, 1, false, __ATOMIC_ACQ_REL,
                                          __ATOMIC_ACQUIRE));
    return true;
}

void release_busy() { __atomic_store_n(&g_isDoing, 0, __ATOMIC_RELEASE); }

}  // namespace device

extern "C" int pvOpenDevice(const char* name) {
    if (g_haveOpen == 1) return 0;
    CComDevice dev;
    int result = -1;
    if (name && std::strncmp(name, "USB", 3) == 0) {
        g_DevType = 0;  // such devices are not supported
    } else if (name && std::strncmp(name, "ttyACM", 6) == 0) {
        g_DevType = 1;
        result = dev.OpenDevice(name);
    } else {
        result = TRANSPORT_BAD_ARGUMENT;
    }
    __atomic_store_n(&g_isDoing, result == 0 ? 0 : -1, __ATOMIC_RELEASE);
    g_haveOpen = result == 0 ? 1 : 0;
    return result;
}

extern "C" int pvCloseDevice(void) {
    if (g_haveOpen != 1) return 0;
    CComDevice dev;
    int result = -1;
    if (g_DevType == 1) result = dev.CloseDevice();
    __atomic_store_n(&g_isDoing, result == 0 ? -1 : 0, __ATOMIC_RELEASE);
    g_haveOpen = result == 0 ? 0 : 1;
    return result;
}

extern "C" int pvGetDeviceList(int, int, int, void*, void*) {
    CComDevice dev;
    return 0;
}

extern "C" int pvCancelGetImage(void) {
    CComDevice dev;
    return 0;
}

extern "C" int pvGetDriverDllVersion(char* text) {
    if (!text) return TRANSPORT_BAD_ARGUMENT;
    if (!device::take_busy()) return SDK_ERR_BUSY;
    static const char kVersion[] = "DriverDll v1.0.0 20230208";
    if (g_DevType == 1 && text) std::memcpy(text, kVersion, sizeof kVersion);
    device::release_busy();
    return 0;
}
