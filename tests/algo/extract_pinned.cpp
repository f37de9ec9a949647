// The extraction's output pinned byte for byte: every print of the three
// shared sets goes through pvGetTz_ISO (flag 1, so the whole 1024-byte record
// counts, spectral area included) and the 64-bit FNV-1a hash of the result
// code and the record must equal the one in extract_pinned_hashes.inc.  Any
// change of a single output byte on any print fails here.
//
// FP_PRINT_PINS=1 prints the table in the form of the .inc file instead of
// checking it: a deliberate change of the extraction regenerates it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "fpalgo.h"
#include "imageio.h"
#include "testkit.h"

namespace {

struct Pin {
    const char* set;
    const char* file;
    uint64_t hash;
};

const Pin kPins[] = {
#include "extract_pinned_hashes.inc"
};

const char* const kSets[] = {"fvc2002_db1_b", "fvc2002_db2_b", "fvc2002_db3_b"};

uint64_t fnv1a(uint64_t h, const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
    return h;
}

uint64_t extraction_hash(const imageio::GrayImage& img) {
    std::vector<uint8_t> tz(1024, 0xA5);  // bytes left unwritten change the hash too
    const int32_t rc = pvGetTz_ISO(img.pixels.data(), img.width, img.height, tz.data(), 1);
    uint64_t h = fnv1a(14695981039346656037ull, reinterpret_cast<const uint8_t*>(&rc), sizeof rc);
    return fnv1a(h, tz.data(), tz.size());
}

bool printing() {
    const char* v = std::getenv("FP_PRINT_PINS");
    return v && *v == '1';
}

TEST(ExtractionPins, HashFunctionIsTheOneTheTableWasMadeWith) {
    // FNV-1a 64 of "a" and of the empty string, the published test vectors.
    const uint8_t a = 'a';
    EXPECT_EQ(fnv1a(14695981039346656037ull, &a, 1), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(fnv1a(14695981039346656037ull, nullptr, 0), 14695981039346656037ull);
}

TEST(ExtractionPins, TableCoversEveryPrintOfEverySet) {
    std::map<std::string, int> per_set;
    for (const Pin& p : kPins) ++per_set[p.set];
    for (const char* set : kSets) {
        if (testkit::dataset(set).empty()) continue;
        EXPECT_EQ(per_set[set], static_cast<int>(imageio::list_dataset(testkit::dataset(set)).size()))
            << set;
    }
}

class PinnedSet : public ::testing::TestWithParam<const char*> {};

TEST_P(PinnedSet, EveryTemplateIsByteForByteTheSame) {
    TESTKIT_REQUIRE_DATASET(GetParam());
    std::map<std::string, uint64_t> pinned;
    for (const Pin& p : kPins)
        if (std::string(p.set) == GetParam()) pinned[p.file] = p.hash;
    const auto entries = imageio::list_dataset(testkit::dataset(GetParam()));
    ASSERT_FALSE(entries.empty());
    int checked = 0;
    for (const auto& entry : entries) {
        const imageio::GrayImage img = imageio::read_image(entry.path);
        ASSERT_FALSE(img.empty()) << entry.name;
        const uint64_t h = extraction_hash(img);
        if (printing()) {
            std::printf("    {\"%s\", \"%s\", 0x%016llxull},\n", GetParam(), entry.name.c_str(),
                        static_cast<unsigned long long>(h));
            continue;
        }
        auto it = pinned.find(entry.name);
        ASSERT_NE(it, pinned.end()) << entry.name << " has no pinned hash";
        EXPECT_EQ(h, it->second) << GetParam() << "/" << entry.name << " changed";
        ++checked;
    }
    if (!printing()) {
        EXPECT_EQ(checked, static_cast<int>(pinned.size()));
    }
}

INSTANTIATE_TEST_SUITE_P(SharedSets, PinnedSet, ::testing::ValuesIn(kSets),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param).substr(8);  // "db1_b", ...
                         });

}  // namespace
