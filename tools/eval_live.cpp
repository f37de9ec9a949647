// Error rates of a detector on a labelled folder of 400x500 grey images
// (PNG or TIFF), through the library's entry points on its embedded weights:
//   --detector rfd (default)  finger/ (should pass), residue/ (should fail)
//   --detector lfd            live/ (should pass), fake/ (should fail)
// Every image is decided by the Level call at --level (default 3) and scored
// by the Score call.  Prints the false rejects among the images that should
// pass and the false accepts among those that should fail, with counts, the
// name and score of every error, and the median time of a Level call.
//
// Usage: eval_live [--detector rfd|lfd] [--level N] <folder>
#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fplive.h"
#include "imageio.h"

namespace {

struct Family {
    const char* pass_folder;
    const char* fail_folder;
    DetectorHandle (*init)(char*, int*);
    int (*free_)(DetectorHandle);
    int (*score)(DetectorHandle, unsigned char*, int, int, int*);
    int (*level)(DetectorHandle, unsigned char*, int, int, int, int*);
};

const Family kResidual = {"finger", "residue", pvInitRFDAlg, pvFreeRFDAlg,
                          pvFingerResidualWithScore, pvFingerResidualWithLevel};
const Family kLive = {"live", "fake", pvInitLFDAlg, pvFreeLFDAlg, pvFingerLiveWithScore,
                      pvFingerLiveWithLevel};

std::vector<std::string> images_of(const std::string& folder) {
    std::vector<std::string> out;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return out;
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        const size_t dot = name.rfind('.');
        if (dot == std::string::npos) continue;
        const std::string ext = name.substr(dot);
        if (ext == ".png" || ext == ".tif" || ext == ".tiff") out.push_back(name);
    }
    closedir(dir);
    std::sort(out.begin(), out.end());
    return out;
}

struct Tally {
    int count = 0;
    int errors = 0;
};

// Decides every image of one folder; an image that does not get `expected`
// is an error.  Returns false when an image cannot be read or decided.
bool run(const Family& f, DetectorHandle h, const std::string& folder, int level, int expected,
         const char* error_name, Tally& tally, std::vector<double>& times) {
    const std::vector<std::string> names = images_of(folder);
    if (names.empty()) {
        std::fprintf(stderr, "%s: no images\n", folder.c_str());
        return false;
    }
    for (const std::string& name : names) {
        std::string err;
        imageio::GrayImage img = imageio::read_image(folder + "/" + name, &err);
        if (img.empty()) {
            std::fprintf(stderr, "%s/%s: %s\n", folder.c_str(), name.c_str(), err.c_str());
            return false;
        }
        int result = -1, score = -1;
        const auto t0 = std::chrono::steady_clock::now();
        const int rc = f.level(h, img.pixels.data(), img.width, img.height, level, &result);
        const auto t1 = std::chrono::steady_clock::now();
        if (rc != 0 || f.score(h, img.pixels.data(), img.width, img.height, &score) != 0) {
            std::fprintf(stderr, "%s/%s: refused (%d), %dx%d\n", folder.c_str(), name.c_str(), rc,
                         img.width, img.height);
            return false;
        }
        times.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        ++tally.count;
        if (result != expected) {
            ++tally.errors;
            std::printf("  %s: %s (score %d)\n", error_name, name.c_str(), score);
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const Family* family = &kResidual;
    int level = 3;
    std::string folder;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--detector") && i + 1 < argc) {
            const char* d = argv[++i];
            family = !std::strcmp(d, "lfd") ? &kLive : !std::strcmp(d, "rfd") ? &kResidual : nullptr;
            if (!family) {
                std::fprintf(stderr, "unknown detector %s\n", d);
                return 2;
            }
        } else if (!std::strcmp(argv[i], "--level") && i + 1 < argc) {
            level = std::atoi(argv[++i]);
        } else {
            folder = argv[i];
        }
    }
    if (folder.empty()) {
        std::fprintf(stderr, "usage: eval_live [--detector rfd|lfd] [--level N] <folder>\n");
        return 2;
    }
    int status = -1;
    DetectorHandle h = family->init(nullptr, &status);
    if (!h) {
        std::fprintf(stderr, "Init failed: %d\n", status);
        return 1;
    }
    Tally pass, fail;
    std::vector<double> times;
    const bool ok =
        run(*family, h, folder + "/" + family->pass_folder, level, 0, "false reject", pass, times) &&
        run(*family, h, folder + "/" + family->fail_folder, level, 1, "false accept", fail, times);
    family->free_(h);
    if (!ok) return 1;
    std::sort(times.begin(), times.end());
    std::printf("level %d: false rejects %d of %d %s (%.2f %%), false accepts %d of %d %s (%.2f %%)\n",
                level, pass.errors, pass.count, family->pass_folder,
                100.0 * pass.errors / pass.count, fail.errors, fail.count, family->fail_folder,
                100.0 * fail.errors / fail.count);
    std::printf("median Level call %.1f ms over %zu images\n", times[times.size() / 2],
                times.size());
    return 0;
}
