// The 1:N search on real prints: a gallery of the library's own templates
// of fingers 101..108 (impressions 1..7), searched with the held-back eighth
// impressions (rank-1 hits) and with fingers 109 and 110 (never in the
// gallery, so nothing may be found), on the spectrum and the minutia route;
// the parallel scan against the serial one, and two searches at once.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "fpalgo.h"
#include "fpalgo_engine.h"
#include "match/search_deps.h"
#include "match/search_engine.h"
#include "testkit.h"

namespace {

using Record = std::vector<uint8_t>;
constexpr int kRec = 1024;

struct Print {
    int finger;
    Record iso;  // with its spectrum marker and area
};

struct Set {
    std::vector<int> fingerOf;  // gallery slot -> finger
    std::vector<uint8_t> gallery;
    std::vector<Print> genuine, impostor;
};

Record extract(const std::string& set, int finger, int impression) {
    const auto img = testkit::load_print(set, std::to_string(finger) + "_" + std::to_string(impression) + ".tif");
    Record r(kRec, 0);
    if (img.empty() || pvGetTz_ISO(img.pixels.data(), img.width, img.height, r.data(), 1) != 0) r.clear();
    return r;
}

const Set& set_of(const std::string& name) {
    static std::map<std::string, Set> cache;
    auto it = cache.find(name);
    if (it != cache.end()) return it->second;
    Set s;
    for (int finger = 101; finger <= 110; ++finger) {
        for (int imp = 1; imp <= 8; ++imp) {
            const bool inGallery = finger <= 108 && imp <= 7;
            if (!inGallery && imp != 8) continue;
            Record r = extract(name, finger, imp);
            if (r.empty()) continue;
            if (inGallery) {
                s.fingerOf.push_back(finger);
                s.gallery.insert(s.gallery.end(), r.begin(), r.end());
            } else {
                (finger <= 108 ? s.genuine : s.impostor).push_back({finger, r});
            }
        }
    }
    return cache.emplace(name, std::move(s)).first->second;
}

Record unmarked(Record r) {
    r[12] = r[13] = 0;
    return r;
}

// The quick matchers and the frame alignment come from the ID matcher's
// units; until they are linked in, nothing can be found on real prints.
bool quick_matchers_present(const Record& iso) {
    std::vector<uint8_t> t04(kRec, 0), scratch(102400, 0);
    if (TransTempletISOT04_AdjustSize(iso.data(), t04.data(), 0, 0) != 0) return false;
    const FrameOffsets zero{0, 0, 0, 0};
    return KVLoadFeature_ID(t04.data(), scratch.data()) == 1 &&
           KVQuickMatch_ID(t04.data(), scratch.data()) > 0 &&
           QuickMatch_Spectrum_New_AdjustSize(iso.data(), iso.data(), &zero) > 0;
}

#define REQUIRE_QUICK_MATCHERS(set)                                                         \
    do {                                                                                    \
        if ((set).genuine.empty() || !quick_matchers_present((set).genuine.front().iso))    \
            GTEST_SKIP() << "the quick matchers are not linked in yet";                     \
    } while (0)

int search(const Set& s, const Record& probe) {
    return pvKVSearch_ISO_V2005(s.gallery.data(), static_cast<int>(s.fingerOf.size()), probe.data());
}

class SearchPrints : public ::testing::TestWithParam<const char*> {};

TEST_P(SearchPrints, RankOneAndImpostors) {
    TESTKIT_REQUIRE_DATASET(GetParam());
    const Set& s = set_of(GetParam());
    REQUIRE_QUICK_MATCHERS(s);
    for (bool spectrum : {true, false}) {
        int hits = 0;
        for (const Print& p : s.genuine) {
            const int r = search(s, spectrum ? p.iso : unmarked(p.iso));
            ASSERT_GE(r, 0);
            ASSERT_LE(r, static_cast<int>(s.fingerOf.size()));
            hits += r > 0 && s.fingerOf[r - 1] == p.finger;
        }
        const double rate = static_cast<double>(hits) / static_cast<double>(s.genuine.size());
        std::printf("%s, %s route: rank-1 %d of %zu (%.0f %%)\n", GetParam(), spectrum ? "spectrum" : "minutia",
                    hits, s.genuine.size(), 100 * rate);
        RecordProperty(std::string(spectrum ? "rank1_spectrum" : "rank1_minutia"), std::to_string(rate));
        EXPECT_GE(rate, 0.5) << (spectrum ? "spectrum" : "minutia") << " route";
        for (const Print& p : s.impostor)
            EXPECT_EQ(search(s, spectrum ? p.iso : unmarked(p.iso)), 0) << "finger " << p.finger;
    }
}

// On real matchers the scan on all cores gives the serial answer, and two
// searches with their own scratch at once give their serial answers.
TEST_P(SearchPrints, ParallelAndConcurrentSearchesAgreeWithSerial) {
    TESTKIT_REQUIRE_DATASET(GetParam());
    const Set& s = set_of(GetParam());
    REQUIRE_QUICK_MATCHERS(s);
    std::vector<Record> probes;
    for (const Print& p : s.genuine) {
        probes.push_back(p.iso);
        probes.push_back(unmarked(p.iso));
    }
    for (const Print& p : s.impostor) probes.push_back(p.iso);
    const int n = static_cast<int>(s.fingerOf.size());
    std::vector<int> serial;
    search::Config one;
    one.threads = 1;
    std::vector<uint8_t> scratch(102400);
    for (const Record& p : probes)
        serial.push_back(search::search_all(one, FP_FORMAT_ISO2005, s.gallery.data(), n, p.data(), scratch.data()));
    search::Config many;
    many.threads = 8;
    for (std::size_t i = 0; i < probes.size(); ++i)
        EXPECT_EQ(search::search_all(many, FP_FORMAT_ISO2005, s.gallery.data(), n, probes[i].data(), scratch.data()),
                  serial[i])
            << "probe " << i;

    std::vector<int> first(probes.size(), -1), second(probes.size(), -1);
    auto run = [&](std::vector<int>& out, bool reverse) {
        std::vector<uint8_t> own(102400);
        for (std::size_t k = 0; k < probes.size(); ++k) {
            const std::size_t i = reverse ? probes.size() - 1 - k : k;
            out[i] = KVSearch_ALL(FP_FORMAT_ISO2005, s.gallery.data(), n, probes[i].data(), own.data());
        }
    };
    std::thread a(run, std::ref(first), false), b(run, std::ref(second), true);
    a.join();
    b.join();
    EXPECT_EQ(first, serial);
    EXPECT_EQ(second, serial);
}

INSTANTIATE_TEST_SUITE_P(Sets, SearchPrints,
                         ::testing::Values("fvc2002_db1_b", "fvc2002_db2_b", "fvc2002_db3_b"));

}  // namespace
