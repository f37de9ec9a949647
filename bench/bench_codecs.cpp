// Time of the JPEG and JPEG 2000 round trips on the shared 388x374 prints:
// encode and decode of each print, by the codec libraries directly, several
// rounds; prints the median and 90th percentile per step, the mean stream
// length, and the machine's load average before and after (the machine is
// shared, so the figures are only as quiet as the load).
//
// Usage: bench_codecs [folder] [rounds]   (default: fvc2002_db1_b, 5 rounds)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "imageio.h"
#include "jp2kcodec.h"
#include "jpegcodec.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Series {
    std::vector<double> us;
    double bytes = 0;
    void report(const char* name) {
        std::sort(us.begin(), us.end());
        std::printf("  %-28s median %7.3f ms   90th percentile %7.3f ms", name, us[us.size() / 2] / 1000,
                    us[us.size() * 9 / 10] / 1000);
        if (bytes > 0) std::printf("   mean stream %6.0f bytes", bytes / us.size());
        std::printf("\n");
    }
};

double time_us(const std::function<void()>& f) {
    const auto t0 = Clock::now();
    f();
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

void load(const char* when) {
    double l[3] = {0, 0, 0};
    if (getloadavg(l, 3) == 3) std::printf("load average %s: %.2f %.2f %.2f\n", when, l[0], l[1], l[2]);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : std::string(FP_DATA_DIR) + "/fvc2002_db1_b";
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    std::vector<imageio::GrayImage> prints;
    for (const auto& e : imageio::list_dataset(folder)) {
        imageio::GrayImage img = imageio::read_image(e.path);
        if (!img.empty()) prints.push_back(std::move(img));
    }
    if (prints.empty()) {
        std::fprintf(stderr, "no images in %s\n", folder.c_str());
        return 1;
    }
    load("before");
    Series jpeg_enc, jpeg_dec, j2k_enc, j2k_dec;
    int failures = 0;
    for (int round = 0; round < rounds; ++round)
        for (const auto& img : prints) {
            const std::size_t n = img.pixels.size();
            std::vector<uint8_t> s(n), back(n);
            int len = 0, w = 0, h = 0, res = 0, aux = 0;

            jpeg_enc.us.push_back(time_us([&] {
                failures += jpegCompress(img.pixels.data(), img.width, img.height, s.data(), 50, &len) != 0;
            }));
            jpeg_enc.bytes += len;
            std::copy(s.begin(), s.begin() + len, back.begin());
            w = img.width, h = img.height;
            jpeg_dec.us.push_back(
                time_us([&] { failures += jpegDecompress(back.data(), len, &w, &h, &res, &aux) != 0; }));

            std::fill(s.begin(), s.end(), 0);
            j2k_enc.us.push_back(time_us([&] {
                failures += kvRawCompressJp2k(img.pixels.data(), img.width, img.height, 1, 10, s.data(), &len) != 0;
            }));
            j2k_enc.bytes += len;
            w = img.width, h = img.height;
            j2k_dec.us.push_back(
                time_us([&] { failures += kvRawDecompressJp2k(s.data(), len, back.data(), &w, &h, &aux) != 0; }));
        }
    std::printf("%zu prints of %dx%d, %d rounds, %d failed calls\n", prints.size(), prints[0].width,
                prints[0].height, rounds, failures);
    jpeg_enc.report("JPEG encode (quality 50)");
    jpeg_dec.report("JPEG decode");
    j2k_enc.report("JPEG 2000 encode (ratio 10)");
    j2k_dec.report("JPEG 2000 decode");
    load("after");
    return failures ? 1 : 0;
}
