// Pinned scores and search answers of ID cards of every writer, on real
// prints: fingers 101..110, impressions 1 and 2, of each shared set, cut to
// the card's frame.  For every matcher and every ordered pair of writers the
// scores of twenty pairs a set (impression 1 against 2 of each finger, and
// impression 1 of each finger against impression 2 of the next) must keep
// the values they had when the table was taken; so must the answers of the
// format-1 and format-6 searches.  The records come from the extractor, so a
// deliberate change of the extractor's output needs a new table: run with
// FP_REPIN=1 to print it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "fpalgo.h"
#include "fpalgo_engine.h"
#include "idcard_writers.h"

namespace {

using namespace cardwriters;

struct Pinned {
    const char* table;
    uint64_t hash;  // FNV-1a over the table's values
    int accepted;   // genuine pairs scored above 34, or probes found in their own slot
};

// clang-format off
const Pinned kPinned[] = {
#include "api_idcard_writers_pinned.inc"
};
// clang-format on

uint64_t fnv1a(const std::vector<uint32_t>& values) {
    uint64_t h = 1469598103934665603ull;
    for (uint32_t v : values)
        for (int k = 0; k < 4; ++k) {
            h ^= (v >> (8 * k)) & 0xFF;
            h *= 1099511628211ull;
        }
    return h;
}

uint32_t bits_of(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

struct Pair {
    std::size_t a, b;
    bool genuine;
};

class IdCardWritersPinned : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        prints_ = new std::vector<Print>(load_prints(10, 2, &expected_));
        for (const Writer& w : writers()) {
            std::vector<Bytes> cards;
            for (const Print& p : *prints_) cards.push_back(w.card(p));
            cards_.push_back(cards);
        }
    }
    static void TearDownTestSuite() {
        delete prints_;
        prints_ = nullptr;
        cards_.clear();
    }
    void SetUp() override {
        if (prints_->empty()) GTEST_SKIP() << "no data set found";
        ASSERT_EQ(prints_->size(), expected_) << "every print loads and extracts";
    }

    // Indexes of the pairs, set by set: print k of a set is finger k / 2,
    // impression k % 2 + 1.
    static std::vector<Pair> pairs() {
        std::vector<Pair> out;
        for (std::size_t base = 0; base < prints_->size(); base += 20)
            for (std::size_t f = 0; f < 10; ++f) {
                out.push_back({base + 2 * f, base + 2 * f + 1, true});
                out.push_back({base + 2 * f, base + 2 * ((f + 1) % 10) + 1, false});
            }
        return out;
    }

    // Checks one table against the pinned one, or prints it under FP_REPIN.
    static void check(const std::string& table, const std::vector<uint32_t>& values, int accepted) {
        const uint64_t h = fnv1a(values);
        if (std::getenv("FP_REPIN") != nullptr) {
            std::printf("{\"%s\", 0x%016llxull, %d},\n", table.c_str(), static_cast<unsigned long long>(h),
                        accepted);
            return;
        }
        for (const Pinned& p : kPinned)
            if (table == p.table) {
                EXPECT_EQ(h, p.hash) << table << ": " << accepted << " accepted, pinned " << p.accepted;
                EXPECT_EQ(accepted, p.accepted) << table;
                return;
            }
        ADD_FAILURE() << table << " is not pinned";
    }

    static std::vector<Print>* prints_;
    static std::size_t expected_;
    static std::vector<std::vector<Bytes>> cards_;  // [writer][print]
};
std::vector<Print>* IdCardWritersPinned::prints_ = nullptr;
std::size_t IdCardWritersPinned::expected_ = 0;
std::vector<std::vector<Bytes>> IdCardWritersPinned::cards_;

struct Matcher {
    const char* name;
    // The value to pin and the score 0..100 it stands for.
    uint32_t (*value)(const Bytes&, const Bytes&, int* percent);
};

uint32_t by_score_id(const Bytes& a, const Bytes& b, int* percent) {
    *percent = pvVerifyFingerPrintByScore_ID(a.data(), b.data(), 3);
    return static_cast<uint32_t>(*percent);
}

uint32_t fp_match(const Bytes& a, const Bytes& b, int* percent) {
    float s = -1;
    const int r = FP_FeatureMatch(a.data(), b.data(), &s);
    *percent = static_cast<int>(s * 100.0f);
    return bits_of(s) ^ static_cast<uint32_t>(r) << 30;
}

uint32_t kv_match(const Bytes& a, const Bytes& b, int* percent) {
    float s = -1;
    const int r = KV_FP_FeatureMatch(a.data(), b.data(), &s);
    *percent = static_cast<int>(s * 100.0f);
    return bits_of(s) ^ static_cast<uint32_t>(r) << 30;
}

const Matcher kMatchers[] = {
    {"pvVerifyFingerPrintByScore_ID", by_score_id},
    {"FP_FeatureMatch", fp_match},
    {"KV_FP_FeatureMatch", kv_match},
};

TEST_F(IdCardWritersPinned, EveryMatcherKeepsItsScoresForEveryPairOfWriters) {
    const auto& ws = writers();
    for (const Matcher& m : kMatchers)
        for (std::size_t wa = 0; wa < ws.size(); ++wa)
            for (std::size_t wb = 0; wb < ws.size(); ++wb) {
                std::vector<uint32_t> values;
                int accepted = 0;
                for (const Pair& p : pairs()) {
                    int percent = 0;
                    values.push_back(m.value(cards_[wa][p.a], cards_[wb][p.b], &percent));
                    accepted += p.genuine && percent > 34;
                }
                check(std::string(m.name) + " | " + ws[wa].name + " | " + ws[wb].name, values, accepted);
            }
}

TEST_F(IdCardWritersPinned, TheIsoRoadOfTheIdMatcherKeepsItsScores) {
    std::vector<uint8_t> scratch(102400, 0);
    std::vector<uint32_t> values;
    int accepted = 0;
    for (const Pair& p : pairs()) {
        float s = -1;
        const int r = KV_FP_FeatureMatch_ISO((*prints_)[p.a].iso.data(), (*prints_)[p.b].iso.data(), &s,
                                             scratch.data());
        values.push_back(bits_of(s) ^ static_cast<uint32_t>(r) << 30);
        accepted += p.genuine && static_cast<int>(s * 100.0f) > 34;
    }
    check("KV_FP_FeatureMatch_ISO", values, accepted);
}

// Per set, a gallery of the impression-1 templates of the ten fingers and a
// probe of each impression 2: the answers of every probe.
TEST_F(IdCardWritersPinned, SearchesOfFormats1And6KeepTheirAnswers) {
    const auto& ws = writers();
    auto search = [&](const std::string& table, int format, const std::vector<Bytes>& templates,
                      const std::vector<Bytes>& probes) {
        std::vector<uint32_t> values;
        int found = 0;
        for (std::size_t base = 0; base < prints_->size(); base += 20) {
            std::vector<Bytes> slots;
            for (std::size_t f = 0; f < 10; ++f) slots.push_back(templates[base + 2 * f]);
            const Bytes gallery = gallery_of(slots);
            for (std::size_t f = 0; f < 10; ++f) {
                Bytes probe(1024, 0);
                std::copy(probes[base + 2 * f + 1].begin(), probes[base + 2 * f + 1].end(), probe.begin());
                const int r = pvFingerprintFeatureSearch(format, gallery.data(), 10, probe.data());
                values.push_back(static_cast<uint32_t>(r));
                found += r == static_cast<int>(f) + 1;
            }
        }
        check(table, values, found);
    };
    for (std::size_t wa = 0; wa < ws.size(); ++wa)
        for (std::size_t wb = 0; wb < ws.size(); ++wb)
            search(std::string("pvKVSearch_ID | ") + ws[wa].name + " | " + ws[wb].name, FP_FORMAT_IDCARD,
                   cards_[wa], cards_[wb]);
    std::vector<Bytes> oncard;
    for (const Print& p : *prints_) {
        Bytes c(114, 0);
        EXPECT_EQ(pvTransISO2005_ISOonCard(p.iso.data(), c.data()), 0) << p.name;
        oncard.push_back(c);
    }
    search("pvKVSearch_ISO_OnCard", FP_FORMAT_ISOONCARD, oncard, oncard);
}

}  // namespace
