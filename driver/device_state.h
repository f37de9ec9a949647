// The busy flag and the open/busy wrapper shared by every exported device call.
#ifndef FPDRIVER_DEVICE_STATE_H
#define FPDRIVER_DEVICE_STATE_H

#include "ComDevice.h"
#include "fpdriver.h"

namespace device {

// Takes g_isDoing in one atomic step: false when another call holds it.
bool take_busy();
void release_busy();

// Runs op(CComDevice&) under the open and busy rules: -400021 when no device
// is open, -400023 while another call runs, -1 for a device type other than 1.
template <typename Op>
int call(Op&& op) {
    if (g_haveOpen != 1) return SDK_ERR_NOT_OPEN;
    CComDevice dev;
    if (!take_busy()) return SDK_ERR_BUSY;
    int result = -1;
    if (g_DevType == 1) result = op(dev);
    release_busy();
    return result;
}

}  // namespace device

#endif  // FPDRIVER_DEVICE_STATE_H
