// Time of the ID matcher's calls on real prints, against the per-slot
// targets of the 1:N search: KVMatchScore_ID (detailed, < 0.5 ms),
// KVQuickMatch_ID against a preloaded probe (< 20 us) and
// QuickMatch_Spectrum_New_AdjustSize (< 10 us).  For each data set, the
// first 24 images are extracted (pvGetTz_ISO with the SpectrumArea), every
// pair is brought into its common frame and converted to Template04, and
// each call is timed over five rounds of all pairs; prints, per set, median
// and 90th percentile of the wall time and the median of the thread's CPU
// time (which a loaded machine inflates less), with the load average.
//
// Usage: bench_idmatch [folder ...]   (default: the three shared data sets)
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fpalgo.h"
#include "fpalgo_engine.h"
#include "imageio.h"

namespace {

using Clock = std::chrono::steady_clock;

double cpu_us() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

// Wall and CPU time of one call.
struct Timer {
    std::vector<double>& wall;
    std::vector<double>& cpu;
    Clock::time_point t0 = Clock::now();
    double c0 = cpu_us();
    ~Timer() {
        const double c1 = cpu_us();
        wall.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        cpu.push_back(c1 - c0);
    }
};

struct Pair {
    std::vector<uint8_t> a, b;  // ISO records in the common frame
    uint8_t a04[FP_TEMPLATE_SIZE], b04[FP_TEMPLATE_SIZE];
    FrameOffsets off;
};

void report(const char* what, std::vector<double> us, std::vector<double> cpu, double target) {
    std::sort(us.begin(), us.end());
    std::sort(cpu.begin(), cpu.end());
    const double median = us[us.size() / 2], p90 = us[us.size() * 9 / 10], cpuMedian = cpu[cpu.size() / 2];
    std::printf("%-36s %6zu calls: median %8.2f us (90th percentile %8.2f us, CPU median %8.2f us), "
                "target < %.0f us: %s\n",
                what, us.size(), median, p90, cpuMedian, target, median < target ? "met" : "MISSED");
}

std::string load_average() {
    double l[3] = {0, 0, 0};
    if (getloadavg(l, 3) != 3) return "unknown";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f %.2f %.2f", l[0], l[1], l[2]);
    return buf;
}

// Times the three calls on one data set; false when it has no usable pairs.
bool bench_set(const std::string& folder) {
    const auto entries = imageio::list_dataset(folder);
    if (entries.empty()) {
        std::fprintf(stderr, "no images in %s\n", folder.c_str());
        return false;
    }
    std::vector<std::vector<uint8_t>> records;
    for (size_t i = 0; i < entries.size() && records.size() < 24; ++i) {
        const imageio::GrayImage img = imageio::read_image(entries[i].path);
        std::vector<uint8_t> r(FP_TEMPLATE_SIZE, 0);
        if (img.empty() || pvGetTz_ISO(img.pixels.data(), img.width, img.height, r.data(), 1) != 0) continue;
        records.push_back(std::move(r));
    }
    std::vector<Pair> pairs;
    for (size_t i = 0; i < records.size(); ++i)
        for (size_t j = i + 1; j < records.size(); ++j) {
            Pair p;
            p.a = records[i];
            p.b = records[j];
            AdjustImageSize(p.a.data(), p.b.data(), &p.off);
            std::memset(p.a04, 0, FP_TEMPLATE_SIZE);
            std::memset(p.b04, 0, FP_TEMPLATE_SIZE);
            if (TransTempletISOT04_AdjustSize(p.a.data(), p.a04, p.off.probeX, p.off.probeY) != 0 ||
                TransTempletISOT04_AdjustSize(p.b.data(), p.b04, p.off.candidateX, p.off.candidateY) != 0)
                continue;
            pairs.push_back(std::move(p));
        }
    std::vector<uint8_t> scratch(ID_SCRATCH_SIZE, 0);
    std::vector<double> detail, quick, spectrum, detailCpu, quickCpu, spectrumCpu;
    long sink = 0;
    for (int round = 0; round < 5; ++round) {
        for (Pair& p : pairs) {
            {
                Timer t{detail, detailCpu};
                sink += KVMatchScore_ID(p.a04, p.b04, scratch.data(), 3);
            }
            {
                Timer t{spectrum, spectrumCpu};
                sink += QuickMatch_Spectrum_New_AdjustSize(p.b.data(), p.a.data(), &p.off);
            }
        }
        // The search's use: one preload, then a quick match per gallery slot.
        for (size_t k = 0; k < pairs.size();) {
            KVLoadFeature_ID(pairs[k].a04, scratch.data());
            const uint8_t* probe = pairs[k].a04;
            for (; k < pairs.size() && std::memcmp(pairs[k].a04, probe, FP_TEMPLATE_SIZE) == 0; ++k) {
                Timer t{quick, quickCpu};
                sink += KVQuickMatch_ID(pairs[k].b04, scratch.data());
            }
        }
    }
    if (pairs.empty()) {
        std::fprintf(stderr, "no convertible pairs in %s\n", folder.c_str());
        return false;
    }
    std::printf("%s: %zu prints, %zu pairs, 5 rounds (checksum %ld), load average %s\n", folder.c_str(),
                records.size(), pairs.size(), sink, load_average().c_str());
    report("KVMatchScore_ID", detail, detailCpu, 500);
    report("KVQuickMatch_ID (preloaded probe)", quick, quickCpu, 20);
    report("QuickMatch_Spectrum_New_AdjustSize", spectrum, spectrumCpu, 10);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> folders(argv + 1, argv + argc);
    if (folders.empty())
        for (const char* set : {"fvc2002_db1_b", "fvc2002_db2_b", "fvc2002_db3_b"})
            folders.push_back(std::string(FP_DATA_DIR) + "/" + set);
    bool any = false;
    for (const std::string& f : folders) any = bench_set(f) || any;
    return any ? 0 : 1;
}
