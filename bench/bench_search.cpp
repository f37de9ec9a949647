// Time of one 1:N search over a gallery of 15000 templates.
//
// The gallery repeats the library's own ISO 2005 templates of the shared
// prints (fingers 101..108 of every set, impressions 1..7), each copy moved
// by up to 12 pixels, turned by up to 5 degrees and with up to three
// minutiae dropped; its last five slots hold impressions 1..5 of finger 110
// of the first set, which appears nowhere else. Three probes, each on both
// routes: impression 8 of finger 101 of the first set (found in the first
// slots), impression 8 of finger 110 (found only in the last slots) and
// impression 8 of finger 109 (absent: every slot is examined). The spectrum
// route uses the probe as extracted, the minutia route the same probe
// without its spectrum marker. Each case runs on 1 thread, 2 threads and all
// cores; prints the median, the 90th percentile and the first call (the
// very first call also starts the helper threads), with the load average.
//
// Usage: bench_search [runs [route case threads]]   (default 7 runs of
// every case; a single case, e.g. "minutia absent 0", for a profiler)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "fpalgo.h"
#include "fpalgo_engine.h"
#include "imageio.h"
#include "match/search_engine.h"

namespace {

using Record = std::vector<uint8_t>;
constexpr int kGallery = 15000;

Record extract(const std::string& path) {
    const imageio::GrayImage img = imageio::read_image(path);
    Record r(FP_TEMPLATE_SIZE, 0);
    if (img.empty() || pvGetTz_ISO(img.pixels.data(), img.width, img.height, r.data(), 1) != 0) r.clear();
    return r;
}

uint32_t next(uint32_t& s) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

// A copy of an ISO 2005 record moved, turned about its centre and with a few
// minutiae (and their spectrum vectors) dropped.
Record perturb(const Record& in, uint32_t& seed) {
    Record out = in;
    const int w = in[14] << 8 | in[15], h = in[16] << 8 | in[17];
    const int n = in[27];
    const int dx = static_cast<int>(next(seed) % 25) - 12, dy = static_cast<int>(next(seed) % 25) - 12;
    const double turn = (static_cast<int>(next(seed) % 11) - 5) * M_PI / 180.0;
    const int drops = static_cast<int>(next(seed) % 4);
    std::vector<bool> dropped(n, false);
    for (int k = 0; k < drops && n > 12; ++k) dropped[next(seed) % n] = true;
    const bool spectrum = in[12] == 0x12 && in[13] == 0x34;
    std::memset(out.data() + 28, 0, 6 * 38);
    if (spectrum) std::memset(out.data() + 302, 0, FP_TEMPLATE_SIZE - 302);
    int m = 0;
    const double c = std::cos(turn), s = std::sin(turn);
    for (int i = 0; i < n; ++i) {
        if (dropped[i]) continue;
        const uint8_t* p = &in[28 + 6 * i];
        const int x = (p[0] & 0x3F) << 8 | p[1], y = (p[2] & 0x3F) << 8 | p[3];
        const double rx = x - w / 2.0, ry = y - h / 2.0;
        const int nx = std::clamp(static_cast<int>(std::lround(w / 2.0 + c * rx - s * ry)) + dx, 0, w - 1);
        const int ny = std::clamp(static_cast<int>(std::lround(h / 2.0 + s * rx + c * ry)) + dy, 0, h - 1);
        // ISO angles run counter-clockwise in 360/256-degree steps; the image
        // turn above is clockwise on screen (y downwards).
        const int angle = (p[4] - static_cast<int>(std::lround(turn * 128 / M_PI)) + 256) % 256;
        uint8_t* q = &out[28 + 6 * m];
        q[0] = static_cast<uint8_t>((p[0] & 0xC0) | (nx >> 8));
        q[1] = static_cast<uint8_t>(nx);
        q[2] = static_cast<uint8_t>(ny >> 8);
        q[3] = static_cast<uint8_t>(ny);
        q[4] = static_cast<uint8_t>(angle);
        q[5] = p[5];
        if (spectrum) std::memcpy(&out[302 + 19 * m], &in[302 + 19 * i], 19);
        ++m;
    }
    out[27] = static_cast<uint8_t>(m);
    const uint32_t length = 30 + 6 * m;
    for (int k = 0; k < 4; ++k) out[8 + k] = static_cast<uint8_t>(length >> (24 - 8 * k));
    return out;
}

struct Times {
    double median = 0, p90 = 0, first = 0;
    int result = 0;
    std::size_t verified = 0;  // verifications the decision counted
};

Times time_search(const std::vector<uint8_t>& gallery, const Record& probe, int threads, int runs) {
    search::Config cfg;
    cfg.threads = threads;
    std::vector<int> trace;
    cfg.trace = &trace;
    std::vector<uint8_t> scratch(ID_SCRATCH_SIZE);
    std::vector<double> ms;
    Times t;
    for (int r = 0; r < runs; ++r) {
        trace.clear();
        const auto t0 = std::chrono::steady_clock::now();
        t.result = search::search_all(cfg, FP_FORMAT_ISO2005, gallery.data(), kGallery, probe.data(),
                                      scratch.data());
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    t.verified = trace.size();
    t.first = ms.front();
    std::sort(ms.begin(), ms.end());
    t.median = ms[ms.size() / 2];
    t.p90 = ms[std::min(ms.size() - 1, ms.size() * 9 / 10)];
    return t;
}

std::string load_average() {
    FILE* f = std::fopen("/proc/loadavg", "r");
    char buf[64] = {0};
    if (f != nullptr) {
        if (std::fgets(buf, sizeof buf, f) == nullptr) buf[0] = 0;
        std::fclose(f);
    }
    std::string s(buf);
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const std::string only = argc > 4 ? std::string(argv[2]) + " " + argv[3] + " " + argv[4] : "";
    const std::string root = FP_DATA_DIR;
    const std::string first = root + "/fvc2002_db1_b/";
    std::vector<Record> base;
    for (const char* set : {"fvc2002_db1_b", "fvc2002_db2_b", "fvc2002_db3_b"})
        for (int finger = 101; finger <= 108; ++finger)
            for (int imp = 1; imp <= 7; ++imp) {
                Record r = extract(root + "/" + set + "/" + std::to_string(finger) + "_" + std::to_string(imp) + ".tif");
                if (!r.empty()) base.push_back(std::move(r));
            }
    std::vector<Record> last;
    for (int imp = 1; imp <= 5; ++imp) {
        Record r = extract(first + "110_" + std::to_string(imp) + ".tif");
        if (!r.empty()) last.push_back(std::move(r));
    }
    const Record early = extract(first + "101_8.tif"), late = extract(first + "110_8.tif"),
                 absent = extract(first + "109_8.tif");
    if (base.empty() || last.empty() || early.empty() || late.empty() || absent.empty()) {
        std::fprintf(stderr, "no prints under %s\n", root.c_str());
        return 1;
    }
    std::vector<uint8_t> gallery(static_cast<std::size_t>(kGallery) * FP_TEMPLATE_SIZE);
    uint32_t seed = 2463534242u;
    const int lastFrom = kGallery - static_cast<int>(last.size());
    for (int i = 0; i < kGallery; ++i) {
        const Record r = i >= lastFrom ? last[static_cast<std::size_t>(i - lastFrom)]
                         : i < static_cast<int>(base.size()) ? base[static_cast<std::size_t>(i)]
                                                            : perturb(base[i % base.size()], seed);
        std::memcpy(&gallery[static_cast<std::size_t>(i) * FP_TEMPLATE_SIZE], r.data(), FP_TEMPLATE_SIZE);
    }
    auto unmarked = [](Record r) {
        r[12] = r[13] = 0;
        return r;
    };
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::printf("gallery of %d templates from %zu prints; %d cores; load average before: %s\n", kGallery,
                base.size() + last.size(), cores, load_average().c_str());
    struct Case {
        const char* route;
        const char* name;
        Record probe;
    };
    const Case cases[] = {{"spectrum", "early", early},          {"spectrum", "late", late},
                          {"spectrum", "absent", absent},        {"minutia", "early", unmarked(early)},
                          {"minutia", "late", unmarked(late)},   {"minutia", "absent", unmarked(absent)}};
    std::printf("%-8s %-7s %7s  %10s %10s %10s  %s\n", "route", "case", "threads", "median ms", "p90 ms",
                "first ms", "result, verifications");
    for (const Case& c : cases)
        for (int threads : {1, 2, 0}) {
            const std::string key = std::string(c.route) + " " + c.name + " " + std::to_string(threads);
            if (!only.empty() && key != only) continue;
            const Times t = time_search(gallery, c.probe, threads, runs);
            std::printf("%-8s %-7s %7d  %10.2f %10.2f %10.2f  %d, %zu\n", c.route, c.name,
                        threads == 0 ? cores : threads, t.median, t.p90, t.first, t.result, t.verified);
            std::fflush(stdout);
        }
    std::printf("load average after: %s\n", load_average().c_str());
    return 0;
}
