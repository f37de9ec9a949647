// A kv matcher state for tests: two sets (synthetic or real templates)
// unpacked, the work area bound and the first set's reference list built
// (the start of pass 1).
#ifndef FPKIT_TESTS_MATCH_KV_FIXTURE_H
#define FPKIT_TESTS_MATCH_KV_FIXTURE_H

#include <cstring>
#include <vector>

#include "match/kv_types.h"
#include "testkit_idcard.h"

struct KvFixture {
    MatchingEx st;
    KvFixture(const std::vector<testkit::IdMinutia>& a, const std::vector<testkit::IdMinutia>& b) {
        testkit::IdCardSpec sa, sb;
        sa.minutiae = a;
        sb.minutiae = b;
        start(testkit::idcard_template(sa), testkit::idcard_template(sb));
    }
    // Two 512-byte ID-card templates as they stand (real prints, for example).
    KvFixture(const std::vector<uint8_t>& ta, const std::vector<uint8_t>& tb) { start(ta, tb); }
    ~KvFixture() { kvDeleteMatchingEx(&st); }
    KvFixture(const KvFixture&) = delete;
    KvFixture& operator=(const KvFixture&) = delete;

private:
    void start(const std::vector<uint8_t>& ta, const std::vector<uint8_t>& tb) {
        std::memset(&st, 0, sizeof st);
        kvDefaultHMEx(&st);
        kvUnpackMinutiaesEx_U(&st.first, ta.data());
        kvUnpackMinutiaesEx_U(&st.second, tb.data());
        kvCreateMatchingEx(&st);
        kvInitLatentEx(&st);
    }
};

#endif  // FPKIT_TESTS_MATCH_KV_FIXTURE_H
