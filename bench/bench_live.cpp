// Times the detectors on every print of the shared sets (each centred on a
// white 400x500 canvas): per detector the Init call, one prediction per print
// on one handle (median and 90th percentile over the prints, each the best of
// `repeats` runs), and the first prediction of a new handle (median over
// `handles` new handles, as in a capture, which builds a handle per check).
// The network runs on two threads, as in every prediction.
// Usage: bench_live [repeats] [handles]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fplive.h"
#include "imageio.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double pick(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5))];
}

std::vector<unsigned char> canvas_400x500(const imageio::GrayImage& print) {
    std::vector<unsigned char> canvas(400 * 500, 255);
    const int w = std::min(print.width, 400), h = std::min(print.height, 500);
    const int x0 = (400 - w) / 2, y0 = (500 - h) / 2;
    for (int y = 0; y < h; ++y)
        std::copy_n(&print.pixels[static_cast<size_t>(y) * print.width], w,
                    &canvas[static_cast<size_t>(y0 + y) * 400 + x0]);
    return canvas;
}

// Every readable print of the three shared sets, on its canvas.
std::vector<std::vector<unsigned char>> shared_prints() {
    std::vector<std::vector<unsigned char>> images;
    for (const char* set : {"fvc2002_db1_b", "fvc2002_db2_b", "fvc2002_db3_b"})
        for (const auto& e : imageio::list_dataset(std::string(FP_DATA_DIR) + "/" + set)) {
            const imageio::GrayImage print = imageio::read_image(e.path);
            if (!print.empty()) images.push_back(canvas_400x500(print));
        }
    return images;
}

struct Family {
    const char* name;
    DetectorHandle (*init)(char*, int*);
    int (*free)(DetectorHandle);
    int (*score)(DetectorHandle, unsigned char*, int, int, int*);
};

}  // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int handles = argc > 2 ? std::max(1, std::atoi(argv[2])) : 21;
    std::vector<std::vector<unsigned char>> images = shared_prints();
    if (images.empty()) {
        std::fprintf(stderr, "no prints under %s\n", FP_DATA_DIR);
        return 1;
    }
    const Family families[] = {
        {"LFD", pvInitLFDAlg, pvFreeLFDAlg, pvFingerLiveWithScore},
        {"RFD", pvInitRFDAlg, pvFreeRFDAlg, pvFingerResidualWithScore},
    };
    std::printf("%zu prints, best of %d runs each; first prediction over %d new handles\n",
                images.size(), repeats, handles);
    for (const Family& f : families) {
        std::vector<double> init_ms, first_ms, predict_ms;
        int score = -1;
        for (int r = 0; r < handles; ++r) {
            int status = 0;
            Clock::time_point t0 = Clock::now();
            DetectorHandle h = f.init(nullptr, &status);
            init_ms.push_back(ms_since(t0));
            if (!h) {
                std::printf("%s: Init failed with %d\n", f.name, status);
                return 1;
            }
            std::vector<unsigned char>& image = images[static_cast<size_t>(r) % images.size()];
            t0 = Clock::now();
            const int rc = f.score(h, image.data(), 400, 500, &score);
            first_ms.push_back(ms_since(t0));
            f.free(h);
            if (rc != 0) {
                std::printf("%s: prediction failed with %d\n", f.name, rc);
                return 1;
            }
        }
        DetectorHandle h = f.init(nullptr, nullptr);
        long score_sum = 0;
        for (std::vector<unsigned char>& image : images) {
            double best = 1e30;
            for (int r = 0; r < repeats; ++r) {
                const Clock::time_point t0 = Clock::now();
                const int rc = f.score(h, image.data(), 400, 500, &score);
                best = std::min(best, ms_since(t0));
                if (rc != 0) {
                    std::printf("%s: prediction failed with %d\n", f.name, rc);
                    f.free(h);
                    return 1;
                }
            }
            predict_ms.push_back(best);
            score_sum += score;
        }
        f.free(h);
        std::printf("%s: Init %.2f ms; prediction median %.2f ms, 90th percentile %.2f ms; "
                    "first on a new handle %.2f ms; mean score %.1f\n",
                    f.name, pick(init_ms, 0.5), pick(predict_ms, 0.5), pick(predict_ms, 0.9),
                    pick(first_ms, 0.5), double(score_sum) / double(images.size()));
    }
    return 0;
}
