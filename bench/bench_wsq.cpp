// Times the WSQ codec on the 388x374 prints of fvc2002_db1_b: one encode at
// 0.75 and one at 2.25 bits per pixel, and one decode of each stream, per
// print.  Every print is timed in each of several rounds; the figures are
// the median and the fastest time of one call over all prints and rounds.
// The load average is printed before and after, since the machine may be
// shared.  Usage: bench_wsq [rounds] [data folder of the prints]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "imageio.h"
#include "wsqcodec.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

std::string load_average() {
    FILE* f = std::fopen("/proc/loadavg", "r");
    if (!f) return "unknown";
    char line[128] = {0};
    const bool ok = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    std::string s = ok ? line : "unknown";
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

struct Series {
    const char* name;
    std::vector<double> ms;
    double bytes = 0;  // summed stream length (encoders)
};

void report(Series& s, size_t prints) {
    std::sort(s.ms.begin(), s.ms.end());
    std::printf("%-18s median %6.2f ms  min %6.2f ms  p90 %6.2f ms", s.name, s.ms[s.ms.size() / 2],
                s.ms.front(), s.ms[s.ms.size() * 9 / 10]);
    if (s.bytes > 0) std::printf("  mean stream %.0f bytes", s.bytes / (s.ms.size() / prints) / prints);
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string folder = argc > 2 ? argv[2] : std::string(FP_DATA_DIR) + "/fvc2002_db1_b";
    std::vector<imageio::GrayImage> prints;
    for (const auto& e : imageio::list_dataset(folder)) {
        imageio::GrayImage im = imageio::read_image(e.path);
        if (!im.empty()) prints.push_back(std::move(im));
    }
    if (prints.empty()) {
        std::fprintf(stderr, "bench_wsq: no prints in %s\n", folder.c_str());
        return 1;
    }
    std::printf("bench_wsq: %zu prints of %dx%d, %d rounds; load average before: %s\n", prints.size(),
                prints[0].width, prints[0].height, rounds, load_average().c_str());

    const float rates[2] = {0.75f, 2.25f};
    Series enc[2] = {{"encode 0.75", {}}, {"encode 2.25", {}}};
    Series dec[2] = {{"decode 0.75", {}}, {"decode 2.25", {}}};
    std::vector<unsigned char> buf;
    for (int round = 0; round < rounds; ++round) {
        for (const auto& im : prints) {
            for (int r = 0; r < 2; ++r) {
                buf = im.pixels;
                int len = 0;
                auto t0 = Clock::now();
                if (wsq_encode_new(buf.data(), im.width, im.height, &len, 500, rates[r]) != 0) {
                    std::fprintf(stderr, "bench_wsq: encoding failed\n");
                    return 1;
                }
                enc[r].ms.push_back(ms_since(t0));
                enc[r].bytes += len;
                int w = im.width, h = im.height, ppi = 0, aux = 0;
                t0 = Clock::now();
                if (wsq_decode_new(buf.data(), len, &w, &h, &ppi, &aux) != 0) {
                    std::fprintf(stderr, "bench_wsq: decoding failed\n");
                    return 1;
                }
                dec[r].ms.push_back(ms_since(t0));
            }
        }
    }
    for (auto& s : enc) report(s, prints.size());
    for (auto& s : dec) report(s, prints.size());
    std::printf("bench_wsq: load average after: %s (%ld cores online)\n", load_average().c_str(),
                static_cast<long>(sysconf(_SC_NPROCESSORS_ONLN)));
    return 0;
}
