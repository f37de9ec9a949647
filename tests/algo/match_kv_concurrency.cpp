// Verification and extraction from several threads at once must give exactly
// what serial calls give. Run under ThreadSanitizer in CI (label
// "concurrency"), which also reports any data race on the way.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "fpalgo.h"
#include "fpalgo_engine.h"
#include "print_records.h"
#include "testkit.h"

namespace {

using printrec::Record;

// Each of the four threads scores every pair, not a share of them.
constexpr int kThreads = 4;
// Every test first passes this name to TESTKIT_REQUIRE_DATASET before loading records.
const char* kSet = "fvc2002_db1_b";

struct Pair {
    int a, b;
};

// The genuine-pair test treats index / kImpressions as the finger, so records must come finger by
// finger.
constexpr int kImpressions = 4;

// Records of fingers 101..104, impressions 1..4, extracted once per run.
const std::vector<Record>& records() {
    // A function-local static is built once, on the first call, and later calls share it; since
    // C++11 its initialisation is safe even if several threads call at once.
    static const std::vector<Record> r = printrec::extract_records(kSet, printrec::print_names(4, kImpressions));
    return r;
}

// Every unordered pair with i < j, e.g. 120 pairs for 16 records.
std::vector<Pair> all_pairs(int n) {
    std::vector<Pair> p;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) p.push_back({i, j});
    return p;
}

// One verification entry point as a function of a pair; `scratch` is the
// calling thread's own 102400-byte area (used by the _Dev forms).
using Scorer = std::function<int64_t(const Record&, const Record&, uint8_t* scratch)>;

struct Entry {
    const char* name;
    Scorer score;
};

// memcpy reinterprets the float's bits, so results are compared exactly, with no tolerance.
int64_t float_bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// The tests count a zero result as acceptance.
const Entry kDecision = {"pvVerifyFingerPrint_ISO", [](const Record& a, const Record& b, uint8_t*) -> int64_t {
                              return pvVerifyFingerPrint_ISO(a.data(), b.data(), 3);
                          }};

const Entry kEntries[] = {
    {"pvVerifyFingerPrintByScore_ISO",
     [](const Record& a, const Record& b, uint8_t*) -> int64_t {
         return pvVerifyFingerPrintByScore_ISO(a.data(), b.data(), 3);
     }},
    {"pvVerifyFingerPrintByScore_ISO_Dev",
     [](const Record& a, const Record& b, uint8_t* s) -> int64_t {
         // The _Dev form works in the scratch area it is given, and each thread passes its own.
         return pvVerifyFingerPrintByScore_ISO_Dev(a.data(), b.data(), s, 0);
     }},
    {"FP_FeatureMatch_ISO",
     [](const Record& a, const Record& b, uint8_t* s) -> int64_t {
         float score = -1.0f;
         const int r = FP_FeatureMatch_ISO(a.data(), b.data(), &score, s);
         // The score bits and the return code are packed into one value, so a change in either one
         // alone makes the comparison fail.
         return float_bits(score) * 4 + r;
     }},
};

// Every thread scores every pair, each starting at another place in the list
// so that different pairs run at the same moment.
std::vector<std::vector<int64_t>> score_in_threads(const Entry& e, const std::vector<Pair>& pairs) {
    const std::vector<Record>& rec = records();
    // Rows are indexed by pair, not by visiting order, so each row compares element by element
    // with the serial list.
    std::vector<std::vector<int64_t>> out(kThreads, std::vector<int64_t>(pairs.size()));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Each thread gets its own 102400-byte scratch, so no two threads share a buffer.
            std::vector<uint8_t> scratch(102400);
            // Start points spread over the list, e.g. 0, 30, 60 and 90 for 120 pairs.
            const size_t start = pairs.size() * t / kThreads;
            for (size_t k = 0; k < pairs.size(); ++k) {
                // The modulo wraps around, so each thread visits every pair exactly once.
                const size_t i = (start + k) % pairs.size();
                out[t][i] = e.score(rec[pairs[i].a], rec[pairs[i].b], scratch.data());
            }
        });
    // Joining before returning ensures every thread has finished writing to out.
    for (auto& th : threads) th.join();
    return out;
}

}  // namespace

TEST(ConcurrentVerification, EveryEntryPointGivesTheSerialResults) {
    TESTKIT_REQUIRE_DATASET(kSet);
    const std::vector<Record>& rec = records();
    // 4 fingers times 4 impressions.
    ASSERT_EQ(rec.size(), 16u);
    const std::vector<Pair> pairs = all_pairs(static_cast<int>(rec.size()));
    std::vector<uint8_t> scratch(102400);
    for (const Entry& e : kEntries) {
        std::vector<int64_t> serial;
        // The serial baseline is computed on the main thread before any worker starts.
        for (const Pair& p : pairs) serial.push_back(e.score(rec[p.a], rec[p.b], scratch.data()));
        const auto threaded = score_in_threads(e, pairs);
        for (int t = 0; t < kThreads; ++t) {
            int differ = 0;
            // Mismatches are counted, giving one failure per thread and entry point rather than
            // one per pair.
            for (size_t i = 0; i < pairs.size(); ++i) differ += threaded[t][i] != serial[i];
            EXPECT_EQ(differ, 0) << e.name << ", thread " << t << ": " << differ << " of " << pairs.size()
                                 << " pairs differ from the serial run";
        }
    }
}

TEST(ConcurrentVerification, GenuinePairsStayAcceptedUnderLoad) {
    TESTKIT_REQUIRE_DATASET(kSet);
    const std::vector<Record>& rec = records();
    ASSERT_EQ(rec.size(), 16u);
    std::vector<Pair> genuine;
    for (const Pair& p : all_pairs(static_cast<int>(rec.size())))
        if (p.a / kImpressions == p.b / kImpressions) genuine.push_back(p);
    int serialAccepted = 0;
    for (const Pair& p : genuine) serialAccepted += pvVerifyFingerPrint_ISO(rec[p.a].data(), rec[p.b].data(), 3) == 0;
    // Most genuine pairs must be accepted serially, or the threaded comparison would say little.
    ASSERT_GT(serialAccepted, static_cast<int>(genuine.size()) / 2);
    const auto threaded = score_in_threads(kDecision, genuine);
    for (int t = 0; t < kThreads; ++t) {
        int accepted = 0;
        for (int64_t r : threaded[t]) accepted += r == 0;
        // Only the number of acceptances is compared, not which pairs were accepted.
        EXPECT_EQ(accepted, serialAccepted) << "thread " << t;
    }
}

// Dimensions changed while comparisons run reach only the comparisons that
// begin after the change: every score is the serial score of one of the two
// dimensions, never a mixture.
TEST(ConcurrentVerification, DimensionChangesReachWholeComparisonsOnly) {
    TESTKIT_REQUIRE_DATASET(kSet);
    const std::vector<Record>& rec = records();
    ASSERT_EQ(rec.size(), 16u);
    std::vector<std::vector<uint8_t>> cards;
    for (const Record& r : rec) cards.push_back(printrec::verification_card(r));
    const std::vector<Pair> pairs = all_pairs(static_cast<int>(cards.size()));
    auto raw = [&](const Pair& p) -> int64_t { return printrec::raw_score_bits(cards[p.a], cards[p.b]); };
    constexpr int kNarrowA = 100, kNarrowB = 100;
    std::vector<int64_t> standard, narrow;
    for (const Pair& p : pairs) standard.push_back(raw(p));
    kvSetMatchingDimension(360, kNarrowA, kNarrowB);
    for (const Pair& p : pairs) narrow.push_back(raw(p));
    kvSetMatchingDimension(360, 34, 202);
    int differ = 0;
    for (size_t i = 0; i < pairs.size(); ++i) differ += standard[i] != narrow[i];
    // Unless the narrow setting changes at least one score, the mixing check below could not tell
    // the two settings apart.
    ASSERT_GT(differ, 0);

    // Workers decrement this counter when they finish; the main thread keeps switching dimensions
    // while it is above zero.
    std::atomic<int> running{kThreads};
    std::vector<std::vector<int64_t>> got(kThreads, std::vector<int64_t>(pairs.size()));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            const size_t start = pairs.size() * t / kThreads;
            for (size_t k = 0; k < pairs.size(); ++k) {
                const size_t i = (start + k) % pairs.size();
                got[t][i] = raw(pairs[i]);
            }
            --running;
        });
    int changes = 0;
    while (running > 0) {
        // Even changes set the narrow dimensions and odd ones the standard, so the first change
        // narrows.
        kvSetMatchingDimension(360, changes % 2 ? 34 : kNarrowA, changes % 2 ? 202 : kNarrowB);
        ++changes;
        std::this_thread::yield();
    }
    for (auto& th : threads) th.join();
    // The standard dimensions are restored for later tests.
    kvSetMatchingDimension(360, 34, 202);
    // More than one change means the loop ran at least twice while workers were still scoring.
    EXPECT_GT(changes, 1);
    for (int t = 0; t < kThreads; ++t)
        for (size_t i = 0; i < pairs.size(); ++i)
            EXPECT_TRUE(got[t][i] == standard[i] || got[t][i] == narrow[i])
                << "thread " << t << ", pair " << pairs[i].a << "-" << pairs[i].b;
    // After the restore, serial scores must equal the standard baseline again, so no setting
    // lingers.
    for (size_t i = 0; i < pairs.size(); ++i) EXPECT_EQ(raw(pairs[i]), standard[i]);
}

TEST(ConcurrentExtraction, RecordsFromFourThreadsEqualSerialRecords) {
    TESTKIT_REQUIRE_DATASET(kSet);
    // 2 fingers times 2 impressions, four images.
    const std::vector<std::string> names = printrec::print_names(2, 2);
    std::vector<imageio::GrayImage> images;
    for (const std::string& n : names) images.push_back(testkit::load_print(kSet, n));
    const std::vector<Record> serial = printrec::extract_records(kSet, names);
    ASSERT_EQ(serial.size(), names.size());
    // Each output record is preset to 1024 zero bytes as the buffer pvGetTz_ISO writes into.
    std::vector<std::vector<Record>> got(kThreads, std::vector<Record>(names.size(), Record(1024, 0)));
    // Preset to -1 so that a slot no thread wrote fails the check against 0.
    std::vector<int> results(kThreads * names.size(), -1);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (size_t k = 0; k < images.size(); ++k) {
                // Each thread starts at a different image, offset by t.
                const size_t i = (k + t) % images.size();
                results[t * images.size() + i] =
                    pvGetTz_ISO(images[i].pixels.data(), images[i].width, images[i].height, got[t][i].data(), 1);
            }
        });
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t)
        for (size_t i = 0; i < names.size(); ++i) {
            EXPECT_EQ(results[t * names.size() + i], 0) << names[i];
            // Threaded records must equal the serial ones byte for byte.
            EXPECT_EQ(got[t][i], serial[i]) << names[i] << ", thread " << t;
        }
}
