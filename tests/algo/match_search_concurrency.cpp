// The 1:N search on several threads: with scripted quick scores and
// verdicts, the scan on 1, 2, 3 and 8 threads against a plain serial
// reference, and two searches at once. Run under ThreadSanitizer in CI
// (label "concurrency").
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <thread>
#include <vector>

#include "fpalgo.h"
#include "match/search_engine.h"
#include "search_script.h"
#include "testkit.h"

using namespace searchscript;

// Random galleries in which many candidates score, several reach 40 and
// fail, and some are accepted at once or only on their second look: the
// search on 1, 2, 3 and 8 threads gives the reference's answer and verifies
// in the reference's order.
TEST(SearchThreads, ParallelEqualsSerialReference) {
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        const int n = 300 + static_cast<int>(seed * 37 % 500);
        const auto r = testkit::random_bytes(static_cast<std::size_t>(n) * 8, seed);
        std::vector<SlotSpec> slots(n);
        Script base(n);
        for (int i = 0; i < n; ++i) {
            const uint8_t* p = &r[static_cast<std::size_t>(i) * 8];
            slots[i].marker = p[0] % 5 != 0;
            slots[i].energy = kProbeEnergy - 110 + p[1] % 221;
            slots[i].width = p[2] % 4 == 0 ? 320 : 256;
            base.quick[i] = p[3] % 3 == 0 ? 0 : p[4] % 46;
            base.spectrum[i] = p[5] % 3 == 0 ? 0 : p[6] % 44;
            if (p[7] % 97 == 0) base.accepts.insert(i);
            if (p[7] % 89 == 1) base.lateAccepts.insert(i);
        }
        const auto gallery = gallery_of(slots);
        for (bool markedProbe : {true, false}) {
            Script ref(n);
            ref.quick = base.quick;
            ref.spectrum = base.spectrum;
            ref.accepts = base.accepts;
            ref.lateAccepts = base.lateAccepts;
            PlainSearch model(slots, ref);
            const int expected = model.run(markedProbe);
            for (int threads : {1, 2, 3, 8}) {
                Script s(n);
                s.quick = base.quick;
                s.spectrum = base.spectrum;
                s.accepts = base.accepts;
                s.lateAccepts = base.lateAccepts;
                for (int i = 0; i < n; ++i)
                    if (slots[i].width > 256) s.probeWidthFor[i] = slots[i].width;
                Searcher searcher(s, threads);
                EXPECT_EQ(searcher.all(FP_FORMAT_ISO2005, gallery, markedProbe ? kMarkedProbe : kPlainProbe),
                          expected)
                    << "seed " << seed << " threads " << threads << " marked " << markedProbe;
                EXPECT_EQ(s.verified, model.verified) << "seed " << seed << " threads " << threads;
                EXPECT_EQ(s.staleProbe.load(), 0);
                EXPECT_EQ(s.foreignThread.load(), 0);
            }
        }
    }
}

// Two searches with their own scratch at once give their serial answers.
TEST(SearchThreads, ConcurrentScriptedSearchesDoNotMeet) {
    const int n = 900;
    std::vector<SlotSpec> slots(n, SlotSpec{false, 0, 256});
    const auto gallery = gallery_of(slots);
    Script a(n), b(n);
    for (int i = 0; i < n; ++i) {
        a.quick[i] = (i * 7) % 39;
        b.quick[i] = (i * 11) % 39;
    }
    a.accepts = {n - 5};
    b.accepts = {n - 1};
    a.quick[n - 5] = 45;
    b.quick[n - 1] = 41;
    int ra = -1, rb = -1;
    std::thread ta([&] {
        a.caller = std::this_thread::get_id();
        Searcher s(a, 0);
        ra = s.all(FP_FORMAT_ISO2005, gallery, kPlainProbe);
    });
    std::thread tb([&] {
        b.caller = std::this_thread::get_id();
        Searcher s(b, 0);
        rb = s.all(FP_FORMAT_ISO2005, gallery, kPlainProbe);
    });
    ta.join();
    tb.join();
    EXPECT_EQ(ra, n - 4);
    EXPECT_EQ(rb, n);
    EXPECT_EQ(a.foreignThread.load() + b.foreignThread.load(), 0);
}

// A verification that is a pure function of the slot may run ahead on the
// helpers: the second look then verifies its whole list at once, yet the
// answer and the verifications the decision counts (the trace) stay the
// reference's, on every thread count.
TEST(SearchThreads, VerificationsRunAheadCountInTheSerialOrder) {
    struct Pure {
        std::set<int> accepts;
        std::vector<std::atomic<int>> calls;
        explicit Pure(int n) : calls(n) {}
    };
    auto pure_verify = [](void* ctx, int slot, const uint8_t*, const uint8_t*, void*) {
        Pure& p = *static_cast<Pure*>(static_cast<Script*>(ctx)->verifiedCtx);
        ++p.calls[slot];
        return p.accepts.count(slot) ? 1 : 0;
    };
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        const int n = 400 + static_cast<int>(seed * 53 % 400);
        const auto r = testkit::random_bytes(static_cast<std::size_t>(n) * 8, seed + 100);
        std::vector<SlotSpec> slots(n);
        Script s(n);
        Pure pure(n);
        for (int i = 0; i < n; ++i) {
            const uint8_t* p = &r[static_cast<std::size_t>(i) * 8];
            slots[i].marker = p[0] % 4 != 0;
            slots[i].energy = kProbeEnergy - 110 + p[1] % 221;
            s.quick[i] = p[3] % 3 == 0 ? 0 : p[4] % 46;
            s.spectrum[i] = p[5] % 3 == 0 ? 0 : p[6] % 44;
            if (p[7] % 113 == 0) pure.accepts.insert(i);
        }
        s.verifiedCtx = &pure;
        const auto gallery = gallery_of(slots);
        for (bool markedProbe : {true, false}) {
            Script ref(n);
            ref.quick = s.quick;
            ref.spectrum = s.spectrum;
            ref.accepts = pure.accepts;
            PlainSearch model(slots, ref);
            const int expected = model.run(markedProbe);
            for (int threads : {1, 2, 8}) {
                search::Ops ops = ops_for(s);
                ops.verify = pure_verify;
                ops.verifyAnywhere = true;
                search::Config cfg;
                cfg.ops = &ops;
                cfg.threads = threads;
                std::vector<int> trace;
                cfg.trace = &trace;
                std::vector<uint8_t> scratch(102400, 0);
                EXPECT_EQ(search::search_all(cfg, FP_FORMAT_ISO2005, gallery.data(), n,
                                             (markedProbe ? kMarkedProbe : kPlainProbe).data(), scratch.data()),
                          expected)
                    << "seed " << seed << " threads " << threads << " marked " << markedProbe;
                EXPECT_EQ(trace, model.verified) << "seed " << seed << " threads " << threads;
            }
        }
    }
}
