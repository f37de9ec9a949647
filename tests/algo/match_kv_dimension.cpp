// Dimensions of the kv matcher's length windows: the table follows the rule
// for the dimensions set, unusable dimensions change nothing, and the matcher
// scores with the windows of the dimensions set last.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "match/kv_types.h"
#include "print_records.h"
#include "testkit.h"

namespace {

// The window rule in 64-bit arithmetic (enough for the small dimensions below).
KvSquareDelta rule(int64_t a, int64_t b, int64_t i) {
    if (i < 2) i = 2;
    const int64_t sq = i * i;
    int64_t lower, upper;
    if ((a - 1) * i < 2 * b)
        lower = std::min(3 * sq / 4, sq - 2 * i + 2);
    else
        lower = sq - (a * i - b) * (a * i - b) / ((a + 1) * (a + 1));
    if ((a - 1) * i < b)
        upper = sq;
    else
        upper = ((a + 1) * i + b) * ((a + 1) * i + b) / (a * a) - sq;
    return KvSquareDelta{static_cast<uint16_t>(lower), static_cast<uint16_t>(upper)};
}

void expect_table_of(int a, int b) {
    for (int i = 0; i < 512; ++i) {
        const KvSquareDelta want = i < 380 ? rule(a, b, i) : KvSquareDelta{0, 0};
        ASSERT_EQ(wSquareDeltaMap[i].lower, want.lower) << a << "," << b << " length " << i;
        ASSERT_EQ(wSquareDeltaMap[i].upper, want.upper) << a << "," << b << " length " << i;
    }
}

// Every test leaves the default dimensions behind.
class KvDimension : public ::testing::Test {
protected:
    void TearDown() override { kvSetMatchingDimension(360, kKvDimensionA, kKvDimensionB); }
};

}  // namespace

TEST_F(KvDimension, TableFollowsTheRuleOfTheDimensionsSet) {
    expect_table_of(kKvDimensionA, kKvDimensionB);
    for (const auto& d : {std::pair<int, int>{20, 100}, {60, 30}, {5, 0}, {34, 202}}) {
        kvSetMatchingDimension(360, d.first, d.second);
        expect_table_of(d.first, d.second);
    }
    // Dimensions set again take their table again.
    kvSetMatchingDimension(360, 20, 100);
    kvSetMatchingDimension(360, 60, 30);
    kvSetMatchingDimension(360, 20, 100);
    expect_table_of(20, 100);
    // Dimensions whose squares pass 64 bits are computed exactly: with
    // a = b, length L matches from just under L - 1 up to just over L + 1.
    kvSetMatchingDimension(360, INT_MAX, INT_MAX);
    EXPECT_EQ(wSquareDeltaMap[100].lower, 100 * 100 - 99 * 99 + 1);
    EXPECT_EQ(wSquareDeltaMap[100].upper, 101 * 101 - 100 * 100);
}

TEST_F(KvDimension, UnusableDimensionsChangeNothing) {
    kvSetMatchingDimension(360, 20, 100);
    struct Case {
        int a, b;
        const char* why;
    };
    const Case cases[] = {
        {0, 202, "a = 0 divides by zero"},
        {-1, 202, "a + 1 = 0 divides by zero"},
        {-40, 5, "negative a"},
        {1, 0, "windows of long pairs beyond 16 bits"},
        {34, 1000000, "windows beyond 16 bits"},
        {34, -5000, "negative windows"},
    };
    for (const Case& c : cases) {
        kvSetMatchingDimension(360, c.a, c.b);
        expect_table_of(20, 100);
        if (HasFatalFailure()) FAIL() << c.why;
    }
}

TEST_F(KvDimension, MatcherScoresWithTheDimensionsSetLast) {
    const char* set = "fvc2002_db1_b";
    TESTKIT_REQUIRE_DATASET(set);
    const auto records = printrec::extract_records(set, printrec::print_names(2, 3));
    ASSERT_EQ(records.size(), 6u);
    std::vector<std::vector<uint8_t>> cards;
    for (const auto& r : records) cards.push_back(printrec::verification_card(r));
    auto all_scores = [&] {
        std::vector<uint32_t> s;
        for (size_t i = 0; i < cards.size(); ++i)
            for (size_t j = 0; j < cards.size(); ++j)
                if (i != j) s.push_back(printrec::raw_score_bits(cards[i], cards[j]));
        return s;
    };
    const std::vector<uint32_t> standard = all_scores();
    // Narrow windows (about 1 % and 1 pixel) find fewer correspondences:
    // every pair that scores at all scores otherwise.
    kvSetMatchingDimension(360, 100, 100);
    const std::vector<uint32_t> narrow = all_scores();
    int scored = 0;
    for (size_t k = 0; k < standard.size(); ++k) {
        if (standard[k] == 0) continue;
        ++scored;
        EXPECT_NE(narrow[k], standard[k]) << "pair " << k;
    }
    EXPECT_GE(scored, 10);
    // Unusable dimensions keep the narrow windows; the defaults bring every score back.
    kvSetMatchingDimension(360, 0, 100);
    EXPECT_EQ(all_scores(), narrow);
    kvSetMatchingDimension(360, kKvDimensionA, kKvDimensionB);
    EXPECT_EQ(all_scores(), standard);
}
