// ID cards of every writer of the kit, on real prints: each card converts to
// an ISO 2005 record holding the minutiae of the ISO road's record of the
// same image, and is accepted against that image through the conversion,
// the typed verification of format 1 and the search of format 1.  ISO-based
// cards read back into the very card the ISO converter wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fpalgo.h"
#include "fpalgo_engine.h"
#include "idcard_writers.h"

namespace {

using namespace cardwriters;

struct IsoMinutia {
    int type, x, y, angle;
};
IsoMinutia minutia(const Bytes& r, int i) {
    const uint8_t* m = &r[28 + 6 * i];
    return {m[0] >> 6, ((m[0] & 0x3F) << 8) | m[1], ((m[2] & 0x3F) << 8) | m[3], m[4]};
}

class IdCardDialects : public ::testing::Test {
protected:
    static void SetUpTestSuite() { prints_ = new std::vector<Print>(load_prints(7, 1, &expected_)); }
    static void TearDownTestSuite() {
        delete prints_;
        prints_ = nullptr;
    }
    void SetUp() override {
        if (prints_->empty()) GTEST_SKIP() << "no data set found";
        ASSERT_EQ(prints_->size(), expected_) << "every print loads and extracts";
    }
    static std::vector<Print>* prints_;
    static std::size_t expected_;
};
std::vector<Print>* IdCardDialects::prints_ = nullptr;
std::size_t IdCardDialects::expected_ = 0;

TEST_F(IdCardDialects, EveryWritersCardConvertsToTheIsoRoadsMinutiaeAndVerifies) {
    for (const Writer& w : writers()) {
        int accepted = 0;
        for (const Print& p : *prints_) {
            const Bytes card = w.card(p);
            Bytes iso(1024, 0xAA);
            const int n = p.iso[27];
            ASSERT_EQ(pvTransIDCard_ISO2005(card.data(), iso.data()), 30 + 6 * n) << w.name << ", " << p.name;
            ASSERT_EQ(iso[27], n) << w.name << ", " << p.name;
            EXPECT_EQ(iso[26], p.iso[26]) << w.name << ", " << p.name << ": finger quality";
            for (int i = 0; i < n; ++i) {
                const IsoMinutia got = minutia(iso, i), want = minutia(p.iso, i);
                const bool half = w.reads == Reads::HalfPixels;
                const std::string at = std::string(w.name) + ", " + p.name + ", minutia " + std::to_string(i);
                EXPECT_EQ(got.x, half ? want.x & ~1 : want.x) << at;
                EXPECT_EQ(got.y, half ? want.y & ~1 : want.y) << at;
                // The byte 255 stands for 359 and 360 degrees, which the kit's
                // dialects keep as 0: it may come back as its neighbour 0.
                EXPECT_TRUE(got.angle == want.angle || (want.angle == 255 && got.angle == 0))
                    << at << ": " << got.angle << " for " << want.angle;
                EXPECT_EQ(got.type, w.reads == Reads::Untyped ? 0 : want.type) << at;
            }
            const bool both = pvVerifyFingerPrint_ISO(iso.data(), p.iso.data(), 3) == 0 &&
                              pvVerifyFingerPrint_ISO(p.iso.data(), iso.data(), 3) == 0;
            accepted += both;
            if (w.reads == Reads::AsIso) {
                Bytes again(512, 0);
                ASSERT_EQ(TransTzISOtoID(iso.data(), again.data()), 512) << p.name;
                EXPECT_EQ(again, card) << p.name << ": the ISO-based card reads back unchanged";
            }
        }
        EXPECT_EQ(accepted, static_cast<int>(prints_->size())) << w.name;
    }
}

TEST_F(IdCardDialects, TypedVerificationOfFormat1AcceptsEveryWriterAgainstTheIsoBasedCard) {
    for (const Writer& w : writers()) {
        int accepted = 0, scored = 0;
        for (const Print& p : *prints_) {
            const Bytes card = w.card(p);
            const Bytes& other = p.isoBased;
            accepted += pvVerifyFingerPrint_ID(card.data(), other.data(), 3) == 0;
            accepted += pvFingerprintFeatureMatchResult(FP_FORMAT_IDCARD, other.data(), card.data(), 3) == 0;
            scored += pvVerifyFingerPrintByScore_ID(card.data(), other.data(), 3) > 34;
        }
        EXPECT_EQ(accepted, 2 * static_cast<int>(prints_->size())) << w.name;
        EXPECT_EQ(scored, static_cast<int>(prints_->size())) << w.name;
    }
}

// A gallery of one card per print: the probe of each print finds its own slot,
// with the writer's cards in the gallery and the ISO-based card as the probe,
// and the other way round.
TEST_F(IdCardDialects, SearchOfFormat1FindsEachPrintAcrossWriters) {
    const int count = static_cast<int>(prints_->size());
    std::vector<Bytes> iso_based;
    for (const Print& p : *prints_) iso_based.push_back(p.isoBased);
    const Bytes iso_gallery = gallery_of(iso_based);
    for (const Writer& w : writers()) {
        std::vector<Bytes> cards;
        for (const Print& p : *prints_) cards.push_back(w.card(p));
        const Bytes gallery = gallery_of(cards);
        for (int k = 0; k < count; ++k) {
            Bytes probe(1024, 0);
            std::copy(iso_based[k].begin(), iso_based[k].end(), probe.begin());
            EXPECT_EQ(pvKVSearch_ID(gallery.data(), count, probe.data()), k + 1)
                << w.name << ", gallery; probe " << (*prints_)[k].name;
            std::fill(probe.begin(), probe.end(), 0);
            std::copy(cards[k].begin(), cards[k].end(), probe.begin());
            EXPECT_EQ(pvKVSearch_ID(iso_gallery.data(), count, probe.data()), k + 1)
                << w.name << ", probe " << (*prints_)[k].name;
        }
    }
}

}  // namespace
