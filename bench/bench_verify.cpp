// Time of one 1:1 verification (pvVerifyFingerPrintByScore_ISO) on real
// prints: the first 16 images of each shared data set (two fingers of eight
// impressions, so genuine and impostor pairs), every pair within a set scored
// once per round; prints the median and the 90th percentile over all calls
// against the 0.1 ms target.
//
// Usage: bench_verify [rounds [folder...]]   (default: 5 rounds over the three
// shared sets; more rounds make a longer run for a profiler)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fpalgo.h"
#include "imageio.h"

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::vector<std::string> folders;
    for (int i = 2; i < argc; ++i) folders.push_back(argv[i]);
    if (folders.empty())
        for (const char* set : {"fvc2002_db1_b", "fvc2002_db2_b", "fvc2002_db3_b"})
            folders.push_back(std::string(FP_DATA_DIR) + "/" + set);

    // Templates of each set, and the pairs within each set.
    std::vector<std::vector<uint8_t>> records;
    std::vector<std::pair<size_t, size_t>> pairs;
    for (const std::string& folder : folders) {
        const auto entries = imageio::list_dataset(folder);
        const size_t first = records.size();
        for (size_t i = 0; i < entries.size() && records.size() - first < 16; ++i) {
            const imageio::GrayImage img = imageio::read_image(entries[i].path);
            std::vector<uint8_t> r(1024, 0);
            if (img.empty() || pvGetTz_ISO(img.pixels.data(), img.width, img.height, r.data(), 1) != 0)
                continue;
            records.push_back(std::move(r));
        }
        for (size_t i = first; i < records.size(); ++i)
            for (size_t j = i + 1; j < records.size(); ++j) pairs.emplace_back(i, j);
    }
    if (pairs.empty()) {
        std::fprintf(stderr, "no usable prints\n");
        return 1;
    }

    using Clock = std::chrono::steady_clock;
    std::vector<double> us;
    us.reserve(pairs.size() * static_cast<size_t>(rounds));
    int accepted = 0;  // scores above the level-3 threshold 34
    for (int round = 0; round < rounds; ++round)
        for (const auto& [i, j] : pairs) {
            const auto t0 = Clock::now();
            const int score = pvVerifyFingerPrintByScore_ISO(records[i].data(), records[j].data(), 3);
            us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
            accepted += score > 34;
        }
    std::sort(us.begin(), us.end());
    const double median = us[us.size() / 2], p90 = us[us.size() * 9 / 10];
    std::printf("%zu verifications, %zu pairs of %zu prints (%d above 34): median %.3f ms, "
                "90th percentile %.3f ms, target median <= 0.1 ms: %s\n",
                us.size(), pairs.size(), records.size(), accepted, median / 1000, p90 / 1000,
                median <= 100 ? "met" : "MISSED");
    return 0;
}
