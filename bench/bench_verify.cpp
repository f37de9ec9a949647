// Time of one 1:1 verification (pvVerifyFingerPrint_ISO) on real prints:
// every pair of the first 16 images of a data set, each scored repeatedly;
// prints the median and the 90th percentile against the 0.5 ms target.
//
// Usage: bench_verify [folder]   (default: fvc2002_db1_b of the shared data)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "fpalgo.h"
#include "imageio.h"

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : std::string(FP_DATA_DIR) + "/fvc2002_db1_b";
    const auto entries = imageio::list_dataset(folder);
    if (entries.empty()) {
        std::fprintf(stderr, "no images in %s\n", folder.c_str());
        return 1;
    }
    std::vector<std::vector<uint8_t>> records;
    for (size_t i = 0; i < entries.size() && records.size() < 16; ++i) {
        const imageio::GrayImage img = imageio::read_image(entries[i].path);
        std::vector<uint8_t> r(1024, 0);
        if (img.empty() || pvGetTz_ISO(img.pixels.data(), img.width, img.height, r.data(), 1) != 0) continue;
        records.push_back(std::move(r));
    }
    using Clock = std::chrono::steady_clock;
    std::vector<double> us;
    int accepted = 0;
    for (int round = 0; round < 5; ++round)
        for (size_t i = 0; i < records.size(); ++i)
            for (size_t j = i + 1; j < records.size(); ++j) {
                const auto t0 = Clock::now();
                accepted += pvVerifyFingerPrint_ISO(records[i].data(), records[j].data(), 3) == 0;
                us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
            }
    std::sort(us.begin(), us.end());
    const double median = us[us.size() / 2], p90 = us[us.size() * 9 / 10];
    std::printf("%zu verifications of %zu prints (%d accepted): median %.3f ms, 90th percentile %.3f ms, "
                "target median < 0.5 ms: %s\n",
                us.size(), records.size(), accepted, median / 1000, p90 / 1000, median < 500 ? "met" : "MISSED");
    return 0;
}
