// Pinned matcher scores on real prints: every ordered pair of the first four
// impressions of fingers 101..103 of each shared set, brought to the ID-card
// form as the verification does and scored by kvP_FeatureMatch, must keep the
// exact raw score it had when the table was taken. Guards changes to the matcher's memory and speed that must
// not change a single score. The records come from the extractor, so a
// deliberate change of the extractor's output needs a new table: run with
// FP_REPIN=1 to print it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fpalgo_engine.h"
#include "print_records.h"
#include "testkit.h"

namespace {

struct PinnedSet {
    const char* name;
    std::vector<uint32_t> bits;  // raw score bits of pair (i, j), i != j, row by row
};

// clang-format off
const PinnedSet kPinned[] = {
#include "match_kv_pinned.inc"
};
// clang-format on

}  // namespace

TEST(KvPinnedScores, EveryPairOfEverySetKeepsItsScore) {
    const bool repin = std::getenv("FP_REPIN") != nullptr;
    for (const PinnedSet& set : kPinned) {
        if (testkit::dataset(set.name).empty()) {
            std::printf("data set %s not found, skipped\n", set.name);
            continue;
        }
        const auto records = printrec::extract_records(set.name, printrec::print_names(3, 4));
        ASSERT_EQ(records.size(), 12u) << set.name;
        std::vector<std::vector<uint8_t>> cards;
        for (const auto& r : records) cards.push_back(printrec::verification_card(r));
        std::vector<uint32_t> got;
        for (size_t i = 0; i < cards.size(); ++i)
            for (size_t j = 0; j < cards.size(); ++j)
                if (i != j) got.push_back(printrec::raw_score_bits(cards[i], cards[j]));
        if (repin) {
            std::printf("{\"%s\", {", set.name);
            for (size_t k = 0; k < got.size(); ++k) std::printf("%s0x%08x", k ? ", " : "", got[k]);
            std::printf("}},\n");
            continue;
        }
        ASSERT_EQ(got.size(), set.bits.size()) << set.name;
        int scored = 0;
        for (size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k], set.bits[k]) << set.name << " pair " << k / 11 << ", " << k % 11;
            scored += set.bits[k] != 0;
        }
        // The table is not degenerate: many pairs have a non-zero score.
        EXPECT_GT(scored, 20) << set.name;
    }
}
