// Version texts of the library and three small timing helpers.
#include <sys/time.h>

#include <cstring>

#include "fpalgo.h"
#include "fpalgo_engine.h"

extern "C" {

const char* const g_szFingeAlgVersion = "Glintar_FingerprintAPI_V2.4.2.20230113";
const char* const g_szFingeAlgServeVersion = "Glintar_FingerprintServeAPI_V1.1.3.20230113";
const char* const g_szFingeAlgIdentificationVersion =
    "Glintar_FingerprintIdentiServeAPI_V1.1.3.20230113";
const char* const g_szFingeAlgRegistrationVersion =
    "Glintar_FingerprintEnrollServeAPI_V1.1.3.20230113";

}  // extern "C"

namespace {

// Shared by StartTime and RunTime, without a lock.
timeval tpstart;
// StartTime must run before RunTime, and concurrent callers overwrite each other's marks.
timeval tpend;

int copy_text(char* buf, const char* text) {
    if (!buf) return ALGO_ERR_PARAM;
    // The buffer must hold the whole text plus its terminator, because its size is not checked.
    std::strcpy(buf, text);
    return 0;
}

}  // namespace

extern "C" int pvGetVersion(char* buf) { return copy_text(buf, g_szFingeAlgVersion); }
extern "C" int pvGet_Serve_Version(char* buf) { return copy_text(buf, g_szFingeAlgServeVersion); }
extern "C" int pvGet_IdentiServe_Version(char* buf) {
    return copy_text(buf, g_szFingeAlgIdentificationVersion);
}
extern "C" int pvGet_RegistServe_Version(char* buf) {
    return copy_text(buf, g_szFingeAlgRegistrationVersion);
}

extern "C" int pvGetFpVersion_ISO(char* buf) {
    if (!buf) return ALGO_ERR_PARAM;
    // KVVersion_ID writes straight into buf without a size limit, and 0 is returned whatever it
    // writes.
    KVVersion_ID(buf);
    return 0;
}

extern "C" int StartTime(void) { return gettimeofday(&tpstart, nullptr); }

extern "C" float RunTime(void) {
    gettimeofday(&tpend, nullptr);
    // The difference is taken in microseconds and then divided by 1000, so 1.5 seconds gives
    // 1500.0.
    const long long us = (static_cast<long long>(tpend.tv_sec) - tpstart.tv_sec) * 1000000LL +
                         tpend.tv_usec - tpstart.tv_usec;
    return static_cast<float>(us / 1000.0);
}

extern "C" int64_t GetMillisecond(void) {
    timeval now;
    gettimeofday(&now, nullptr);
    // The value counts microseconds since the epoch, seconds times 1000000 plus tv_usec.
    return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_usec;
}
