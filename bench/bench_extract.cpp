// Extraction benchmark: extracts every image of a data-set folder through
// pvGetTz_ISO and prints the median and 90th-percentile time per image and
// the minutiae counts, and the time of the process's first call (cold caches
// and fresh heap) when it differs.  Usage: bench_extract [folder] [repeats]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fpalgo.h"
#include "imageio.h"

// Each image's time is the best of `repeats` runs, which filters out one-off delays. The process's
// very first call is kept apart in first_call.
int main(int argc, char** argv) {
    const std::string folder =
        argc > 1 ? argv[1] : std::string(FP_DATA_DIR) + "/fvc2002_db1_b";
    const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const auto entries = imageio::list_dataset(folder);
    if (entries.empty()) {
        std::fprintf(stderr, "no images in %s\n", folder.c_str());
        return 1;
    }
    std::vector<double> ms;
    std::vector<int> counts;
    int failures = 0, width = 0, height = 0;
    // A negative value marks it unset, so only the first timed call of the whole run is stored.
    double first_call = -1;
    for (const auto& e : entries) {
        const auto img = imageio::read_image(e.path);
        if (img.empty()) {
            std::fprintf(stderr, "cannot read %s\n", e.path.c_str());
            return 1;
        }
        width = img.width;
        height = img.height;
        double best = 1e30;
        int result = 0, n = 0;
        for (int r = 0; r < repeats; ++r) {
            // A fresh zeroed buffer each run keeps one run's record from leaking into the next.
            std::vector<uint8_t> tz(1024, 0);
            const auto t0 = std::chrono::steady_clock::now();
            result = pvGetTz_ISO(img.pixels.data(), img.width, img.height, tz.data(), 1);
            const auto t1 = std::chrono::steady_clock::now();
            const double t = std::chrono::duration<double, std::milli>(t1 - t0).count();
            if (first_call < 0) first_call = t;
            best = std::min(best, t);
            // Byte 27 of the ISO record holds the minutia count. A failed run counts as zero, and
            // only the last repeat's result and count are kept.
            n = result == 0 ? tz[27] : 0;
        }
        ms.push_back(best);
        counts.push_back(n);
        failures += result != 0;
    }
    auto pick = [](std::vector<double> v, double q) {
        std::sort(v.begin(), v.end());
        // Nearest-rank index, rounded. With 80 images and q = 0.9 it gives 0.9 * 79 + 0.5 = 71.6,
        // so index 71. v is taken by value, so ms stays unsorted.
        return v[std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5))];
    };
    std::vector<int> sorted = counts;
    std::sort(sorted.begin(), sorted.end());
    std::printf("%s: %zu images %dx%d, best of %d runs each\n", folder.c_str(), entries.size(),
                width, height, repeats);
    std::printf("time per image: median %.2f ms, 90th percentile %.2f ms\n", pick(ms, 0.5),
                pick(ms, 0.9));
    // The first call is reported only when it is more than 5% slower than the median.
    if (first_call > 1.05 * pick(ms, 0.5)) std::printf("first call: %.2f ms\n", first_call);
    std::printf("minutiae: min %d, median %d, max %d; failed extractions %d\n", sorted.front(),
                sorted[sorted.size() / 2], sorted.back(), failures);
    return 0;
}
