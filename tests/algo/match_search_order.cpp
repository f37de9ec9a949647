// The decision order of the 1:N search, with scripted quick scores and
// verdicts: which slots are examined in which route and pass, which are
// verified in which order, and which probe each candidate sees.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "fpalgo.h"
#include "fpalgo_engine.h"
#include "match/search_engine.h"
#include "search_script.h"
#include "testkit_iso.h"

using namespace searchscript;

// The match sits at slot 7 with an energy gap of 12: the first pass (gap 8)
// verifies its own list, best first, before the second pass reaches slot 7.
TEST(SearchOrder, MatchFoundInTheSecondSpectrumPass) {
    std::vector<SlotSpec> slots(20);
    for (int i = 0; i < 20; ++i) slots[i].energy = kProbeEnergy + (i % 2 ? 5 : -30);
    slots[7].energy = kProbeEnergy - 12;
    const auto gallery = gallery_of(slots);
    Script s(20);
    s.spectrum[3] = 20;  // gap 5: first pass
    s.spectrum[5] = 30;  // gap 5: first pass
    s.spectrum[7] = 50;
    s.accepts = {7};
    for (int threads : {1, 4}) {
        Script run(20);
        run.spectrum = s.spectrum;
        run.accepts = s.accepts;
        Searcher searcher(run, threads);
        std::vector<uint8_t> taken(search::kMaxSlots, 0xEE);
        EXPECT_EQ(search::spectrum_route(searcher.cfg, gallery.data(), 20, kMarkedProbe.data(),
                                         searcher.scratch.data(), 4, taken.data()),
                  8);
        EXPECT_EQ(run.verified, (std::vector<int>{5, 3, 7})) << threads << " threads";
        EXPECT_EQ(taken[3], 8);
        EXPECT_EQ(taken[7], 16);
        EXPECT_EQ(taken[0], 0);  // gap 30: not tried before the third pass
        EXPECT_EQ(run.spectrumCalls[7].load(), 1);
        EXPECT_EQ(run.quicks(), 0);  // the minutia route never ran
    }
}

TEST(SearchOrder, EqualQuickScoresVerifyTheLowerSlotFirst) {
    const auto gallery = gallery_of(std::vector<SlotSpec>(12, SlotSpec{false, 0, 256}));
    Script s(12);
    s.quick[9] = 35;
    s.quick[3] = 35;
    s.quick[6] = 20;
    s.accepts = {9};
    Searcher searcher(s, 1);
    EXPECT_EQ(searcher.all(FP_FORMAT_ISO2005, gallery, kPlainProbe), 10);
    EXPECT_EQ(s.verified, (std::vector<int>{3, 9}));
}

TEST(SearchOrder, ImmediateRejectStillTakesAListEntry) {
    const auto gallery = gallery_of(std::vector<SlotSpec>(12, SlotSpec{false, 0, 256}));
    Script s(12);
    s.quick[2] = 45;
    s.quick[5] = 38;
    s.quick[8] = 50;
    s.lateAccepts = {2};
    Searcher searcher(s, 1);
    EXPECT_EQ(searcher.all(FP_FORMAT_ISO2005, gallery, kPlainProbe), 3);
    // 2 and 8 at once, then the list: 8 (50) again, then 2 (45) accepted.
    EXPECT_EQ(s.verified, (std::vector<int>{2, 8, 8, 2}));
}

TEST(SearchOrder, UnmarkedSlotsWithAMarkedProbeGoToTheMinutiaRoute) {
    const auto gallery = gallery_of(std::vector<SlotSpec>(20, SlotSpec{false, 0, 256}));
    Script s(20);
    s.quick[13] = 60;
    s.accepts = {13};
    Searcher searcher(s, 1);
    std::vector<uint8_t> taken(search::kMaxSlots, 0);
    EXPECT_EQ(search::spectrum_route(searcher.cfg, gallery.data(), 20, kMarkedProbe.data(),
                                     searcher.scratch.data(), 4, taken.data()),
              0);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(taken[i], 255) << i;
    EXPECT_EQ(searcher.all(FP_FORMAT_ISO2005, gallery, kMarkedProbe), 14);
    EXPECT_EQ(s.spectra(), 0);
    // Every slot once, up to the hit.
    for (int i = 0; i <= 13; ++i) EXPECT_EQ(s.quickCalls[i].load(), 1) << i;
}

// Which route looks at which slot: a marked ISO 2005 probe re-examines in the
// minutia route only the slots no spectrum pass tried (unmarked ones, and
// marked ones whose energy lies more than 100 away); an unmarked one examines
// every slot.
TEST(SearchOrder, RoutesDivideTheSlots) {
    std::vector<SlotSpec> slots(6);
    slots[1].marker = false;
    slots[2].energy = kProbeEnergy + 101;  // out of every spectrum pass
    slots[4].energy = kProbeEnergy - 100;  // last pass
    const auto gallery = gallery_of(slots);
    {
        Script s(6);
        s.quick[2] = 70;
        s.quick[4] = 70;  // would be found here, but the spectrum pass owns it
        s.accepts = {2, 4};
        Searcher searcher(s, 1);
        EXPECT_EQ(searcher.all(FP_FORMAT_ISO2005, gallery, kMarkedProbe), 3);
        EXPECT_EQ(s.spectra(), 4);  // slots 0, 3, 4, 5
        EXPECT_EQ(s.spectrumCalls[2].load(), 0);
        EXPECT_EQ((std::vector<int>{s.quickCalls[0], s.quickCalls[1], s.quickCalls[2]}),
                  (std::vector<int>{0, 1, 1}));
    }
    {
        Script s(6);
        s.quick[4] = 70;
        s.accepts = {4};
        Searcher searcher(s, 1);
        EXPECT_EQ(searcher.all(FP_FORMAT_ISO2005, gallery, kPlainProbe), 5);
        EXPECT_EQ(s.spectra(), 0);
        for (int i = 0; i <= 4; ++i) EXPECT_EQ(s.quickCalls[i].load(), 1) << i;
    }
}

// A slot that does not convert is passed over, in both routes.
TEST(SearchOrder, UnconvertibleSlotIsSkipped) {
    testkit::Iso2011Spec spec;
    spec.minutiae = testkit::synthetic_minutiae(20, 5, 256, 360);
    spec.width = 256;
    spec.height = 360;
    const Record plain = testkit::iso2011_record(spec);
    std::vector<uint8_t> gallery(4 * kRec, 0);  // slot 1 stays zeros
    for (int i : {0, 2, 3}) std::memcpy(&gallery[i * kRec], plain.data(), kRec);
    Script s(4);
    s.quick = {10, 90, 90, 0};
    s.accepts = {1, 2};
    Searcher searcher(s, 1);
    EXPECT_EQ(searcher.all(FP_FORMAT_ISO2011, gallery, plain), 3);
    EXPECT_EQ(s.quickCalls[1].load(), 0);

    spec.marker = true;
    Record marked = testkit::iso2011_record(spec);
    gallery.assign(4 * kRec, 0);
    marked[301] = kProbeEnergy;
    std::memcpy(&gallery[0], marked.data(), kRec);
    std::memcpy(&gallery[2 * kRec], marked.data(), kRec);
    gallery[kRec + 29] = 0x12;  // slot 1: marked, in the first pass, but no 2011 record
    gallery[kRec + 30] = 0x34;
    gallery[kRec + 301] = kProbeEnergy;
    Script t(4);
    t.spectrum = {10, 90, 90, 0};
    t.accepts = {1, 2};
    Searcher second(t, 1);
    EXPECT_EQ(second.all(FP_FORMAT_ISO2011, gallery, marked), 3);
    EXPECT_EQ(t.spectrumCalls[1].load(), 0);
}

// Every candidate is quick-matched against the probe as framed for it: a
// probe moved for a wider candidate is reloaded unmoved for the next one.
TEST(SearchOrder, EachCandidateSeesItsOwnFramedProbe) {
    std::vector<SlotSpec> slots(400, SlotSpec{false, 0, 256});
    for (int i = 0; i < 400; i += 3) slots[i].width = 320;
    for (int i = 1; i < 400; i += 7) slots[i].width = 304;
    const auto gallery = gallery_of(slots);
    for (int threads : {1, 4}) {
        Script s(400);
        for (int i = 0; i < 400; ++i)
            if (slots[i].width > 256) s.probeWidthFor[i] = slots[i].width;
        Searcher searcher(s, threads);
        EXPECT_EQ(searcher.all(FP_FORMAT_ISO2005, gallery, kPlainProbe), 0);
        // On several threads the walk may score a slot a helper is still on.
        for (int i = 0; i < 400; ++i) EXPECT_GE(s.quickCalls[i].load(), 1) << i;
        if (threads == 1) {
            EXPECT_EQ(s.quicks(), 400);
        }
        EXPECT_EQ(s.staleProbe.load(), 0) << threads << " threads";
    }
}

TEST(SearchOrder, CountZeroTouchesNothing) {
    std::vector<uint8_t> scratch(102400, 0xA5);
    const auto gallery = gallery_of(std::vector<SlotSpec>(2));
    EXPECT_EQ(KVSearch_ALL(FP_FORMAT_ISO2005, gallery.data(), 0, kMarkedProbe.data(), scratch.data()), 0);
    EXPECT_EQ(KVSearch_ALL(FP_FORMAT_ISO2005, nullptr, -3, nullptr, scratch.data()), 0);
    EXPECT_EQ(KVSearch_ALL(FP_FORMAT_ISO2005, gallery.data(), 2, kMarkedProbe.data(), nullptr), 0);
    EXPECT_EQ(KVSearch_ALL(FP_FORMAT_ISO2005, nullptr, 2, kMarkedProbe.data(), scratch.data()), 0);
    EXPECT_EQ(std::count(scratch.begin(), scratch.end(), 0xA5), 102400);
    EXPECT_EQ(pvFingerprintFeatureSearch(FP_FORMAT_ISO2005, nullptr, 0, nullptr), 0);
    EXPECT_EQ(pvFingerprintFeatureSearch(FP_FORMAT_ISO2005, nullptr, 3, kMarkedProbe.data()),
              ALGO_ERR_PARAM);
    EXPECT_EQ(pvFingerprintFeatureSearch(FP_FORMAT_ISO2005, gallery.data(), 2, nullptr), ALGO_ERR_PARAM);
}

// A gallery of 20000 slots: only the first 15000 are looked at, and nothing
// past the caller's count x 1024 bytes is read (the buffer is exactly that).
TEST(SearchOrder, AtMost15000SlotsAreSearched) {
    const int n = 20000;
    const Record plain = iso_record({false, 0, 256}, 3);
    std::vector<uint8_t> gallery(static_cast<std::size_t>(n) * kRec);
    for (int i = 0; i < n; ++i) std::memcpy(&gallery[static_cast<std::size_t>(i) * kRec], plain.data(), kRec);
    for (int threads : {1, 0}) {
        Script s(n);
        s.quick[15000] = 99;
        s.accepts = {15000, 14999};
        Searcher searcher(s, threads);
        EXPECT_EQ(searcher.all(FP_FORMAT_ISO2005, gallery, plain), 0);
        int unseen = 0, beyond = 0;
        for (int i = 0; i < 15000; ++i) unseen += s.quickCalls[i] == 0;
        for (int i = 15000; i < n; ++i) beyond += s.quickCalls[i] > 0;
        EXPECT_EQ(unseen, 0);
        EXPECT_EQ(beyond, 0);
        s.quick[14999] = 41;
        EXPECT_EQ(searcher.all(FP_FORMAT_ISO2005, gallery, plain), 15000);
    }
}

// The ID-matcher spectrum variants: the same passes, confirmed by the ID
// matcher, without marker marks; the single pass tries every slot.
TEST(SearchOrder, IdMatcherSpectrumVariants) {
    std::vector<SlotSpec> slots(10);
    slots[2].marker = false;  // energy byte 0: outside every level, but the single pass tries it
    slots[6].energy = kProbeEnergy + 20;
    const auto gallery = gallery_of(slots);
    Script s(10);
    s.spectrum[6] = 60;
    s.spectrum[2] = 30;
    s.accepts = {6};
    Searcher searcher(s, 1);
    EXPECT_EQ(search::id_spectrum_search(searcher.cfg, gallery.data(), 10, kMarkedProbe.data(),
                                         searcher.scratch.data()),
              7);
    EXPECT_EQ(s.spectrumCalls[2].load(), 0);  // energy gap 120
    EXPECT_EQ(s.verified, (std::vector<int>{6}));

    Script t(10);
    t.spectrum[2] = 30;
    t.accepts = {2};
    Searcher single(t, 1);
    EXPECT_EQ(search::id_spectrum_single(single.cfg, gallery.data(), 10, kMarkedProbe.data(),
                                         single.scratch.data()),
              3);
    EXPECT_EQ(t.spectra(), 10);
}

// An ID-card or on-card probe whose bytes 12..13 happen to read the marker
// takes the spectrum route, which does not convert those forms: no
// Template04 can be built and the search ends with -9 (0 at the entry point).
TEST(SearchOrder, MarkedIdCardProbeCannotBeSearched) {
    std::vector<uint8_t> probe(kRec, 0);
    probe[0] = 'C';
    probe[12] = 0x12;
    probe[13] = 0x34;
    const auto gallery = gallery_of(std::vector<SlotSpec>(3));
    std::vector<uint8_t> scratch(102400);
    for (int format : {FP_FORMAT_IDCARD, FP_FORMAT_ISOONCARD})
        EXPECT_EQ(KVSearch_ALL(format, gallery.data(), 3, probe.data(), scratch.data()), -9) << format;
}

// The taken flags the spectrum route leaves, on random galleries where the
// search ends in any pass, at once or on the second look, or finds nothing:
// those of the plain walk over every slot in every pass (255 for slots
// without the marker as far as the walk got, the level of the pass that
// tried a slot, 0 for the rest).
TEST(SearchOrder, TakenFlagsFollowThePlainWalk) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        const int n = 60 + static_cast<int>(seed * 13 % 90);
        const auto r = testkit::random_bytes(static_cast<std::size_t>(n) * 4, seed + 500);
        std::vector<SlotSpec> slots(n);
        Script base(n);
        for (int i = 0; i < n; ++i) {
            const uint8_t* p = &r[static_cast<std::size_t>(i) * 4];
            slots[i].marker = p[0] % 5 != 0;
            slots[i].energy = kProbeEnergy - 110 + p[1] % 221;
            base.spectrum[i] = p[2] % 4 == 0 ? 0 : p[2] % 46;
            if (p[3] % (seed % 2 ? 61 : 7) == 0) base.accepts.insert(i);
        }
        const auto gallery = gallery_of(slots);
        Script ref(n);
        ref.spectrum = base.spectrum;
        ref.accepts = base.accepts;
        PlainSearch model(slots, ref);
        const int expected = model.spectrum_route();
        for (int threads : {1, 4}) {
            Script s(n);
            s.spectrum = base.spectrum;
            s.accepts = base.accepts;
            Searcher searcher(s, threads);
            std::vector<uint8_t> taken(search::kMaxSlots, 0xEE);
            EXPECT_EQ(search::spectrum_route(searcher.cfg, gallery.data(), n, kMarkedProbe.data(),
                                             searcher.scratch.data(), 4, taken.data()),
                      expected)
                << "seed " << seed;
            EXPECT_EQ(std::vector<uint8_t>(taken.begin(), taken.begin() + n), model.taken)
                << "seed " << seed << ", " << threads << " threads";
        }
    }
}
