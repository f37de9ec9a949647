// A scripted libfplive for the capture tests: the eight detector functions
// under their real names, answering as the environment says and logging
// every call.  FAKELIVE_RFD / FAKELIVE_LFD: "pass" (default), "found",
// "found-free-fails", "init-fails" or a negative return code of the level call.
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Shared by both families; each entry is "family:what;" appended in call order and cleared only by
// fakelive_reset.
std::string g_log;

// Allocated by init and deleted by release; it records only the family.
struct Handle {
    const char* family;
};

std::string script(const char* family) {
    // The environment is read at every call, so a changed script takes effect without reloading;
    // an unset variable means "pass".
    const char* v = std::getenv((std::string("FAKELIVE_") + family).c_str());
    return v ? v : "pass";
}

void note(const char* family, const std::string& what) {
    g_log += std::string(family) + ":" + what + ";";
}

void* init(const char* family, int* status) {
    note(family, "init");
    if (script(family) == "init-fails") {
        // "init-fails" reports -101004 through status and returns no handle.
        if (status) *status = -101004;
        return nullptr;
    }
    if (status) *status = 0;
    return new Handle{family};
}

int version(const char* family, char* out) {
    note(family, "version");
    std::strcpy(out, "scripted");
    return 0;
}

int level(const char* family, void* h, unsigned char* image, int width, int height, int lvl,
          int* result) {
    // The call is logged before any check, so refused calls still appear; "m-1" marks a null
    // image.
    note(family, "level " + std::to_string(width) + "x" + std::to_string(height) + " L" +
                     std::to_string(lvl) + " m" + std::to_string(image ? image[0] : -1));
    if (!h) return -101002;
    // Any size other than 400x500 returns -101005 before the script is consulted.
    if (width != 400 || height != 500) return -101005;
    const std::string s = script(family);
    // A script starting with '-' becomes the return code, e.g. "-101005" gives -101005.
    if (!s.empty() && s[0] == '-') return std::atoi(s.c_str());
    *result = s.rfind("found", 0) == 0 ? 1 : 0;
    return 0;
}

int release(const char* family, void* h) {
    note(family, "free");
    if (!h) return -101002;
    delete static_cast<Handle*>(h);
    // The handle is deleted even when the scripted release then fails.
    return script(family) == "found-free-fails" ? -101002 : 0;
}

}  // namespace

extern "C" {

// The pointer stays valid only until the log next changes.
const char* fakelive_calls() { return g_log.c_str(); }
void fakelive_reset() { g_log.clear(); }

void* pvInitRFDAlg(char*, int* status) { return init("RFD", status); }
int pvGetRFDAlgVersion(char* out) { return version("RFD", out); }
int pvFingerResidualWithLevel(void* h, unsigned char* image, int width, int height, int lvl,
                              int* result) {
    return level("RFD", h, image, width, height, lvl, result);
}
int pvFreeRFDAlg(void* h) { return release("RFD", h); }

void* pvInitLFDAlg(char*, int* status) { return init("LFD", status); }
int pvGetLFDAlgVersion(char* out) { return version("LFD", out); }
int pvFingerLiveWithLevel(void* h, unsigned char* image, int width, int height, int lvl,
                          int* result) {
    return level("LFD", h, image, width, height, lvl, result);
}
int pvFreeLFDAlg(void* h) { return release("LFD", h); }

}  // extern "C"
