// pvGetErrorMsg: the text of every code of the kit's ErrorCode space.
#include <cstring>

#include "fpdriver.h"

namespace {

// One row of the lookup table. code is compared for equality with the caller's value. text points
// to a string literal, so the pointer stays valid for the life of the program and is never freed.
struct CodeText {
    int code;
    const char* text;
};

// The table is searched from the top, so row order matters only when two rows share a code: the
// first is returned and any later duplicate is never reached. Rows are grouped by the prefix in
// their text (algorithm, module, then SDK), but the search does not rely on that grouping. A code
// that has no row yields the fallback text, not an error, so adding a code to fpdriver.h without a
// row here goes unnoticed.
const CodeText kTexts[] = {
    {FP_OK, "Operation success"},

    {ALGO_ERR_IMAGE_FORMAT, "[Algo] Illegal image data format"},
    {ALGO_ERR_IMAGE_SIZE, "[Algo] Illegal image size"},
    {ALGO_ERR_MEMORY, "[Algo] Memory request failed"},
    {ALGO_ERR_EXTRACT, "[Algo] Fingerprint feature extraction failed"},
    {ALGO_ERR_MATCH, "[Algo] Fingerprint feature comparison failed"},
    {ALGO_ERR_COMPRESS, "[Algo] Image compression failed"},
    {ALGO_ERR_DECOMPRESS, "[Algo] Image decompression failed"},
    {ALGO_ERR_PARAM, "[Algo] Invalid parameter"},
    {ALGO_ERR_QUALITY, "[Algo] Failed to get image quality"},
    {ALGO_ERR_SAVE_FILE, "[Algo] Save file error"},
    {ALGO_ERR_FEATURE_FORMAT, "[Algo] Illegal feature format"},

    {LIVE_ERR_INIT, "[Algo] FingerLiveDLL/FingerResidualDLL init error"},
    {LIVE_ERR_NO_INIT, "[Algo] FingerLiveDLL/FingerResidualDLL no init"},
    {LIVE_ERR_LOAD_PARAM, "[Algo] FingerLiveDLL/FingerResidualDLL load param error"},
    {LIVE_ERR_LOAD_MODEL, "[Algo] FingerLiveDLL/FingerResidualDLL load model error"},
    {LIVE_ERR_IMAGE_SIZE, "[Algo] FingerLiveDLL/FingerResidualDLL image size error"},

    {MODULE_ERROR_CODE(1), "[Module] operation failed"},
    {MODULE_ERROR_CODE(2), "[Module] invalid command"},
    {MODULE_ERROR_CODE(3), "[Module] error param"},
    {MODULE_ERROR_CODE(10), "[Module] IO send error"},
    {MODULE_ERROR_CODE(11), "[Module] IO recv error"},
    {MODULE_ERROR_CODE(12), "[Module] head flag error"},
    {MODULE_ERROR_CODE(13), "[Module] end flag error"},
    {MODULE_ERROR_CODE(14), "[Module] CRC error"},
    {MODULE_ERROR_CODE(15), "[Module] data length error"},
    {MODULE_ERROR_CODE(16), "[Module] image width error"},
    {MODULE_ERROR_CODE(17), "[Module] image height error"},
    {MODULE_ERROR_CODE(18), "[Module] memory overflow"},
    {MODULE_ERROR_CODE(19), "[Module] Key length error"},
    {MODULE_ERROR_CODE(20), "[Module] end data length error"},
    {MODULE_ERROR_CODE(21), "[Module] mode error"},
    {MODULE_ERROR_CODE(22), "[Module] Package status error"},
    {MODULE_ERROR_CODE(23), "[Module] base64 encode error"},
    {MODULE_ERROR_CODE(24), "[Module] X509 error"},
    {MODULE_ERROR_CODE(25), "[Module] pubkey encode error"},
    {MODULE_ERROR_CODE(30), "[Module] residual finger"},
    {MODULE_ERROR_CODE(31), "[Module] finger number overflow"},
    {MODULE_ERROR_CODE(32), "[Module] finger type error"},
    {MODULE_ERROR_CODE(33), "[Module] capture timeout"},
    {MODULE_ERROR_CODE(34), "[Module] capture failed"},
    {MODULE_ERROR_CODE(35), "[Module] digest error"},
    {MODULE_ERROR_CODE(36), "[Module] session key error"},
    {MODULE_ERROR_CODE(37), "[Module] AES/GCM error"},
    {MODULE_ERROR_CODE(38), "[Module] cancel"},
    {MODULE_ERROR_CODE(39), "[Module] model error"},
    {MODULE_ERROR_CODE(40), "[Module] read Image error"},
    {MODULE_ERROR_CODE(41), "[Module] cmd timeout"},
    {MODULE_ERROR_CODE(42), "[Module] no session key"},
    {MODULE_ERROR_CODE(43), "[Module] match failed"},
    {MODULE_ERROR_CODE(44), "[Module] generate template failed"},
    {MODULE_ERROR_CODE(60), "[Module] no finger"},
    {MODULE_ERROR_CODE(61), "[Module] bad Quality of fingerprint"},
    {MODULE_ERROR_CODE(70), "[Module] merge template failed"},
    {MODULE_ERROR_CODE(71), "[Module] search templates failed"},
    {MODULE_ERROR_CODE(72), "[Module] invalid buffer id"},
    {MODULE_ERROR_CODE(73), "[Module] invalid templates id"},
    {MODULE_ERROR_CODE(74), "[Module] template already exists"},
    {MODULE_ERROR_CODE(75), "[Module] template does not exist"},
    {MODULE_ERROR_CODE(76), "[Module] fingerprint is registered"},
    {MODULE_ERROR_CODE(77), "[Module] no templates available"},
    {MODULE_ERROR_CODE(90), "[Module] flash error"},

    {SDK_ERR_USER_CANCEL, "[SDK] User Cancel"},
    {SDK_ERR_PARAM, "[SDK] Invalid parameter"},
    {SDK_ERR_TIMEOUT, "[SDK] Operation timeout"},
    {SDK_ERR_NOT_SUPPORT, "[SDK] Not support"},
    {SDK_ERR_OPEN_DEVICE, "[SDK] Open device faided"},
    {SDK_ERR_NO_DEVICE, "[SDK] No Korvel Device"},
    {SDK_ERR_INVALID_HANDLE, "[SDK] Invalid Handle"},
    {SDK_ERR_LOAD_DLL, "[SDK] Load Dll failed"},
    {SDK_ERR_ALG, "[SDK] Alg error"},
    {SDK_ERR_FAKE_FINGER, "[SDK] Alg fake finger"},
    {SDK_ERR_RESIDUAL_FINGER, "[SDK] Alg residual fingerprint"},
    {SDK_ERR_SEND, "[SDK] Send error"},
    {SDK_ERR_RECV, "[SDK] Recv error"},
    {SDK_ERR_RECV_SIZE, "[SDK] Recv Data size error"},
    {SDK_ERR_RSA_GEN_KEY, "[SDK] PC Gen RSAKey failed"},
    {SDK_ERR_RSA_PUBLIC_ENC, "[SDK] Rsa Public Enc failed"},
    {SDK_ERR_RSA_PRIVATE_DEC, "[SDK] Rsa Privite Dec failed"},
    {SDK_ERR_RSA_DEPACK, "[SDK] Rsa OpDepack failed"},
    {SDK_ERR_RSA_PACK, "[SDK] Rsa OpPack failed"},
    {SDK_ERR_NEED_RSA_KEY, "[SDK] Need Down RSA Key"},
    {SDK_ERR_CRC, "[SDK] CRC Check failed"},
    {SDK_ERR_NOT_OPEN, "[SDK] Device not open"},
    {SDK_ERR_WAIT_RECV, "[SDK] Wait com recv data failed"},
    {SDK_ERR_BUSY, "[SDK] Device is busy"},
};

// One buffer for every caller; a text stays until the next call.
char g_sErrorString[256];

}  // namespace

// The function does a linear scan of kTexts, then copies the match into g_sErrorString. The
// returned pointer is always that same buffer, never a table literal. A caller that keeps the
// pointer therefore sees the text of whichever code was looked up last, so it should copy the text
// out if it needs it later.
extern "C" char* pvGetErrorMsg(int code) {
    // This is the fallback for any code absent from the table, including values that no layer
    // defines.
    const char* text = "unknown error";
    for (const CodeText& t : kTexts)
        if (t.code == code) {
            // The first match wins: the break below stops the scan, so later rows with the same
            // code are ignored.
            text = t.text;
            break;
        }
    // strncpy writes at most 255 bytes and pads the rest of that span with zeros when the text is
    // shorter. It leaves no terminator when the text has 255 or more characters.
    std::strncpy(g_sErrorString, text, sizeof g_sErrorString - 1);
    // This line guarantees termination in that case. For example, a 300-character text would yield
    // its first 255 characters followed by a zero at index 255. Every text now in the table is far
    // shorter, so this byte matters only if a longer row is added.
    g_sErrorString[sizeof g_sErrorString - 1] = '\0';
    return g_sErrorString;
}
