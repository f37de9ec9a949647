// The capture operation: lamp on, a finger image, the residual and live
// checks, a fresh finger image, lamp off on every path.
#include <chrono>
#include <cstdio>
#include <cstring>

#include "ComDevice.h"
#include "capture_deps.h"
#include "fpdriver.h"

namespace {

constexpr int kFingerArea = 24;     // an image shows a finger above this share
constexpr int kDetectorLevel = 3;

// One detector family of libfplive, and the code its positive finding becomes.
struct Detector {
    void* (*init)(char*, int*);
    int (*version)(char*);
    int (*level)(void*, unsigned char*, int, int, int, int*);
    int (*release)(void*);
    int found;
};

const Detector kResidual = {pvInitRFDAlg, pvGetRFDAlgVersion, pvFingerResidualWithLevel,
                            pvFreeRFDAlg, SDK_ERR_RESIDUAL_FINGER};
const Detector kLive = {pvInitLFDAlg, pvGetLFDAlgVersion, pvFingerLiveWithLevel, pvFreeLFDAlg,
                        SDK_ERR_FAKE_FINGER};

// Creates the detector, judges the image once at level 3 and frees it again:
// 0 passed, the finding's code, the detector's own failure, or -101001 when
// the release after a failure or a finding fails.
int run_check(const Detector& d, unsigned char* image, int width, int height) {
    int status = 0;
    void* handle = d.init(nullptr, &status);
    char version[100] = {0};
    d.version(version);
    int flag = -1;
    const int r = d.level(handle, image, width, height, kDetectorLevel, &flag);
    const int released = d.release(handle);
    if (r != 0) return released != 0 ? LIVE_ERR_INIT : r;
    if (flag != 0) return released != 0 ? LIVE_ERR_INIT : d.found;
    return 0;
}

}  // namespace

int CComDevice::Com_CaptureFingerprint(unsigned char* image, int* width, int* height,
                                       int timeoutSeconds, int checkResidual, int checkLive) {
    if (!image) return TRANSPORT_BAD_ARGUMENT;
    const long long budget = static_cast<long long>(timeoutSeconds) * 1000;
    // The lamp is switched on before the clock starts: its exchange does not
    // count against the budget.
    Com_LampControl(0, 1);
    const auto start = std::chrono::steady_clock::now();
    auto now = [start] {
        return static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - start)
                                          .count());
    };
    // A fetch that fails before the frame's geometry leaves it as it was.
    int w = width ? *width : 0, h = height ? *height : 0;
    // One image exchange; the geometry reaches the caller after every fetch.
    auto fetch = [&] {
        const int r = Com_GetFinalImage(image, &w, &h);
        if (width) *width = w;
        if (height) *height = h;
        return r;
    };
    auto finger = [&] { return CalcFingerArea_KR71(image, w, h) > kFingerArea; };

    int result = 0;
    long long t = 0;
    do {
        // First image: only a pass that started within the budget counts.
        while (t <= budget) {
            t = now();
            if ((result = fetch()) != 0) break;
            const int area = CalcFingerArea_KR71(image, w, h);
            if (area > kFingerArea) break;
            std::printf("CaptureFingerprint nAreaSocre:%d continue\n", area);
            std::fflush(stdout);
        }
        if (result != 0) break;
        if (t > budget) {
            result = SDK_ERR_TIMEOUT;
            break;
        }
        if (checkResidual && (result = run_check(kResidual, image, w, h)) != 0) break;
        if (now() > budget) {
            result = SDK_ERR_TIMEOUT;
            break;
        }
        if (checkLive && (result = run_check(kLive, image, w, h)) != 0) break;
        if (now() > budget) {
            result = SDK_ERR_TIMEOUT;
            break;
        }
        // Fresh image, fetched the same way into a cleared buffer.
        if (w > 0 && h > 0) std::memset(image, 0, static_cast<std::size_t>(w) * h);
        t = now();
        for (;;) {
            if (t > budget) {
                result = SDK_ERR_TIMEOUT;
                break;
            }
            t = now();
            if ((result = fetch()) != 0 || finger()) break;
        }
    } while (false);
    Com_LampControl(0, 0);
    return result;
}
