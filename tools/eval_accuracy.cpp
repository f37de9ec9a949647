// Accuracy of 1:1 verification on a folder of FVC-style images
// (<finger>_<impression>.tif or .png, 500 dpi): every image is extracted
// with pvGetTz_ISO, then every genuine pair (two impressions of one finger)
// and every impostor pair (images of two fingers) is scored once with
// pvVerifyFingerPrintByScore_ISO, the image whose name sorts first given
// first.  Prints the counts, the equal error rate, FMR and FNMR at each
// security level, the extraction failures and the median times.
//
// Usage: eval_accuracy <folder> [<folder> ...]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fpalgo.h"
#include "imageio.h"

namespace {

using Clock = std::chrono::steady_clock;

double micros(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::micro>(b - a).count();
}

double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Number of impostor scores above t and of genuine scores at or below t.
long false_matches(const std::vector<int>& impostor, int t) {
    return std::count_if(impostor.begin(), impostor.end(), [&](int s) { return s > t; });
}
long false_non_matches(const std::vector<int>& genuine, int t) {
    return std::count_if(genuine.begin(), genuine.end(), [&](int s) { return s <= t; });
}
double share(long n, size_t of) { return of ? double(n) / double(of) : 0.0; }
double fmr_at(const std::vector<int>& impostor, int t) {
    return share(false_matches(impostor, t), impostor.size());
}
double fnmr_at(const std::vector<int>& genuine, int t) {
    return share(false_non_matches(genuine, t), genuine.size());
}

// Equal error rate on the integer scores: the threshold where FMR and FNMR
// are closest, reported as their mean.
double equal_error_rate(const std::vector<int>& genuine, const std::vector<int>& impostor, int* at) {
    double best_gap = 2.0, eer = 1.0;
    for (int t = -1; t <= 100; ++t) {
        const double fmr = fmr_at(impostor, t), fnmr = fnmr_at(genuine, t);
        const double gap = fmr > fnmr ? fmr - fnmr : fnmr - fmr;
        if (gap < best_gap) {
            best_gap = gap;
            eer = (fmr + fnmr) / 2;
            *at = t;
        }
    }
    return eer;
}

int evaluate(const std::string& folder) {
    const std::vector<imageio::DataSetEntry> entries = imageio::list_dataset(folder);
    if (entries.empty()) {
        std::printf("%s: no images\n", folder.c_str());
        return 1;
    }
    std::vector<std::vector<uint8_t>> templates(entries.size(), std::vector<uint8_t>(1024, 0));
    std::vector<double> extract_us, verify_us;
    int failures = 0, unreadable = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        std::string error;
        const imageio::GrayImage img = imageio::read_image(entries[i].path, &error);
        if (img.empty()) {
            std::printf("  %s: %s\n", entries[i].name.c_str(), error.c_str());
            ++unreadable;
            continue;
        }
        const auto t0 = Clock::now();
        const int r = pvGetTz_ISO(img.pixels.data(), img.width, img.height, templates[i].data(), 1);
        extract_us.push_back(micros(t0, Clock::now()));
        if (r != 0) {
            std::printf("  %s: extraction failed (%d)\n", entries[i].name.c_str(), r);
            std::memset(templates[i].data(), 0, 1024);  // scored as not comparable
            ++failures;
        }
    }

    std::vector<int> genuine, impostor;
    for (size_t i = 0; i < entries.size(); ++i)
        for (size_t j = i + 1; j < entries.size(); ++j) {
            const bool same = entries[i].finger == entries[j].finger;
            // Impostor pairs: every two images of different fingers.
            const auto t0 = Clock::now();
            const int s = pvVerifyFingerPrintByScore_ISO(templates[i].data(), templates[j].data(), 3);
            verify_us.push_back(micros(t0, Clock::now()));
            (same ? genuine : impostor).push_back(s);
        }

    int eer_at = 0;
    const double eer = equal_error_rate(genuine, impostor, &eer_at);
    std::printf("%s\n", folder.c_str());
    std::printf("  images %zu, extraction failures %d, unreadable %d\n", entries.size(), failures, unreadable);
    std::printf("  genuine pairs %zu, impostor pairs %zu\n", genuine.size(), impostor.size());
    std::printf("  EER %.2f %% (scores above %d accepted)\n", 100 * eer, eer_at);
    const int thresholds[5] = {14, 23, 34, 48, 61};
    for (int level = 1; level <= 5; ++level) {
        const int t = thresholds[level - 1];
        const long fm = false_matches(impostor, t), fnm = false_non_matches(genuine, t);
        std::printf("  level %d (score > %d): FMR %.3f %% (%ld of %zu), FNMR %.2f %% (%ld of %zu)\n", level,
                    t, 100 * share(fm, impostor.size()), fm, impostor.size(),
                    100 * share(fnm, genuine.size()), fnm, genuine.size());
    }
    std::printf("  median extraction %.2f ms, median verification %.3f ms\n", median(extract_us) / 1000,
                median(verify_us) / 1000);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder> [<folder> ...]\n", argv[0]);
        return 2;
    }
    int rc = 0;
    for (int i = 1; i < argc; ++i) rc |= evaluate(argv[i]);
    return rc;
}
