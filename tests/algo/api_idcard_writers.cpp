// ID cards of every writer, on real prints: fingers 101..110, impressions 1
// and 2, of each shared set, cut to the card's frame; twenty pairs a set
// (impression 1 against 2 of each finger, and impression 1 of each finger
// against impression 2 of the next).
//
// Pinned: the scores of the format-1 verification for every ordered pair of
// writers, those of FP_FeatureMatch on the cards of pvGetTz_ID (the whole
// verification road rests on it), those of the ID matcher's ISO road, and
// the answers of the format-1 and format-6 searches must keep the values
// they had when the table was taken.  The records come from the extractor,
// so a deliberate change of the extractor's output needs a new table: run
// with FP_REPIN=1 to print it.
//
// The writer table: every matcher reads each card in the dialect it was
// written in, so a pair of cards scores as the matcher scores the same pair
// in its own form, whoever wrote either card.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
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

class IdCardWriters : public ::testing::Test {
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
std::vector<Print>* IdCardWriters::prints_ = nullptr;
std::size_t IdCardWriters::expected_ = 0;
std::vector<std::vector<Bytes>> IdCardWriters::cards_;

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

TEST_F(IdCardWriters, VerificationKeepsItsScoresForEveryPairOfWriters) {
    const auto& ws = writers();
    // FP_FeatureMatch is pinned on the ISO-based cards alone (writer 0).
    const struct {
        Matcher m;
        std::size_t writers;
    } kPinnedMatchers[] = {{{"pvVerifyFingerPrintByScore_ID", by_score_id}, ws.size()},
                           {{"FP_FeatureMatch", fp_match}, 1}};
    for (const auto& pm : kPinnedMatchers)
        for (std::size_t wa = 0; wa < pm.writers; ++wa)
            for (std::size_t wb = 0; wb < pm.writers; ++wb) {
                const Matcher& m = pm.m;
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

TEST_F(IdCardWriters, TheIsoRoadOfTheIdMatcherKeepsItsScores) {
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
TEST_F(IdCardWriters, SearchesOfFormats1And6KeepTheirAnswers) {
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

// The ISO record with every minutia typed 'other': the older matcher's card
// reader keeps no types, as the older extraction's cards hold none.
Bytes untyped(const Bytes& iso) {
    Bytes r = iso;
    for (int i = 0; i < r[27]; ++i) r[28 + 6 * i] &= 0x3F;
    return r;
}

// One table over every writer x writer x matcher.  FP_FeatureMatch reads
// both cards as the format-1 verification does, so it scores every pair
// exactly as that road scores the cards' ISO records; KV_FP_FeatureMatch
// scores every pair exactly as the ID matcher's ISO road scores the records
// the cards came from; the format-1 search finds every probe in its own
// slot.  So every writer pair accepts as many genuine pairs as the cards of
// pvGetTz_ID do.
TEST_F(IdCardWriters, EveryMatcherScoresEveryPairOfWritersAsItsOwnForm) {
    const auto& ws = writers();
    std::vector<uint8_t> scratch(102400, 0);
    std::vector<Bytes> plain;
    for (const Print& p : *prints_) plain.push_back(untyped(p.iso));
    std::printf("genuine pairs accepted (score above 34) of %zu; probes found in their slot\n", prints_->size() / 2);
    std::printf("%-56s %-56s %4s %4s %4s %6s\n", "first card", "second card", "ID", "FP", "KV", "search");
    int reference[3] = {-1, -1, -1};
    for (std::size_t wa = 0; wa < ws.size(); ++wa)
        for (std::size_t wb = 0; wb < ws.size(); ++wb) {
            const std::string at = std::string(ws[wa].name) + " | " + ws[wb].name;
            int accepted[3] = {0, 0, 0};
            for (const Pair& p : pairs()) {
                const Bytes& a = cards_[wa][p.a];
                const Bytes& b = cards_[wb][p.b];
                const int id = pvVerifyFingerPrintByScore_ID(a.data(), b.data(), 3);

                float fp = -1;
                ASSERT_EQ(FP_FeatureMatch(a.data(), b.data(), &fp), 1) << at;
                Bytes ia(1024, 0), ib(1024, 0);
                ASSERT_GT(TransTzIDtoISO(a.data(), ia.data(), 256, 360), 0) << at;
                ASSERT_GT(TransTzIDtoISO(b.data(), ib.data(), 256, 360), 0) << at;
                float road = -1;
                ASSERT_EQ(FP_FeatureMatch_ISO(ia.data(), ib.data(), &road, nullptr), 1) << at;
                EXPECT_EQ(bits_of(fp), bits_of(road)) << at << ", pair " << p.a << " " << p.b;
                EXPECT_EQ(static_cast<int>(fp * 100.0f), id) << at << ", pair " << p.a << " " << p.b;

                float kv = -1, own = -1;
                ASSERT_EQ(KV_FP_FeatureMatch(a.data(), b.data(), &kv), 1) << at;
                ASSERT_EQ(KV_FP_FeatureMatch_ISO(plain[p.a].data(), plain[p.b].data(), &own, scratch.data()), 1);
                EXPECT_EQ(bits_of(kv), bits_of(own)) << at << ", pair " << p.a << " " << p.b;

                if (p.genuine) {
                    accepted[0] += id > 34;
                    accepted[1] += static_cast<int>(fp * 100.0f) > 34;
                    accepted[2] += static_cast<int>(kv * 100.0f) > 34;
                }
            }
            int found = 0, probes = 0;
            for (std::size_t base = 0; base < prints_->size(); base += 20) {
                std::vector<Bytes> slots;
                for (std::size_t f = 0; f < 10; ++f) slots.push_back(cards_[wa][base + 2 * f]);
                const Bytes gallery = gallery_of(slots);
                for (std::size_t f = 0; f < 10; ++f, ++probes) {
                    Bytes probe(1024, 0);
                    const Bytes& card = cards_[wb][base + 2 * f + 1];
                    std::copy(card.begin(), card.end(), probe.begin());
                    found += pvKVSearch_ID(gallery.data(), 10, probe.data()) == static_cast<int>(f) + 1;
                }
            }
            EXPECT_EQ(found, probes) << at;
            for (int k = 0; k < 3; ++k) {
                if (reference[k] < 0) reference[k] = accepted[k];
                EXPECT_EQ(accepted[k], reference[k]) << at << ", matcher " << k;
            }
            std::printf("%-56s %-56s %4d %4d %4d %6d\n", ws[wa].name, ws[wb].name, accepted[0], accepted[1],
                        accepted[2], found);
        }
}

// A card in the ISO-based dialect with the minutiae the given card holds:
// the form every reader must treat it as.
Bytes iso_based_form(const Bytes& card) {
    Bytes iso(1024, 0), out(512, 0);
    EXPECT_GT(TransTzIDtoISO(card.data(), iso.data(), 256, 360), 0);
    EXPECT_EQ(TransTzISOtoID(iso.data(), out.data()), 512);
    return out;
}

bool is_refit(const Writer& w) { return std::string(w.name).find("re-fit") != std::string::npos; }

// The readers from ID card to native template give for every writer's card
// what they give for its ISO-based form.  The 04-based roads read every card
// of the FC dialects (04-based and re-fit) as 04-based, their own, so the
// re-fits are left out there.
TEST_F(IdCardWriters, NativeTemplateReadersReadEveryCardAsItsIsoBasedForm) {
    using Reader = int (*)(const uint8_t*, uint8_t*);
    const struct {
        const char* name;
        Reader read;
        bool refits;
    } kReaders[] = {
        {"TransTempletXT04", TransTempletXT04, true},
        {"TransTempletStandardT04_QB", TransTempletStandardT04_QB, true},
        {"TransTempletStandardT04_PV", TransTempletStandardT04_PV, false},
        {"TransTempletStandardT04_PV_20140523", TransTempletStandardT04_PV_20140523, false},
        {"TransTempletStandardT04_QB_org", TransTempletStandardT04_QB_org, false},
    };
    const auto& ws = writers();
    for (std::size_t w = 0; w < ws.size(); ++w)
        for (std::size_t k = 0; k < prints_->size(); ++k) {
            const Bytes& card = cards_[w][k];
            const Bytes form = iso_based_form(card);
            for (const auto& r : kReaders) {
                if (is_refit(ws[w]) && !r.refits) continue;
                Bytes got(1024, 0xEE), want(1024, 0x11);
                ASSERT_EQ(r.read(card.data(), got.data()), 0) << r.name << ", " << ws[w].name;
                ASSERT_EQ(r.read(form.data(), want.data()), 0) << r.name;
                EXPECT_EQ(got, want) << r.name << ", " << ws[w].name << ", " << (*prints_)[k].name;
            }
        }
}

// The full-resolution reader of the debug drawing and the census gives the
// older extraction's cards the positions and directions of their ISO-based
// form; the half-turn turns a card of pvGetTz_ID as it stands, and twice
// gives its minutiae back.
TEST_F(IdCardWriters, FullResolutionAndHalfTurnReadersKeepEachCardsDirections) {
    for (std::size_t k = 0; k < prints_->size(); ++k) {
        const std::string at = (*prints_)[k].name;
        for (std::size_t w : {2u, 3u}) {  // the 140511 cards
            const Bytes& card = cards_[w][k];
            TzdStruct got, want;
            ASSERT_EQ(DecodeStandardTemplet(card.data(), &got, 0), 0) << at;
            const Bytes form = iso_based_form(card);
            ASSERT_EQ(DecodeStandardTemplet(form.data(), &want, 0), 0) << at;
            ASSERT_EQ(got.count, want.count) << at;
            for (int i = 0; i < got.count; ++i) {
                EXPECT_EQ(got.minutiae[i].x, want.minutiae[i].x) << at << ", " << i;
                EXPECT_EQ(got.minutiae[i].y, want.minutiae[i].y) << at << ", " << i;
                EXPECT_EQ(got.minutiae[i].angle, want.minutiae[i].angle) << at << ", " << i;
            }
        }

        const Bytes& card = cards_[0][k];
        Bytes once = card;
        ASSERT_EQ(RotateTZ(once.data()), 0) << at;
        Bytes before(1024, 0), turned(1024, 0), back(1024, 0);
        ASSERT_GT(TransTzIDtoISO(card.data(), before.data(), 256, 360), 0) << at;
        ASSERT_GT(TransTzIDtoISO(once.data(), turned.data(), 256, 360), 0) << at;
        Bytes twice = once;
        ASSERT_EQ(RotateTZ(twice.data()), 0) << at;
        ASSERT_GT(TransTzIDtoISO(twice.data(), back.data(), 256, 360), 0) << at;
        const int n = before[27];
        ASSERT_EQ(turned[27], n) << at;
        ASSERT_EQ(back[27], n) << at;
        auto folded = [](int a, int b) {  // distance of two ISO angle bytes
            const int d = std::abs(a - b) % 256;
            return std::min(d, 256 - d);
        };
        for (int i = 0; i < n; ++i) {
            const uint8_t* b = &before[28 + 6 * i];
            const uint8_t* t = &turned[28 + 6 * i];
            const uint8_t* c = &back[28 + 6 * i];
            EXPECT_EQ(t[1], 255 - b[1]) << at << ", " << i;
            EXPECT_EQ(t[2] << 8 | t[3], 359 - (b[2] << 8 | b[3])) << at << ", " << i;
            EXPECT_LE(folded(t[4], b[4] + 128), 2) << at << ", " << i << ": " << int(t[4]) << " for " << int(b[4]);
            EXPECT_EQ(Bytes(c + 1, c + 4), Bytes(b + 1, b + 4)) << at << ", " << i;
            EXPECT_LE(folded(c[4], b[4]), 1) << at << ", " << i << ": " << int(c[4]) << " for " << int(b[4]);
        }
    }
}

}  // namespace
