// Scripted matchers for the 1:N search tests: a gallery builder, quick
// scores and verdicts by slot, and a probe framing that moves the probe for
// wider candidates and tags it, so a quick score can check which probe the
// scratch holds.
#ifndef FPKIT_TESTS_ALGO_SEARCH_SCRIPT_H
#define FPKIT_TESTS_ALGO_SEARCH_SCRIPT_H

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "fpalgo.h"
#include "fpalgo_engine.h"
#include "match/search_engine.h"
#include "testkit.h"
#include "testkit_iso.h"

namespace searchscript {

using Record = std::vector<uint8_t>;
constexpr int kRec = 1024;
constexpr int kProbeEnergy = 120;

// A gallery slot (or probe) as an ISO 2005 record with its own minutiae.
struct SlotSpec {
    bool marker = true;
    int energy = kProbeEnergy;  // byte 301
    int width = 256;
};

inline Record iso_record(const SlotSpec& s, uint32_t seed) {
    testkit::Iso2005Spec spec;
    spec.minutiae = testkit::synthetic_minutiae(20, seed, 256, 360);
    spec.width = s.width;
    spec.height = 360;
    spec.marker = s.marker;
    Record r = testkit::iso2005_record(spec);
    if (s.marker) r[301] = static_cast<uint8_t>(s.energy);
    return r;
}

inline std::vector<uint8_t> gallery_of(const std::vector<SlotSpec>& slots) {
    std::vector<uint8_t> g(slots.size() * kRec);
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const Record r = iso_record(slots[i], 1000 + static_cast<uint32_t>(i));
        std::memcpy(&g[i * kRec], r.data(), kRec);
    }
    return g;
}

// The scripted matchers. Scores are by slot; a verification accepts the
// slots in accepts, or a slot of lateAccepts from its second call on.
struct Script {
    std::vector<int> quick;     // minutia-route quick score per slot
    std::vector<int> spectrum;  // spectrum quick score per slot
    std::set<int> accepts, lateAccepts;
    std::map<int, int> probeWidthFor;  // slot -> width the probe is framed to (moves)

    std::vector<int> verified;  // order of verification calls
    std::vector<std::atomic<int>> quickCalls, spectrumCalls;
    std::atomic<int> staleProbe{0}, foreignThread{0};
    void* verifiedCtx = nullptr;  // a test's own verifier state
    std::thread::id caller = std::this_thread::get_id();

    explicit Script(int n) : quick(n, 0), spectrum(n, 0), quickCalls(n), spectrumCalls(n) {}

    int quicks() const {
        int s = 0;
        for (auto& c : quickCalls) s += c.load();
        return s;
    }
    int spectra() const {
        int s = 0;
        for (auto& c : spectrumCalls) s += c.load();
        return s;
    }
};

inline Script& of(void* ctx) { return *static_cast<Script*>(ctx); }

// The probe's Template04 carries, in a byte no reader looks at, the width it
// was framed to; a preload copies that tag into the scratch, and every quick
// score checks that the scratch holds the probe as framed for its slot.
constexpr int kTagAt = 1000;

inline int fake_load(void*, const uint8_t* probe04, void* scratch) {
    auto* s = static_cast<uint8_t*>(scratch);
    s[0] = probe04[kTagAt];
    s[1] = probe04[kTagAt + 1];
    return 1;
}
inline int fake_quick(void* ctx, int slot, const uint8_t*, void* scratch) {
    Script& s = of(ctx);
    const auto* sc = static_cast<const uint8_t*>(scratch);
    const auto it = s.probeWidthFor.find(slot);
    const int expected = it == s.probeWidthFor.end() ? 0 : it->second;
    if ((sc[0] << 8 | sc[1]) != expected) ++s.staleProbe;
    ++s.quickCalls[slot];
    return s.quick[slot];
}
inline int fake_spectrum(void* ctx, int slot, const uint8_t*, const uint8_t*, const FrameOffsets*) {
    Script& s = of(ctx);
    ++s.spectrumCalls[slot];
    return s.spectrum[slot];
}
// Moves the probe when the candidate is wider, as the real framing does,
// and tags the re-encoded probe with the common width. Like the real
// framing, it refuses a null scratch.
inline int fake_frame(void*, uint8_t* probe, uint8_t* candidate, FrameOffsets* f, uint8_t* probe04,
                      void* scratch) {
    if (scratch == nullptr) return 0;
    const int pw = probe[14] << 8 | probe[15], cw = candidate[14] << 8 | candidate[15];
    *f = FrameOffsets{0, 0, 0, 0};
    if (cw > pw) {
        f->probeX = (cw - pw) / 2;
        probe04[kTagAt] = static_cast<uint8_t>(cw >> 8);
        probe04[kTagAt + 1] = static_cast<uint8_t>(cw);
    }
    return 1;
}
inline int fake_verify(void* ctx, int slot, const uint8_t*, const uint8_t*, void*) {
    Script& s = of(ctx);
    if (std::this_thread::get_id() != s.caller) ++s.foreignThread;
    const bool seen = std::count(s.verified.begin(), s.verified.end(), slot) > 0;
    s.verified.push_back(slot);
    return s.accepts.count(slot) || (seen && s.lateAccepts.count(slot)) ? 1 : 0;
}
inline int fake_match_id(void* ctx, int slot, const uint8_t* c, const uint8_t* p, void* sc) {
    return fake_verify(ctx, slot, c, p, sc);
}

inline search::Ops ops_for(Script& s) {
    return search::Ops{&s,          fake_load,   fake_quick,   fake_spectrum,
                       fake_frame,  fake_verify, fake_match_id};
}

struct Searcher {
    Script& script;
    search::Ops ops;
    search::Config cfg;
    std::vector<uint8_t> scratch = std::vector<uint8_t>(102400, 0);
    Searcher(Script& s, int threads) : script(s), ops(ops_for(s)) {
        cfg.ops = &ops;
        cfg.threads = threads;
    }
    int all(int format, const std::vector<uint8_t>& gallery, const Record& probe) {
        return search::search_all(cfg, format, gallery.data(), static_cast<int>(gallery.size() / kRec),
                                  probe.data(), scratch.data());
    }
};

// The search's decision rule written out plainly over a script: each pass
// walks every slot in order, verifies a slot at once from quick score 40
// and its sixteen best others afterwards; the spectrum passes leave the
// taken flags (255 for slots without the marker as far as the walk got).
struct PlainSearch {
    const std::vector<SlotSpec>& slots;
    Script& s;
    std::vector<int> verified;
    std::vector<uint8_t> taken;

    PlainSearch(const std::vector<SlotSpec>& g, Script& script) : slots(g), s(script), taken(g.size(), 0) {}

    bool verify(int slot) {
        const bool seen = std::count(verified.begin(), verified.end(), slot) > 0;
        verified.push_back(slot);
        return s.accepts.count(slot) || (seen && s.lateAccepts.count(slot));
    }
    // One pass: score(i) is slot i's quick score, or -1 when the pass skips it.
    template <class Score>
    int pass(Score score) {
        std::vector<std::pair<int, int>> list;  // {score, slot}
        for (int i = 0; i < static_cast<int>(slots.size()); ++i) {
            const int q = score(i);
            if (q <= 0) continue;
            if (q >= 40 && verify(i)) return i + 1;
            list.push_back({q, i});
        }
        std::stable_sort(list.begin(), list.end(), [](auto a, auto b) { return a.first > b.first; });
        if (list.size() > 16) list.resize(16);
        for (auto [q, slot] : list)
            if (verify(slot)) return slot + 1;
        return 0;
    }
    int spectrum_route() {
        for (int level : {8, 16, 24, 100}) {
            const int r = pass([&](int i) {
                if (!slots[i].marker) {
                    taken[i] = 255;
                    return -1;
                }
                if (taken[i] != 0 || std::abs(slots[i].energy - kProbeEnergy) > level) return -1;
                taken[i] = static_cast<uint8_t>(level);
                return s.spectrum[i];
            });
            if (r != 0) return r;
        }
        return 0;
    }
    int run(bool markedProbe) {
        if (markedProbe)
            if (const int r = spectrum_route()) return r;
        return pass([&](int i) { return taken[i] == 0 || taken[i] == 255 ? s.quick[i] : -1; });
    }
};

inline const Record kMarkedProbe = iso_record({true, kProbeEnergy, 256}, 7);
inline const Record kPlainProbe = iso_record({false, 0, 256}, 7);

}  // namespace searchscript

#endif
