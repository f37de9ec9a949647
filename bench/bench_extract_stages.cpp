// Times extraction: the front stages one by one and the whole pvGetTz_ISO
// road, on the first print of each data set and on a 812x1000 image (a print
// tiled to the largest accepted size), median over runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "fpalgo_engine.h"
#include "imageio.h"

namespace {

using Clock = std::chrono::steady_clock;
using Image = std::vector<uint8_t>;

double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

template <class F>
double median_ms(int runs, F f) {
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = Clock::now();
        f();
        t.push_back(ms_since(t0));
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

void bench(const char* name, const Image& img, int w, int h) {
    const int runs = 15;
    const int W = w / 3 - 1, H = h / 3 - 1;
    Image work, map(2 * W * H), gnd(W * H);
    const double smooth = median_ms(runs, [&] { work = img; SmoothImg_New(work.data(), w, h); });
    const double stretch = median_ms(runs, [&] { work = img; NDF_SYGrayStrenchNew_T(work.data(), w, h); });
    const double dir = median_ms(runs, [&] { CalImageDir_New(nullptr, img.data(), map.data(), nullptr, w, h); });
    const double enh = median_ms(runs, [&] { work = img; FilterEnhanceImg_New(work.data(), w, h, map.data(), nullptr); });
    const double per = median_ms(runs, [&] {
        std::fill(gnd.begin(), gnd.end(), 0);
        CalImageGnd_New(img.data(), w, h, map.data(), gnd.data(), nullptr);
    });
    Image tz(1024);
    int result = 0;
    const double full = median_ms(runs, [&] { result = pvGetTz_ISO(img.data(), w, h, tz.data(), 1); });
    std::printf("%-14s %4dx%-4d smooth %.2f  stretch %.2f  orientation %.2f  enhance %.2f  period %.2f  "
                "| pvGetTz_ISO %.1f ms (result %d, %d minutiae)\n",
                name, w, h, smooth, stretch, dir, enh, per, full, result, tz[27]);
}

}  // namespace

int main() {
    const char* sets[] = {"fvc2002_db1_b", "fvc2002_db2_b", "fvc2002_db3_b"};
    imageio::GrayImage first;
    for (const char* set : sets) {
        const imageio::GrayImage p = imageio::read_image(std::string(FP_DATA_DIR) + "/" + set + "/101_1.tif");
        if (p.empty()) {
            std::printf("%s: not found\n", set);
            continue;
        }
        if (first.empty()) first = p;
        bench(set, p.pixels, p.width, p.height);
    }
    if (first.empty()) return 0;
    Image big(812 * 1000);
    for (int y = 0; y < 1000; ++y)
        for (int x = 0; x < 812; ++x) big[y * 812 + x] = first.pixels[(y % first.height) * first.width + x % first.width];
    bench("tiled", big, 812, 1000);
    return 0;
}
