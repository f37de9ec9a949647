// Accuracy of 1:1 verification on a folder of FVC-style images
// (<finger>_<impression>.tif or .png, 500 dpi): every image is extracted
// with pvGetTz_ISO, then every genuine pair (two impressions of one finger)
// and every impostor pair (images of two fingers) is scored once with
// pvVerifyFingerPrintByScore_ISO, the image whose name sorts first given
// first.  Prints the counts, the equal error rate, FMR and FNMR at each
// security level, the extraction failures and the median times.
//
// --matcher chooses what scores the pairs (default kv):
//   kv        pvVerifyFingerPrintByScore_ISO (the verification road)
//   id        KVMatchScore_ID on both records brought into their common frame
//             (AdjustImageSize) and converted with TransTempletISOT04_AdjustSize
//   quick     KVLoadFeature_ID of the first, KVQuickMatch_ID of the second
//             (same conversion); the time is that of the quick match alone
//   spectrum  QuickMatch_Spectrum_New_AdjustSize on the two records
//   all       each of them in turn
// The median time is that of the scoring call alone.
//
// Usage: eval_accuracy [--matcher kv|id|quick|spectrum|all] <folder> [<folder> ...]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fpalgo.h"
#include "fpalgo_engine.h"
#include "imageio.h"

namespace {

using Clock = std::chrono::steady_clock;

double micros(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::micro>(b - a).count();
}

double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Number of impostor scores above t and of genuine scores at or below t.
long false_matches(const std::vector<int>& impostor, int t) {
    return std::count_if(impostor.begin(), impostor.end(), [&](int s) { return s > t; });
}
long false_non_matches(const std::vector<int>& genuine, int t) {
    return std::count_if(genuine.begin(), genuine.end(), [&](int s) { return s <= t; });
}
double share(long n, size_t of) { return of ? double(n) / double(of) : 0.0; }
double fmr_at(const std::vector<int>& impostor, int t) {
    return share(false_matches(impostor, t), impostor.size());
}
double fnmr_at(const std::vector<int>& genuine, int t) {
    return share(false_non_matches(genuine, t), genuine.size());
}

// Equal error rate on the integer scores: the threshold where FMR and FNMR
// are closest, reported as their mean.
double equal_error_rate(const std::vector<int>& genuine, const std::vector<int>& impostor, int* at) {
    double best_gap = 2.0, eer = 1.0;
    for (int t = -1; t <= 100; ++t) {
        const double fmr = fmr_at(impostor, t), fnmr = fnmr_at(genuine, t);
        const double gap = fmr > fnmr ? fmr - fnmr : fnmr - fmr;
        if (gap < best_gap) {
            best_gap = gap;
            eer = (fmr + fnmr) / 2;
            *at = t;
        }
    }
    return eer;
}

// Brings copies of two ISO records into their common frame and converts
// them to Template04 (9-bit packing): false when either cannot be converted.
bool native_pair(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, uint8_t* a04, uint8_t* b04,
                 std::vector<uint8_t>* ca, std::vector<uint8_t>* cb, FrameOffsets* off) {
    *ca = a;
    *cb = b;
    AdjustImageSize(ca->data(), cb->data(), off);
    std::memset(a04, 0, FP_TEMPLATE_SIZE);
    std::memset(b04, 0, FP_TEMPLATE_SIZE);
    return TransTempletISOT04_AdjustSize(ca->data(), a04, off->probeX, off->probeY) == 0 &&
           TransTempletISOT04_AdjustSize(cb->data(), b04, off->candidateX, off->candidateY) == 0;
}

// Score of one pair by the named matcher; *us receives the time of the
// scoring call.  Pairs that cannot be converted score 0.
int score_pair(const std::string& matcher, const std::vector<uint8_t>& a, const std::vector<uint8_t>& b,
               void* scratch, double* us) {
    *us = 0;
    if (matcher == "kv") {
        const auto t0 = Clock::now();
        const int s = pvVerifyFingerPrintByScore_ISO(a.data(), b.data(), 3);
        *us = micros(t0, Clock::now());
        return s;
    }
    std::vector<uint8_t> ca, cb;
    FrameOffsets off{};
    if (matcher == "spectrum") {
        ca = a;
        cb = b;
        AdjustImageSize(ca.data(), cb.data(), &off);
        const auto t0 = Clock::now();
        const int s = QuickMatch_Spectrum_New_AdjustSize(cb.data(), ca.data(), &off);
        *us = micros(t0, Clock::now());
        return s;
    }
    uint8_t a04[FP_TEMPLATE_SIZE], b04[FP_TEMPLATE_SIZE];
    if (!native_pair(a, b, a04, b04, &ca, &cb, &off)) return 0;
    if (matcher == "id") {
        const auto t0 = Clock::now();
        const int s = KVMatchScore_ID(a04, b04, scratch, 3);
        *us = micros(t0, Clock::now());
        return s;
    }
    if (KVLoadFeature_ID(a04, scratch) != 1) return 0;
    const auto t0 = Clock::now();
    const int s = KVQuickMatch_ID(b04, scratch);
    *us = micros(t0, Clock::now());
    return s;
}

int evaluate(const std::string& folder, const std::vector<std::string>& matchers) {
    const std::vector<imageio::DataSetEntry> entries = imageio::list_dataset(folder);
    if (entries.empty()) {
        std::printf("%s: no images\n", folder.c_str());
        return 1;
    }
    std::vector<std::vector<uint8_t>> templates(entries.size(), std::vector<uint8_t>(FP_TEMPLATE_SIZE, 0));
    std::vector<double> extract_us;
    int failures = 0, unreadable = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        std::string error;
        const imageio::GrayImage img = imageio::read_image(entries[i].path, &error);
        if (img.empty()) {
            std::printf("  %s: %s\n", entries[i].name.c_str(), error.c_str());
            ++unreadable;
            continue;
        }
        const auto t0 = Clock::now();
        const int r = pvGetTz_ISO(img.pixels.data(), img.width, img.height, templates[i].data(), 1);
        extract_us.push_back(micros(t0, Clock::now()));
        if (r != 0) {
            std::printf("  %s: extraction failed (%d)\n", entries[i].name.c_str(), r);
            std::memset(templates[i].data(), 0, FP_TEMPLATE_SIZE);  // scored as not comparable
            ++failures;
        }
    }

    std::printf("%s\n", folder.c_str());
    std::printf("  images %zu, extraction failures %d, unreadable %d\n", entries.size(), failures, unreadable);
    std::printf("  median extraction %.2f ms\n", median(extract_us) / 1000);
    std::vector<uint8_t> scratch(ID_SCRATCH_SIZE, 0);
    for (const std::string& matcher : matchers) {
        std::vector<int> genuine, impostor;
        std::vector<double> us;
        for (size_t i = 0; i < entries.size(); ++i)
            for (size_t j = i + 1; j < entries.size(); ++j) {
                const bool same = entries[i].finger == entries[j].finger;
                double t = 0;
                const int s = score_pair(matcher, templates[i], templates[j], scratch.data(), &t);
                us.push_back(t);
                (same ? genuine : impostor).push_back(s);
            }
        int eer_at = 0;
        const double eer = equal_error_rate(genuine, impostor, &eer_at);
        std::printf("  [%s] genuine pairs %zu, impostor pairs %zu\n", matcher.c_str(), genuine.size(),
                    impostor.size());
        std::printf("  [%s] EER %.2f %% (scores above %d accepted), median time per call %.2f us\n",
                    matcher.c_str(), 100 * eer, eer_at, median(us));
        if (matcher != "kv" && matcher != "id") continue;
        const int thresholds[5] = {14, 23, 34, 48, 61};
        for (int level = 1; level <= 5; ++level) {
            const int t = thresholds[level - 1];
            // kv: accepted above the threshold; the ID matcher accepts at it.
            const int cut = matcher == "kv" ? t : t - 1;
            const long fm = false_matches(impostor, cut), fnm = false_non_matches(genuine, cut);
            std::printf("  [%s] level %d (score > %d): FMR %.3f %% (%ld of %zu), FNMR %.2f %% (%ld of %zu)\n",
                        matcher.c_str(), level, cut, 100 * share(fm, impostor.size()), fm, impostor.size(),
                        100 * share(fnm, genuine.size()), fnm, genuine.size());
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> matchers = {"kv"};
    int first = 1;
    if (argc > 2 && std::strcmp(argv[1], "--matcher") == 0) {
        const std::string m = argv[2];
        if (m == "all")
            matchers = {"kv", "id", "quick", "spectrum"};
        else if (m == "kv" || m == "id" || m == "quick" || m == "spectrum")
            matchers = {m};
        else {
            std::fprintf(stderr, "unknown matcher %s\n", m.c_str());
            return 2;
        }
        first = 3;
    }
    if (argc <= first) {
        std::fprintf(stderr, "usage: %s [--matcher kv|id|quick|spectrum|all] <folder> [<folder> ...]\n", argv[0]);
        return 2;
    }
    int rc = 0;
    for (int i = first; i < argc; ++i) rc |= evaluate(argv[i], matchers);
    return rc;
}
