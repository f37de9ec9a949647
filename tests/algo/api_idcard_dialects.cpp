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
#include "print_records.h"
#include "testkit.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One print, cut to the card's 256 x 360 frame (or less where the print is
// shorter), with the records of both extraction families.
struct Print {
    std::string name;
    imageio::GrayImage image;
    Bytes iso;       // pvGetTz_ISO
    Bytes isoBased;  // pvGetTz_ID
    Bytes older;     // FP_FeatureExtract
};

// How a writer's card comes back to ISO, against the ISO road's record.
enum class Reads {
    AsIso,       // positions, directions and types as in the record
    HalfPixels,  // positions to the even pixel; directions and types kept
    Untyped,     // positions and directions as in the record, type 'other'
};

struct Writer {
    const char* name;
    Bytes (*card)(const Print&);
    Reads reads;
};

Bytes iso_card(const Print& p) { return p.isoBased; }

Bytes card_04(const Print& p) {
    Bytes native(1024, 0), card(512, 0);
    EXPECT_EQ(pvTransTempletXT04_ISO(p.iso.data(), native.data()), 0) << p.name;
    EXPECT_EQ(TransTemplet04TStandard(native.data(), card.data(), 18, 99), 0) << p.name;
    return card;
}

Bytes card_140511(const Print& p) { return p.older; }

Bytes card_140511_other_codes(const Print& p) {
    Bytes card(512, 0), px = p.image.pixels;  // the older family works in place
    EXPECT_EQ(KV_FP_FeatureExtract(7, 3, px.data(), p.image.width, p.image.height, card.data()), 1) << p.name;
    return card;
}

Bytes card_refit(const Print& p) {
    Bytes card = p.older;
    EXPECT_EQ(TransTempletStandard140511TStandard(card.data(), 512, 512), 0) << p.name;
    return card;
}

Bytes card_turned_twice(const Print& p) {
    Bytes card = p.older;
    EXPECT_EQ(RotateTZ(card.data()), 0) << p.name;
    EXPECT_EQ(RotateTZ(card.data()), 0) << p.name;
    return card;
}

const Writer kWriters[] = {
    {"ISO-based (pvGetTz_ID)", iso_card, Reads::AsIso},
    {"04-based (TransTemplet04TStandard)", card_04, Reads::HalfPixels},
    {"140511 (FP_FeatureExtract)", card_140511, Reads::Untyped},
    {"140511, producer codes 7 and 3 (KV_FP_FeatureExtract)", card_140511_other_codes, Reads::Untyped},
    {"140511 re-fit (TransTempletStandard140511TStandard)", card_refit, Reads::Untyped},
    {"140511 re-fit (RotateTZ twice)", card_turned_twice, Reads::Untyped},
};

struct IsoMinutia {
    int type, x, y, angle;
};
IsoMinutia minutia(const Bytes& r, int i) {
    const uint8_t* m = &r[28 + 6 * i];
    return {m[0] >> 6, ((m[0] & 0x3F) << 8) | m[1], ((m[2] & 0x3F) << 8) | m[3], m[4]};
}

class IdCardDialects : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        prints_ = new std::vector<Print>;
        for (const char* set : {"fvc2002_db1_b", "fvc2002_db2_b", "fvc2002_db3_b"}) {
            if (testkit::dataset(set).empty()) continue;
            for (const std::string& name : printrec::print_names(7, 1)) {
                ++expected_;
                const imageio::GrayImage whole = testkit::load_print(set, name);
                if (whole.empty()) continue;
                Print p{std::string(set) + "/" + name,
                        testkit::centre_crop(whole, 256, std::min(360, whole.height)), Bytes(1024, 0),
                        Bytes(512, 0), Bytes(512, 0)};
                if (pvGetTz_ISO(p.image.pixels.data(), p.image.width, p.image.height, p.iso.data(), 1) != 0 ||
                    pvGetTz_ID(p.image.pixels.data(), p.image.width, p.image.height, p.isoBased.data(), 1) != 0)
                    continue;  // the tests find the print missing
                Bytes px = p.image.pixels;
                FP_FeatureExtract(18, 99, px.data(), p.image.width, p.image.height, p.older.data());
                prints_->push_back(std::move(p));
            }
        }
    }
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
    for (const Writer& w : kWriters) {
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
    for (const Writer& w : kWriters) {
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
    auto gallery_of = [](const std::vector<Bytes>& cards) {
        Bytes g(1024 * cards.size(), 0);
        for (size_t i = 0; i < cards.size(); ++i) std::copy(cards[i].begin(), cards[i].end(), g.begin() + 1024 * i);
        return g;
    };
    const Bytes iso_gallery = gallery_of(iso_based);
    for (const Writer& w : kWriters) {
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
