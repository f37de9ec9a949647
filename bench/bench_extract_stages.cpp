// Times extraction stage by stage: every print of a data set goes through the
// stages of pv_EnrollTemplate one call at a time, in the driver's order and
// with its buffers, and each stage's time is taken per print; the median and
// 90th percentile over the prints are printed for every stage and for the
// whole pvGetTz_ISO road.  The staged record is checked against
// pv_EnrollTemplate's so the figures are of the road the library runs.
// Usage: bench_extract_stages [folder] [repeats]  (best of `repeats` per print)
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
using Image = std::vector<uint8_t>;

// The order here is the order staged() runs the stages and matches kNames. kStages counts them and
// sizes the per-stage arrays.
enum Stage {
    kSmooth, kStretch, kOrientation, kEnhance, kPeriod, kFilterBank, kResample, kBinarise,
    kHoles, kThin, kDetect, kRepair, kSelect, kPack, kDescriptors, kStages
};
const char* const kNames[kStages] = {"smooth",  "stretch",   "orientation", "enhance",
                                     "period",  "filterbank", "resample",   "binarise",
                                     "holes",   "thin",       "detect",     "repair",
                                     "select",  "pack",       "descriptors"};

// Maps area as the driver sizes it: both block maps at the largest image.
constexpr std::size_t kMapsArea = 179820;

// lap() restarts the clock at the moment it reads it. Consecutive laps therefore cover the staged
// run with no gap, and the stage times add up to the whole.
struct Timer {
    Clock::time_point t0 = Clock::now();
    double lap() {
        const auto t1 = Clock::now();
        const double ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
        t0 = t1;
        return ms;
    }
};

// One staged extraction of img into record (1024 bytes); times[s] per stage.
void staged(const Image& img, int w, int h, uint8_t* record, double* times) {
    const std::size_t pixels = static_cast<std::size_t>(w) * h;
    Image image(img), smoothed(pixels), copy320(pixels), maps(kMapsArea, 0);
    // The two block maps sit back to back in maps: dir first, gnd right after it. For 388x374 this
    // gives blocks = 128 * 123 = 15744, so both maps use 31488 bytes of kMapsArea.
    const int blocks = (w / 3 - 1) * (h / 3 - 1);
    uint8_t* dir = maps.data();
    uint8_t* gnd = dir + blocks;
    int quality = 0, w320 = 0, h320 = 0;
    TzdList list;
    TzdList9F00 final_list;
    // The lists start zeroed so that entries no stage writes are the same on every run. The
    // byte-for-byte comparison in main depends on this.
    std::memset(&list, 0, sizeof list);
    std::memset(&final_list, 0, sizeof final_list);
    uint8_t packed[520] = {0};

    Timer t;
    SmoothImg_New(image.data(), w, h);
    // The smoothed image is kept because enhancement restarts from it (after orientation ran on
    // the stretched image) and detection reads it alongside the thinned image.
    std::memcpy(smoothed.data(), image.data(), pixels);
    times[kSmooth] = t.lap();
    NDF_SYGrayStrenchNew_T(image.data(), w, h);
    times[kStretch] = t.lap();
    quality = CalImageDir_New(image.data(), image.data(), dir, nullptr, w, h);
    times[kOrientation] = t.lap();
    std::memcpy(image.data(), smoothed.data(), pixels);
    FilterEnhanceImg_New(image.data(), w, h, dir, nullptr);
    times[kEnhance] = t.lap();
    // gnd is zeroed just before the period stage, so it starts from an empty map.
    std::memset(gnd, 0, blocks);
    CalImageGnd_New(image.data(), w, h, dir, gnd, nullptr);
    times[kPeriod] = t.lap();
    sub_100058D0_Minex(image.data(), w, h, dir, gnd, nullptr);
    times[kFilterBank] = t.lap();
    // The 320-dpi copy is taken after the filter bank and before binarisation. The descriptor
    // stage works on that copy, not on the thinned image.
    std::memcpy(copy320.data(), image.data(), pixels);
    DpiChg_500Dpito320Dpi(copy320.data(), w, h, &w320, &h320);
    times[kResample] = t.lap();
    BinImg_New(image.data(), w, h, gnd);
    times[kBinarise] = t.lap();
    FilterBinImg_New(image.data(), w, h);
    times[kHoles] = t.lap();
    ThinImg_New(image.data(), w, h, nullptr);
    times[kThin] = t.lap();
    ExtraTzd_New(image.data(), smoothed.data(), w, h, dir, &list, nullptr);
    times[kDetect] = t.lap();
    FilterTzd_New(image.data(), w, &list, nullptr);
    times[kRepair] = t.lap();
    CorrectTzd_New(image.data(), w, h, dir, &list, &final_list, nullptr);
    times[kSelect] = t.lap();
    reinterpret_cast<uint8_t*>(&final_list.points[38])[0] = 0;
    Trans9F00TStand180625_Minex(&final_list, packed);
    // Only the first 520 bytes of the record come from packing. The descriptor stage then adds to
    // the record, using the resampled image and its new size.
    std::memcpy(record, packed, sizeof packed);
    times[kPack] = t.lap();
    Gettzdneighbor_kest_mar_new(copy320.data(), w320, h320, record);
    times[kDescriptors] = t.lap();
    (void)quality;
}

// Same nearest-rank rule as the median and percentile of the other benchmarks. The vector is
// copied, so the caller's order is kept.
double pick(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(q * double(v.size() - 1) + 0.5))];
}

}  // namespace

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : std::string(FP_DATA_DIR) + "/fvc2002_db1_b";
    const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const auto entries = imageio::list_dataset(folder);
    if (entries.empty()) {
        std::fprintf(stderr, "no images in %s\n", folder.c_str());
        return 1;
    }
    std::vector<double> per_stage[kStages], staged_total, road;
    int mismatches = 0, width = 0, height = 0;
    for (const auto& e : entries) {
        const auto img = imageio::read_image(e.path);
        if (img.empty()) {
            std::fprintf(stderr, "cannot read %s\n", e.path.c_str());
            return 1;
        }
        width = img.width;
        height = img.height;
        // Each stage keeps its own best across repeats, so the stages sum can come out below the
        // best of any single staged run.
        double best[kStages], best_total = 1e30, best_road = 1e30;
        std::fill(best, best + kStages, 1e30);
        uint8_t record[1024], reference[1024];
        for (int r = 0; r < repeats; ++r) {
            double times[kStages];
            // The record is cleared each repeat. After the loop it holds the last repeat's output,
            // which is what gets compared.
            std::memset(record, 0, sizeof record);
            staged(img.pixels, img.width, img.height, record, times);
            double total = 0;
            for (int s = 0; s < kStages; ++s) {
                best[s] = std::min(best[s], times[s]);
                total += times[s];
            }
            best_total = std::min(best_total, total);
            std::vector<uint8_t> tz(1024, 0);
            const auto t0 = Clock::now();
            // The whole pvGetTz_ISO path is timed in the same repeat as the staged run. Its return
            // code is not checked.
            pvGetTz_ISO(img.pixels.data(), img.width, img.height, tz.data(), 1);
            best_road = std::min(best_road, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        }
        // img is const, so pv_EnrollTemplate gets a writable copy of the pixels.
        Image copy(img.pixels);
        int quality = 0;
        std::memset(reference, 0, sizeof reference);
        pv_EnrollTemplate(copy.data(), img.width, img.height, reference, &quality);
        // All 1024 bytes are compared. Any difference counts the print once as a mismatch.
        mismatches += std::memcmp(record, reference, sizeof record) != 0;
        for (int s = 0; s < kStages; ++s) per_stage[s].push_back(best[s]);
        staged_total.push_back(best_total);
        road.push_back(best_road);
    }
    std::printf("%s: %zu images %dx%d, best of %d runs each; ms median / p90\n", folder.c_str(),
                entries.size(), width, height, repeats);
    for (int s = 0; s < kStages; ++s)
        std::printf("  %-12s %6.3f / %6.3f\n", kNames[s], pick(per_stage[s], 0.5), pick(per_stage[s], 0.9));
    std::printf("  %-12s %6.3f / %6.3f\n", "stages sum", pick(staged_total, 0.5), pick(staged_total, 0.9));
    std::printf("  %-12s %6.3f / %6.3f\n", "pvGetTz_ISO", pick(road, 0.5), pick(road, 0.9));
    // Timings are printed even when records differ, but the exit status is then 1.
    if (mismatches) {
        std::printf("staged records differ from pv_EnrollTemplate on %d prints\n", mismatches);
        return 1;
    }
    return 0;
}
