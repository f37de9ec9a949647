// The older family's matching through the ID matcher: both templates are
// converted to native templates, scored by KVMatchScore_ID (0..100) and
// reported as a fraction 0..1.  The caller's templates are never changed.
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "match/id_repack.h"
#include "fpalgo.h"
#include "fpalgo_engine.h"
#include "formats/template04.h"
#include "kit/bytes.h"
#include "older_deps.h"

namespace {

constexpr int kFailed = -9;
constexpr int kLevel = 3;


// The one step between the plain native templates this family writes and
// the form the ID matcher's detailed match reads (the size-keeping packing
// with the frame in bytes 52..55): every field is carried over unchanged,
// the frame is the one the plain reader reports.  Returns false when the
// template does not decode.
bool plain_to_matcher_form(uint8_t* t) {
    uint8_t packed[t04::kSize];
    if (!idm::plain_to_adjust(t, packed)) return false;
    std::memcpy(t, packed, t04::kSize);
    return true;
}

// ID card -> native template in the matcher's form.
bool card_to_native(const uint8_t* card, uint8_t* t04) {
    std::memset(t04, 0, t04::kSize);
    return TransTempletXT04(card, t04) == 0 && plain_to_matcher_form(t04);
}

// ISO 2005 record -> native template in the matcher's form.
bool iso_to_native(const uint8_t* iso, uint8_t* t04) {
    std::memset(t04, 0, t04::kSize);
    return TransTempletISOT04(iso, t04) == 0 && plain_to_matcher_form(t04);
}

float to_fraction(int score) { return static_cast<float>(score * 0.01); }

}  // namespace

extern "C" {

int KV_FP_FeatureMatch(const uint8_t* a, const uint8_t* b, float* score) {
    if (a == nullptr || b == nullptr || score == nullptr) return kFailed;
    *score = 0;
    uint8_t A[t04::kSize], B[t04::kSize];
    if (!card_to_native(a, A) || !card_to_native(b, B)) return kFailed;
    std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[ID_SCRATCH_SIZE]());
    if (!scratch) return kFailed;
    *score = to_fraction(KVMatchScore_ID(A, B, scratch.get(), kLevel));
    return 1;
}

int KV_FP_FeatureMatch_ISO(const uint8_t* a, const uint8_t* b, float* score, void* scratch) {
    if (a == nullptr || b == nullptr || score == nullptr || scratch == nullptr) return kFailed;
    *score = 0;
    uint8_t A[t04::kSize], B[t04::kSize];
    if (!iso_to_native(a, A) || !iso_to_native(b, B)) return kFailed;
    *score = to_fraction(KVMatchScore_ID(A, B, scratch, kLevel));
    return 1;
}

int KV_FP_FeatureMatch_ISO_AdjustSize(const uint8_t* a, const uint8_t* b, float* score, void* scratch) {
    if (a == nullptr || b == nullptr || score == nullptr || scratch == nullptr) return kFailed;
    *score = 0;
    uint8_t copyA[FP_TEMPLATE_SIZE], copyB[FP_TEMPLATE_SIZE];
    std::memcpy(copyA, a, sizeof copyA);
    std::memcpy(copyB, b, sizeof copyB);
    FrameOffsets off;
    std::memset(&off, 0, sizeof off);
    AdjustImageSize(copyA, copyB, &off);
    // The size-keeping packing with the common frame is the matcher's form.
    uint8_t A[t04::kSize], B[t04::kSize];
    std::memset(A, 0, sizeof A);
    std::memset(B, 0, sizeof B);
    if (TransTempletISOT04_AdjustSize(copyA, A, off.probeX, off.probeY) != 0 ||
        TransTempletISOT04_AdjustSize(copyB, B, off.candidateX, off.candidateY) != 0)
        return kFailed;
    *score = to_fraction(KVMatchScore_ID(A, B, scratch, kLevel));
    return 1;
}

}  // extern "C"
