// Exported entry points of the 1:N search engine: thin C wrappers over the
// routes of search_engine.cpp that check their pointers and use the
// library's own matchers on as many threads as pay.
#include <new>

#include "fpalgo_engine.h"
#include "match/search_engine.h"

namespace {
// One default configuration, built once, is handed to every route below, so all exported calls run
// with the same settings.
const search::Config kDefault{};

// A search that runs out of memory finds nothing (the engine's work lists
// are allocated per call); no exception leaves the library.
template <class F>
int guarded(F f) {
    // Only std::bad_alloc is caught. It becomes 0, the same value a route returns when no slot is
    // accepted; an accepted slot i returns i + 1.
    try {
        return f();
    } catch (const std::bad_alloc&) {
        return 0;
    }
}
}

extern "C" {

// A non-positive count or any null pointer returns 0 before the engine runs. search_all copies
// probe_size(format) bytes of the probe into a zeroed record.
int KVSearch_ALL(int format, const uint8_t* gallery, int count, const uint8_t* probe, void* scratch) {
    if (count <= 0 || gallery == nullptr || probe == nullptr || scratch == nullptr) return 0;
    return guarded([&] { return search::search_all(kDefault, format, gallery, count, probe, scratch); });
}

int KVSearch_ISO_ANSI_Spectrum(const uint8_t* gallery, int count, uint8_t* probe, void* scratch,
                               int type) {
    if (count <= 0 || gallery == nullptr || probe == nullptr || scratch == nullptr) return 0;
    // spectrum_route clears the first slots_of(count) bytes of this local array and records the
    // slots its passes took. The array is dropped on return, so nothing carries over to a later
    // call.
    uint8_t taken[search::kMaxSlots];
    return guarded([&] { return search::spectrum_route(kDefault, gallery, count, probe, scratch, type, taken); });
}

int Search_Spectrum_Level_Mix(const uint8_t* gallery, int count, const uint8_t* probeIso,
                              void* scratch, const uint8_t* probe04, int level, uint8_t* taken,
                              int type) {
    // Unlike the full route, this wrapper runs a single energy pass at the given level. Any slots
    // the caller's taken array already marks are skipped, and the slots this pass takes are
    // written back to it.
    if (count <= 0 || gallery == nullptr || probeIso == nullptr || scratch == nullptr ||
        probe04 == nullptr || taken == nullptr)
        return 0;
    return guarded([&] {
        return search::spectrum_pass(kDefault, gallery, count, probeIso, scratch, probe04, level, taken, type);
    });
}

int KVSearch_ISO_ANSI(const uint8_t* gallery, int count, uint8_t* probe, void* scratch, int type) {
    if (count <= 0 || gallery == nullptr || probe == nullptr || scratch == nullptr) return 0;
    // A null taken array means no slot counts as covered, so every slot up to kMaxSlots is
    // examined by the quick matcher.
    return guarded([&] { return search::minutia_route(kDefault, gallery, count, probe, scratch, type, nullptr); });
}

int KVSearch_ISO_Spectrum(const uint8_t* gallery, int count, const uint8_t* probe, void* scratch) {
    if (count <= 0 || gallery == nullptr || probe == nullptr || scratch == nullptr) return 0;
    // The probe is passed through without conversion. Four energy levels run over a taken array
    // allocated for this call only.
    return guarded([&] { return search::id_spectrum_search(kDefault, gallery, count, probe, scratch); });
}

int Search_Spectrum_Level(const uint8_t* gallery, int count, const uint8_t* probeIso, void* scratch,
                          const uint8_t* probe04, int level, uint8_t* taken) {
    if (count <= 0 || gallery == nullptr || probeIso == nullptr || scratch == nullptr ||
        probe04 == nullptr || taken == nullptr)
        return 0;
    return guarded([&] {
        // The false flag makes candidates convert as ISO 2005; the ANSI variant below passes true
        // for ANSI 2004.
        return search::id_spectrum_pass(kDefault, gallery, count, probeIso, scratch, probe04, level, taken, false);
    });
}

int Search_Spectrum_Level_ANSI(const uint8_t* gallery, int count, const uint8_t* probeIso,
                               void* scratch, const uint8_t* probe04, int level, uint8_t* taken) {
    if (count <= 0 || gallery == nullptr || probeIso == nullptr || scratch == nullptr ||
        probe04 == nullptr || taken == nullptr)
        return 0;
    return guarded([&] {
        return search::id_spectrum_pass(kDefault, gallery, count, probeIso, scratch, probe04, level, taken, true);
    });
}

int KVSearch_ISO_Spectrum0(const uint8_t* gallery, int count, const uint8_t* probe, void* scratch) {
    if (count <= 0 || gallery == nullptr || probe == nullptr || scratch == nullptr) return 0;
    // This runs one pass over every slot in order, with no energy levels and no taken array.
    return guarded([&] { return search::id_spectrum_single(kDefault, gallery, count, probe, scratch); });
}

}  // extern "C"
