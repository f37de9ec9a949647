// The 1:N search with the library's own matchers on the helper pool: on
// real prints, the answer and the verifications counted on 2 and 8 threads
// equal the serial ones, also with two searches running at once. Runs
// under ThreadSanitizer in CI (label "concurrency"), so the gallery is small.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "fpalgo.h"
#include "match/search_engine.h"
#include "print_records.h"
#include "testkit.h"

namespace {

using printrec::Record;

struct Searched {
    int result;
    std::vector<int> trace;
};

Searched run_search(const std::vector<uint8_t>& gallery, const Record& probe, int threads) {
    search::Config cfg;
    cfg.threads = threads;
    Searched r{0, {}};
    cfg.trace = &r.trace;
    std::vector<uint8_t> scratch(ID_SCRATCH_SIZE, 0);
    r.result = search::search_all(cfg, FP_FORMAT_ISO2005, gallery.data(), static_cast<int>(gallery.size() / 1024),
                                  probe.data(), scratch.data());
    return r;
}

}  // namespace

TEST(SearchPrintsThreads, HelpersGiveTheSerialAnswerAndVerifications) {
    TESTKIT_REQUIRE_DATASET("fvc2002_db1_b");
    TESTKIT_REQUIRE_DATASET("fvc2002_db2_b");
    std::vector<uint8_t> gallery;
    for (const char* set : {"fvc2002_db1_b", "fvc2002_db2_b"})
        for (const Record& r : printrec::extract_records(set, printrec::print_names(4, 5)))
            gallery.insert(gallery.end(), r.begin(), r.end());
    ASSERT_EQ(gallery.size(), 40u * 1024);
    std::vector<Record> probes;
    for (const char* set : {"fvc2002_db1_b", "fvc2002_db2_b"})
        for (Record& r : printrec::extract_records(set, {"102_7.tif", "109_7.tif"})) {
            probes.push_back(r);
            r[12] = r[13] = 0;  // the minutia route
            probes.push_back(std::move(r));
        }
    std::vector<Searched> serial;
    for (const Record& p : probes) serial.push_back(run_search(gallery, p, 1));
    int found = 0;
    for (std::size_t k = 0; k < probes.size(); ++k) {
        found += serial[k].result > 0;
        for (int threads : {2, 8}) {
            const Searched r = run_search(gallery, probes[k], threads);
            EXPECT_EQ(r.result, serial[k].result) << "probe " << k << ", " << threads << " threads";
            EXPECT_EQ(r.trace, serial[k].trace) << "probe " << k << ", " << threads << " threads";
        }
    }
    EXPECT_GE(found, 2);
    // Two searches at once share the pool.
    std::vector<Searched> a(probes.size()), b(probes.size());
    std::thread ta([&] {
        for (std::size_t k = 0; k < probes.size(); ++k) a[k] = run_search(gallery, probes[k], 0);
    });
    std::thread tb([&] {
        for (std::size_t k = probes.size(); k-- > 0;) b[k] = run_search(gallery, probes[k], 0);
    });
    ta.join();
    tb.join();
    for (std::size_t k = 0; k < probes.size(); ++k) {
        EXPECT_EQ(a[k].result, serial[k].result) << "probe " << k;
        EXPECT_EQ(b[k].result, serial[k].result) << "probe " << k;
        EXPECT_EQ(a[k].trace, serial[k].trace) << "probe " << k;
        EXPECT_EQ(b[k].trace, serial[k].trace) << "probe " << k;
    }
}
