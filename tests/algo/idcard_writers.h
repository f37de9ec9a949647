// ID cards of every writer of the kit, made from real prints cut to the
// card's 256 x 360 frame: the tests that follow one print through every
// writer's card.
#ifndef FPKIT_TESTS_ALGO_IDCARD_WRITERS_H
#define FPKIT_TESTS_ALGO_IDCARD_WRITERS_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fpalgo.h"
#include "fpalgo_engine.h"
#include "print_records.h"
#include "testkit.h"

namespace cardwriters {

using Bytes = std::vector<uint8_t>;

// One print, cut to the card's frame (or less where the print is shorter),
// with the records of both extraction families.
struct Print {
    std::string name;  // "<set>/<file>"
    int finger = 0;    // 0-based, within its set
    int impression = 0;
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

inline Bytes iso_card(const Print& p) { return p.isoBased; }

inline Bytes card_04(const Print& p) {
    Bytes native(1024, 0), card(512, 0);
    EXPECT_EQ(pvTransTempletXT04_ISO(p.iso.data(), native.data()), 0) << p.name;
    EXPECT_EQ(TransTemplet04TStandard(native.data(), card.data(), 18, 99), 0) << p.name;
    return card;
}

inline Bytes card_140511(const Print& p) { return p.older; }

inline Bytes card_140511_other_codes(const Print& p) {
    Bytes card(512, 0), px = p.image.pixels;  // the older family works in place
    EXPECT_EQ(KV_FP_FeatureExtract(7, 3, px.data(), p.image.width, p.image.height, card.data()), 1) << p.name;
    return card;
}

inline Bytes card_refit(const Print& p) {
    Bytes card = p.older;
    EXPECT_EQ(TransTempletStandard140511TStandard(card.data(), 512, 512), 0) << p.name;
    return card;
}

inline Bytes card_turned_twice(const Print& p) {
    Bytes card = p.older;
    EXPECT_EQ(RotateTZ(card.data()), 0) << p.name;
    EXPECT_EQ(RotateTZ(card.data()), 0) << p.name;
    return card;
}

inline const std::vector<Writer>& writers() {
    static const std::vector<Writer> all = {
        {"ISO-based (pvGetTz_ID)", iso_card, Reads::AsIso},
        {"04-based (TransTemplet04TStandard)", card_04, Reads::HalfPixels},
        {"140511 (FP_FeatureExtract)", card_140511, Reads::Untyped},
        {"140511, producer codes 7 and 3 (KV_FP_FeatureExtract)", card_140511_other_codes, Reads::Untyped},
        {"140511 re-fit (TransTempletStandard140511TStandard)", card_refit, Reads::Untyped},
        {"140511 re-fit (RotateTZ twice)", card_turned_twice, Reads::Untyped},
    };
    return all;
}

constexpr const char* kSets[] = {"fvc2002_db1_b", "fvc2002_db2_b", "fvc2002_db3_b"};

// The prints of fingers 101.. and impressions 1.. of every present set, in
// set, finger, impression order.  *expected counts the prints that should
// be there: one that cannot be read or extracted is left out, and the test
// finds it missing.
inline std::vector<Print> load_prints(int fingers, int impressions, std::size_t* expected) {
    std::vector<Print> out;
    *expected = 0;
    for (const char* set : kSets) {
        if (testkit::dataset(set).empty()) continue;
        for (int f = 0; f < fingers; ++f)
            for (int i = 1; i <= impressions; ++i) {
                ++*expected;
                const std::string file = std::to_string(101 + f) + "_" + std::to_string(i) + ".tif";
                const imageio::GrayImage whole = testkit::load_print(set, file);
                if (whole.empty()) continue;
                Print p;
                p.name = std::string(set) + "/" + file;
                p.finger = f;
                p.impression = i;
                p.image = testkit::centre_crop(whole, 256, std::min(360, whole.height));
                p.iso.assign(1024, 0);
                p.isoBased.assign(512, 0);
                p.older.assign(512, 0);
                if (pvGetTz_ISO(p.image.pixels.data(), p.image.width, p.image.height, p.iso.data(), 1) != 0 ||
                    pvGetTz_ID(p.image.pixels.data(), p.image.width, p.image.height, p.isoBased.data(), 1) != 0)
                    continue;
                Bytes px = p.image.pixels;
                FP_FeatureExtract(18, 99, px.data(), p.image.width, p.image.height, p.older.data());
                out.push_back(std::move(p));
            }
    }
    return out;
}

// A gallery of 1024-byte slots, one card (or record) each at the slot's start.
inline Bytes gallery_of(const std::vector<Bytes>& templates) {
    Bytes g(1024 * templates.size(), 0);
    for (std::size_t i = 0; i < templates.size(); ++i)
        std::copy(templates[i].begin(), templates[i].end(), g.begin() + 1024 * static_cast<std::ptrdiff_t>(i));
    return g;
}

}  // namespace cardwriters

#endif
