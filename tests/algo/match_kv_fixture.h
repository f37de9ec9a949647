// A kv matcher state for tests: two synthetic sets unpacked, the work area
// bound and the first set's reference list built (the start of pass 1).
#ifndef FPKIT_TESTS_MATCH_KV_FIXTURE_H
#define FPKIT_TESTS_MATCH_KV_FIXTURE_H

#include <cstring>
#include <vector>

#include "match/kv_types.h"
#include "testkit_idcard.h"

struct KvFixture {
    MatchingEx st;
    KvFixture(const std::vector<testkit::IdMinutia>& a, const std::vector<testkit::IdMinutia>& b) {
        std::memset(&st, 0, sizeof st);
        kvDefaultHMEx(&st);
        testkit::IdCardSpec sa, sb;
        sa.minutiae = a;
        sb.minutiae = b;
        const std::vector<uint8_t> ta = testkit::idcard_template(sa), tb = testkit::idcard_template(sb);
        kvUnpackMinutiaesEx_U(&st.first, ta.data());
        kvUnpackMinutiaesEx_U(&st.second, tb.data());
        kvCreateMatchingEx(&st);
        kvInitLatentEx(&st);
    }
    ~KvFixture() { kvDeleteMatchingEx(&st); }
    KvFixture(const KvFixture&) = delete;
    KvFixture& operator=(const KvFixture&) = delete;
};

#endif  // FPKIT_TESTS_MATCH_KV_FIXTURE_H
