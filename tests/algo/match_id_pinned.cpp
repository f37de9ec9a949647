// Pinned results of identification on real prints. The quick scores
// (KVQuickMatch_ID against a preloaded probe, and Q_QuickMatch_ID in modes 2
// and 3) and the spectrum scores (QuickMatch_Spectrum_New_AdjustSize on the
// framed records, QuickMatch_Spectrum_New on the records as extracted) of
// every ordered pair of a pool of prints of all three shared sets, and the
// 1:N search's answers with the slots it verified, in order, for a gallery of
// all sets, must keep the values they had when the table was taken, on every
// thread count. Guards the speed work on the quick matchers and the search,
// which must not change a single score or answer. The records come from the
// extractor, so a deliberate change of the extractor's output needs a new
// table: run with FP_REPIN=1 to print it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fpalgo.h"
#include "fpalgo_engine.h"
#include "match/search_engine.h"
#include "print_records.h"
#include "testkit.h"

namespace {

using printrec::Record;

const char* const kSets[] = {"fvc2002_db1_b", "fvc2002_db2_b", "fvc2002_db3_b"};

// One row of scores: the pool's probe p against every other record, as two
// hex digits a pair, for each kind of score.
struct ScoreRow {
    const char* quick1;
    const char* quick2;
    const char* quick3;
    const char* spectrum;
    const char* spectrumPlain;
};

// One search: format, marked probe or not, probe index, result, the
// verified slots in order.
struct SearchPin {
    int format;
    int marked;
    int probe;
    int result;
    std::vector<int> verified;
};

// clang-format off
const ScoreRow kScoreRows[] = {
#include "match_id_pinned_scores.inc"
};
const SearchPin kSearchPins[] = {
#include "match_id_pinned_search.inc"
};
// KVMatchScore_ID(probe, candidate) of the same pairs, a row a probe.
const char* const kDetailRows[] = {
#include "match_id_pinned_detail.inc"
};
// clang-format on

bool data_present() {
    for (const char* s : kSets)
        if (testkit::dataset(s).empty()) return false;
    return true;
}

// Fingers 101..104, impressions 1..4 of every set, set by set.
const std::vector<Record>& pool() {
    static const std::vector<Record> records = [] {
        std::vector<Record> all;
        for (const char* s : kSets)
            for (Record& r : printrec::extract_records(s, printrec::print_names(4, 4))) all.push_back(std::move(r));
        return all;
    }();
    return records;
}

std::string hex_row(const std::vector<int>& v) {
    std::string s;
    char buf[4];
    for (int x : v) {
        std::snprintf(buf, sizeof buf, "%02x", x & 0xFF);
        s += buf;
    }
    return s;
}

struct Framed {
    Record probe, cand;
    uint8_t probe04[FP_TEMPLATE_SIZE], cand04[FP_TEMPLATE_SIZE];
    FrameOffsets off;
};

Framed frame(const Record& probe, const Record& cand) {
    Framed f;
    f.probe = probe;
    f.cand = cand;
    AdjustImageSize(f.probe.data(), f.cand.data(), &f.off);
    std::memset(f.probe04, 0, sizeof f.probe04);
    std::memset(f.cand04, 0, sizeof f.cand04);
    EXPECT_EQ(TransTempletISOT04_AdjustSize(f.probe.data(), f.probe04, f.off.probeX, f.off.probeY), 0);
    EXPECT_EQ(TransTempletISOT04_AdjustSize(f.cand.data(), f.cand04, f.off.candidateX, f.off.candidateY), 0);
    return f;
}

}  // namespace

TEST(IdPinnedScores, QuickAndSpectrumScoresOfEveryPairKeepTheirValues) {
    if (!data_present()) GTEST_SKIP() << "shared data sets not found";
    const bool repin = std::getenv("FP_REPIN") != nullptr;
    const std::vector<Record>& records = pool();
    ASSERT_EQ(records.size(), 48u);
    if (!repin) {
        ASSERT_EQ(std::size(kScoreRows), records.size());
    }
    std::vector<uint8_t> scratch(ID_SCRATCH_SIZE, 0);
    const BufferRef scratchRef{scratch.data(), ID_SCRATCH_SIZE};
    int nonzero[5] = {};
    for (std::size_t p = 0; p < records.size(); ++p) {
        std::vector<int> got[5];
        for (std::size_t c = 0; c < records.size(); ++c) {
            if (c == p) continue;
            Framed f = frame(records[p], records[c]);
            const BufferRef cand{f.cand04, FP_TEMPLATE_SIZE}, probe{f.probe04, FP_TEMPLATE_SIZE};
            ASSERT_EQ(KVLoadFeature_ID(f.probe04, scratch.data()), 1);
            got[0].push_back(KVQuickMatch_ID(f.cand04, scratch.data()));
            got[1].push_back(Q_QuickMatch_ID(&cand, &scratchRef, 2));
            // Mode 3 runs without the histogram gate; reload to be sure the
            // earlier calls left the preload as it was.
            ASSERT_EQ(Q_LoadFeature_ID(&probe, &scratchRef), 1);
            got[2].push_back(Q_QuickMatch_ID(&cand, &scratchRef, 3));
            got[3].push_back(QuickMatch_Spectrum_New_AdjustSize(f.cand.data(), f.probe.data(), &f.off));
            got[4].push_back(QuickMatch_Spectrum_New(records[c].data(), records[p].data()));
        }
        if (repin) {
            std::printf("{\"%s\",\n \"%s\",\n \"%s\",\n \"%s\",\n \"%s\"},\n", hex_row(got[0]).c_str(),
                        hex_row(got[1]).c_str(), hex_row(got[2]).c_str(), hex_row(got[3]).c_str(),
                        hex_row(got[4]).c_str());
            continue;
        }
        const ScoreRow& row = kScoreRows[p];
        const char* pinned[5] = {row.quick1, row.quick2, row.quick3, row.spectrum, row.spectrumPlain};
        const char* names[5] = {"KVQuickMatch_ID", "mode 2", "mode 3", "spectrum framed", "spectrum plain"};
        for (int k = 0; k < 5; ++k) {
            EXPECT_EQ(hex_row(got[k]), pinned[k]) << names[k] << ", probe " << p;
            for (int v : got[k]) nonzero[k] += v > 0;
        }
    }
    // The table is worth something only if the scores vary.
    if (!repin) {
        for (int k = 0; k < 5; ++k) EXPECT_GT(nonzero[k], 100) << "kind " << k;
    }
}

// The detailed ID match shares the graph builders with the quick matcher.
TEST(IdPinnedScores, DetailedScoresOfEveryPairKeepTheirValues) {
    if (!data_present()) GTEST_SKIP() << "shared data sets not found";
    const bool repin = std::getenv("FP_REPIN") != nullptr;
    const std::vector<Record>& records = pool();
    ASSERT_EQ(records.size(), 48u);
    if (!repin) {
        ASSERT_EQ(std::size(kDetailRows), records.size());
    }
    std::vector<uint8_t> scratch(ID_SCRATCH_SIZE, 0);
    int nonzero = 0;
    for (std::size_t p = 0; p < records.size(); ++p) {
        std::vector<int> got;
        for (std::size_t c = 0; c < records.size(); ++c) {
            if (c == p) continue;
            Framed f = frame(records[p], records[c]);
            got.push_back(KVMatchScore_ID(f.probe04, f.cand04, scratch.data(), 3));
        }
        if (repin) {
            std::printf("\"%s\",\n", hex_row(got).c_str());
            continue;
        }
        EXPECT_EQ(hex_row(got), kDetailRows[p]) << "probe " << p;
        for (int v : got) nonzero += v > 0;
    }
    if (!repin) {
        EXPECT_GT(nonzero, 100);
    }
}

namespace {

// The gallery: fingers 101..108, impressions 1..7 of every set (168 slots);
// the probes: impression 8 of fingers 101..110 of every set (30, of which 6
// have no finger in the gallery).
struct SearchCase {
    std::vector<uint8_t> gallery2005, gallery2011;
    std::vector<Record> probes2005, probes2011;
};

Record to_2011(const Record& r) {
    Record out(FP_TEMPLATE_SIZE, 0);
    EXPECT_GT(pvTransISO2005_ISO2011(r.data(), out.data()), 0);  // the record's length
    return out;
}

const SearchCase& search_case() {
    static const SearchCase c = [] {
        SearchCase s;
        std::vector<std::string> probeNames;
        for (int f = 101; f <= 110; ++f) probeNames.push_back(std::to_string(f) + "_8.tif");
        for (const char* set : kSets) {
            for (const Record& r : printrec::extract_records(set, printrec::print_names(8, 7))) {
                s.gallery2005.insert(s.gallery2005.end(), r.begin(), r.end());
                const Record r11 = to_2011(r);
                s.gallery2011.insert(s.gallery2011.end(), r11.begin(), r11.end());
            }
            for (Record& r : printrec::extract_records(set, probeNames)) {
                s.probes2011.push_back(to_2011(r));
                s.probes2005.push_back(std::move(r));
            }
        }
        return s;
    }();
    return c;
}

Record unmarked(Record r, int format) {
    const int at = format == FP_FORMAT_ISO2011 ? 29 : 12;
    r.at(at) = r.at(at + 1) = 0;
    return r;
}

}  // namespace

TEST(IdPinnedScores, SearchAnswersAndVerificationsKeepTheirValuesOnEveryThreadCount) {
    if (!data_present()) GTEST_SKIP() << "shared data sets not found";
    const bool repin = std::getenv("FP_REPIN") != nullptr;
    const SearchCase& sc = search_case();
    ASSERT_EQ(sc.gallery2005.size(), 168u * FP_TEMPLATE_SIZE);
    ASSERT_EQ(sc.probes2005.size(), 30u);
    struct Run {
        int format, marked, probe;
    };
    std::vector<Run> runs;
    for (int p = 0; p < 30; ++p) {
        runs.push_back({FP_FORMAT_ISO2005, 1, p});
        runs.push_back({FP_FORMAT_ISO2005, 0, p});
        runs.push_back({FP_FORMAT_ISO2011, 1, p});
    }
    if (!repin) {
        ASSERT_EQ(std::size(kSearchPins), runs.size());
    }
    std::vector<uint8_t> scratch(ID_SCRATCH_SIZE, 0);
    int found = 0;
    for (std::size_t k = 0; k < runs.size(); ++k) {
        const Run& r = runs[k];
        const bool v2011 = r.format == FP_FORMAT_ISO2011;
        const std::vector<uint8_t>& gallery = v2011 ? sc.gallery2011 : sc.gallery2005;
        Record probe = (v2011 ? sc.probes2011 : sc.probes2005)[static_cast<std::size_t>(r.probe)];
        if (!r.marked) probe = unmarked(probe, r.format);
        for (int threads : {1, 2, 8}) {
            std::vector<int> trace;
            search::Config cfg;
            cfg.threads = threads;
            cfg.trace = &trace;
            const int result =
                search::search_all(cfg, r.format, gallery.data(), 168, probe.data(), scratch.data());
            if (repin) {
                if (threads != 1) continue;
                std::printf("{%d, %d, %d, %d, {", r.format, r.marked, r.probe, result);
                for (std::size_t i = 0; i < trace.size(); ++i) std::printf("%s%d", i ? ", " : "", trace[i]);
                std::printf("}},\n");
                continue;
            }
            const SearchPin& pin = kSearchPins[k];
            ASSERT_EQ(pin.format, r.format);
            ASSERT_EQ(pin.probe, r.probe);
            EXPECT_EQ(result, pin.result) << "run " << k << ", " << threads << " threads";
            EXPECT_EQ(trace, pin.verified) << "run " << k << ", " << threads << " threads";
            if (threads == 1) found += result > 0;
        }
    }
    if (!repin) {
        EXPECT_GT(found, 40);
    }
}
