// Times the detectors: the Init call of each and one prediction on a 400x500
// image (a real print centred on a white canvas), median over runs.  The
// network runs on two threads, as in every prediction.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "fplive.h"
#include "imageio.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::vector<unsigned char> canvas_400x500() {
    std::vector<unsigned char> canvas(400 * 500, 255);
    imageio::GrayImage print =
        imageio::read_image(std::string(FP_DATA_DIR) + "/fvc2002_db1_b/101_1.tif");
    if (print.empty()) {
        for (size_t i = 0; i < canvas.size(); ++i) canvas[i] = static_cast<unsigned char>(i * 7);
        return canvas;
    }
    const int w = std::min(print.width, 400), h = std::min(print.height, 500);
    const int x0 = (400 - w) / 2, y0 = (500 - h) / 2;
    for (int y = 0; y < h; ++y)
        std::copy_n(&print.pixels[static_cast<size_t>(y) * print.width], w,
                    &canvas[static_cast<size_t>(y0 + y) * 400 + x0]);
    return canvas;
}

struct Family {
    const char* name;
    DetectorHandle (*init)(char*, int*);
    int (*free)(DetectorHandle);
    int (*score)(DetectorHandle, unsigned char*, int, int, int*);
};

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    std::vector<unsigned char> image = canvas_400x500();
    const Family families[] = {
        {"LFD", pvInitLFDAlg, pvFreeLFDAlg, pvFingerLiveWithScore},
        {"RFD", pvInitRFDAlg, pvFreeRFDAlg, pvFingerResidualWithScore},
    };
    for (const Family& f : families) {
        std::vector<double> init_ms, predict_ms;
        int score = -1;
        for (int r = 0; r < runs; ++r) {
            int status = 0;
            Clock::time_point t0 = Clock::now();
            DetectorHandle h = f.init(nullptr, &status);
            init_ms.push_back(ms_since(t0));
            if (!h) {
                std::printf("%s: Init failed with %d\n", f.name, status);
                return 1;
            }
            t0 = Clock::now();
            const int rc = f.score(h, image.data(), 400, 500, &score);
            predict_ms.push_back(ms_since(t0));
            f.free(h);
            if (rc != 0) {
                std::printf("%s: prediction failed with %d\n", f.name, rc);
                return 1;
            }
        }
        std::printf("%s: Init median %.2f ms, prediction median %.2f ms (%d runs, score %d)\n",
                    f.name, median(init_ms), median(predict_ms), runs, score);
    }
    return 0;
}
