// ISO 2005 records of real prints of the shared data sets, extracted with
// pvGetTz_ISO, for the verification tests that need real minutiae.
#ifndef FPKIT_TESTS_ALGO_PRINT_RECORDS_H
#define FPKIT_TESTS_ALGO_PRINT_RECORDS_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fpalgo.h"
#include "fpalgo_engine.h"
#include "testkit.h"

namespace printrec {

using Record = std::vector<uint8_t>;

// "<finger>_<impression>.tif" for fingers 101.. and impressions 1.., finger-major.
inline std::vector<std::string> print_names(int fingers, int impressions) {
    std::vector<std::string> names;
    for (int f = 0; f < fingers; ++f)
        for (int i = 1; i <= impressions; ++i)
            names.push_back(std::to_string(101 + f) + "_" + std::to_string(i) + ".tif");
    return names;
}

// The records of the named prints of one set, in order; an empty vector when
// a print cannot be read or extracted (the failure is reported).
inline std::vector<Record> extract_records(const std::string& set, const std::vector<std::string>& names) {
    std::vector<Record> out;
    for (const std::string& name : names) {
        const imageio::GrayImage img = testkit::load_print(set, name);
        Record r(1024, 0);
        if (img.empty() || pvGetTz_ISO(img.pixels.data(), img.width, img.height, r.data(), 1) != 0) {
            ADD_FAILURE() << set << "/" << name << " could not be extracted";
            return {};
        }
        out.push_back(std::move(r));
    }
    return out;
}

// The ID-card form a verification compares for an ISO record: converted,
// re-fitted and with its quality restored.
inline std::vector<uint8_t> verification_card(const Record& iso) {
    std::vector<uint8_t> card(512, 0);
    EXPECT_EQ(TransTzISOtoID(iso.data(), card.data()), 512);
    EXPECT_EQ(TransTempletStandard140511TStandard(card.data(), 512, 512), 0);
    RecoverTzQuality(card.data());
    return card;
}

// The raw score of card a against card b, as the bits of the float that
// kvP_FeatureMatch writes.
inline uint32_t raw_score_bits(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    float score = -1.0f;
    EXPECT_EQ(kvP_FeatureMatch(a.data(), b.data(), &score), 1);
    uint32_t bits;
    std::memcpy(&bits, &score, sizeof bits);
    return bits;
}

}  // namespace printrec

#endif
