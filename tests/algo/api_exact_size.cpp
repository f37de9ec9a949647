// Every exported function that takes or writes an ID-card template
// (FP_IDCARD_SIZE bytes) or an on-card record (3 bytes a minutia, at most
// 114 bytes) stays inside a buffer of exactly that size.  Each buffer of a
// call ends where an inaccessible guard page begins, so one byte read or
// written past it faults and ends that case's process.  The calls get
// templates of real prints, so they do their whole work, and each must give
// its success value and the same result and bytes as the same call on
// buffers with room to spare.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "fpalgo.h"
#include "fpalgo_engine.h"
#include "testkit.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr std::size_t kCard = FP_IDCARD_SIZE;
constexpr std::size_t kOnCard = 3 * ISO_MAX_MINUTIAE;  // 114
constexpr std::size_t kRecord = FP_TEMPLATE_SIZE;
constexpr int kLevel = 3;
constexpr int kAcceptAbove = 34;  // the score a verification of level 3 must exceed
constexpr uint8_t kSentinel = 0xA5;
constexpr const char* kSet = "fvc2002_db1_b";

// ---------------------------------------------------------------- buffers

// size bytes that end at the first byte of a PROT_NONE page.
class PageEnd {
public:
    explicit PageEnd(std::size_t size) : size_(size) {
        const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        length_ = (size + page - 1) / page * page + page;
        void* m = mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED) throw std::runtime_error("mmap failed");
        map_ = static_cast<uint8_t*>(m);
        uint8_t* guard = map_ + length_ - page;
        if (mprotect(guard, page, PROT_NONE) != 0) {
            munmap(map_, length_);
            throw std::runtime_error("mprotect of the guard page failed");
        }
        data_ = guard - size;
    }
    ~PageEnd() { munmap(map_, length_); }
    PageEnd(const PageEnd&) = delete;
    PageEnd& operator=(const PageEnd&) = delete;

    uint8_t* data() const { return data_; }
    Bytes bytes() const { return Bytes(data_, data_ + size_); }

private:
    std::size_t size_;
    std::size_t length_;
    uint8_t* map_;
    uint8_t* data_;
};

// One buffer of a call: an input holds the first size bytes of its content
// (zero past its end), an output starts as sentinel bytes.
struct Buf {
    const Bytes* content;
    std::size_t size;
};
Buf in(const Bytes& content, std::size_t size) { return {&content, size}; }
Buf out(std::size_t size) { return {nullptr, size}; }

void fill(uint8_t* p, const Buf& b) {
    if (b.content == nullptr) {
        std::memset(p, kSentinel, b.size);
        return;
    }
    std::memset(p, 0, b.size);
    std::memcpy(p, b.content->data(), std::min(b.size, b.content->size()));
}

using Call = std::function<int(uint8_t* const* b)>;

// The result of a call and the bytes it left in its page-end buffers.
struct Outcome {
    int result = -1;
    std::vector<Bytes> bytes;
};

// Calls once with every buffer at the end of a page before a guard page,
// then once with a page of room behind every buffer: both calls must give
// the same result and leave the same bytes in the buffers, and the second
// must leave the room as it was.
Outcome exact_and_roomy(const std::vector<Buf>& bufs, const Call& call) {
    Outcome o;
    std::vector<std::unique_ptr<PageEnd>> exact;
    std::vector<uint8_t*> e;
    for (const Buf& b : bufs) {
        exact.push_back(std::make_unique<PageEnd>(b.size));
        fill(exact.back()->data(), b);
        e.push_back(exact.back()->data());
    }
    o.result = call(e.data());
    for (const auto& x : exact) o.bytes.push_back(x->bytes());

    constexpr std::size_t kRoom = 4096;
    std::vector<Bytes> roomy;
    std::vector<uint8_t*> r;
    for (const Buf& b : bufs) {
        roomy.emplace_back(b.size + kRoom, kSentinel);
        fill(roomy.back().data(), b);
        r.push_back(roomy.back().data());
    }
    EXPECT_EQ(call(r.data()), o.result) << "result with room to spare";
    for (std::size_t i = 0; i < bufs.size(); ++i) {
        const auto end = roomy[i].begin() + static_cast<std::ptrdiff_t>(bufs[i].size);
        EXPECT_EQ(o.bytes[i], Bytes(roomy[i].begin(), end))
            << "buffer " << i + 1 << " differs from the call with room to spare";
        EXPECT_TRUE(std::all_of(end, roomy[i].end(), [](uint8_t v) { return v == kSentinel; }))
            << "buffer " << i + 1 << " written past its " << bufs[i].size << " bytes";
    }
    return o;
}

// --------------------------------------------------------------- templates

// The templates of one real print, cut to the card's 256 x 360 frame.  The
// card and on-card forms are kept at exactly their size.
struct Print {
    std::string name;
    int width = 0, height = 0;
    Bytes image;
    Bytes iso;        // pvGetTz_ISO, with its spectral area
    Bytes iso2011, ansi2004, ansi2009;
    Bytes card;       // pvGetTz_ID: ISO-based dialect
    Bytes older;      // FP_FeatureExtract: 140511 dialect
    Bytes oncard;     // pvGetTz_ISO_OnCard
    Bytes native;     // pvTransTempletXT04_ISO
    Bytes card04;     // TransTemplet04TStandard: 04-based dialect
    Bytes extractor;  // pv_EnrollTemplate
    Bytes classic;    // the classic minutia string of the record's minutiae
};

// Minutiae a card (format 1) or an on-card record (format 6) holds.
int minutiae_of(int format, const Bytes& t) {
    if (format == FP_FORMAT_IDCARD) return t[19];
    int n = 0;
    while (n < ISO_MAX_MINUTIAE && t[3 * n] != 0 && t[3 * n + 1] != 0) ++n;
    return n;
}

// The minutiae of an ISO 2005 record as the extractor's final list, written
// as a classic minutia string.
Bytes classic_string(const Bytes& iso) {
    TzdList9F00 list;
    std::memset(&list, 0, sizeof list);
    list.count = std::min<uint16_t>(iso[27], ISO_MAX_MINUTIAE);
    for (int i = 0; i < list.count; ++i) {
        const uint8_t* m = &iso[28 + 6 * i];
        list.points[i] = TzdPoint9F00{static_cast<int16_t>(((m[0] & 0x3F) << 8) | m[1]),
                                      static_cast<int16_t>(((m[2] & 0x3F) << 8) | m[3]),
                                      static_cast<uint8_t>(m[0] >> 6 == 2 ? 2 : 1), m[4]};
    }
    Bytes s(kRecord, 0);
    EXPECT_EQ(Trans9F00TStand(&list, s.data()), 0);
    return s;
}

// The fixture writes every template into a 1024-byte buffer and keeps the
// form's size of it: a function that overruns faults in its own case, not
// in every case that loads the prints.
Print load(int finger, int impression) {
    Print p;
    p.name = std::to_string(finger) + "_" + std::to_string(impression) + ".tif";
    for (Bytes* b : {&p.iso, &p.iso2011, &p.ansi2004, &p.ansi2009, &p.card, &p.older, &p.oncard, &p.native,
                     &p.card04, &p.extractor})
        b->assign(kRecord, 0);
    const imageio::GrayImage whole = testkit::load_print(kSet, p.name);
    if (whole.empty()) {
        ADD_FAILURE() << p.name << " does not load";
    } else {
        const imageio::GrayImage img = testkit::centre_crop(whole, 256, std::min(360, whole.height));
        p.width = img.width;
        p.height = img.height;
        p.image = img.pixels;
        const uint8_t* px = p.image.data();
        EXPECT_EQ(pvGetTz_ISO(px, p.width, p.height, p.iso.data(), 1), FP_OK) << p.name;
        EXPECT_EQ(pvGetTz_ID(px, p.width, p.height, p.card.data(), 1), FP_OK) << p.name;
        EXPECT_EQ(pvGetTz_ISO_OnCard(px, p.width, p.height, p.oncard.data(), 1), FP_OK) << p.name;
        Bytes work = p.image;  // the older family and the pipeline work in place
        EXPECT_EQ(FP_FeatureExtract(18, 99, work.data(), p.width, p.height, p.older.data()), 1) << p.name;
        work = p.image;
        int quality = 0;
        EXPECT_EQ(pv_EnrollTemplate(work.data(), p.width, p.height, p.extractor.data(), &quality), 0) << p.name;
        EXPECT_GT(pvTransISO2005_ISO2011(p.iso.data(), p.iso2011.data()), 0) << p.name;
        EXPECT_GT(pvTransISO2005_ANSI2004(p.iso.data(), p.ansi2004.data()), 0) << p.name;
        EXPECT_GT(pvTransISO2005_ANSI2009(p.iso.data(), p.ansi2009.data()), 0) << p.name;
        EXPECT_EQ(pvTransTempletXT04_ISO(p.iso.data(), p.native.data()), 0) << p.name;
        EXPECT_EQ(TransTemplet04TStandard(p.native.data(), p.card04.data(), 18, 99), 0) << p.name;
    }
    p.classic = classic_string(p.iso);
    for (Bytes* b : {&p.card, &p.older, &p.card04}) b->resize(kCard);
    p.oncard.resize(kOnCard);
    return p;
}

// The prints of the cases, each extracted once per process.
const Print& print(int finger, int impression) {
    static std::map<std::pair<int, int>, Print> cache;
    auto it = cache.find({finger, impression});
    if (it == cache.end())
        it = cache.emplace(std::make_pair(finger, impression), load(finger, impression)).first;
    return it->second;
}

// A genuine pair (two impressions of one finger) and an impostor.  All
// three hold 38 minutiae, the most the library keeps: their cards use every
// item slot it writes and their on-card records all 114 bytes.
const Print& probe() { return print(105, 1); }
const Print& mate() { return print(105, 2); }
const Print& other() { return print(104, 2); }
// The search gallery: impressions 2 of fingers 103..106, the probe's mate
// in the third slot.
constexpr int kGalleryFirst = 103, kGallerySize = 4, kMateSlot = 3;
constexpr int kFull = ISO_MAX_MINUTIAE;

// A template form with the buffer size a caller passes for it.
struct Form {
    const char* name;
    int format;
    std::size_t size;
    const Bytes& (*of)(const Print&);
};
const Form kIsoBasedCard{"ISO-based card", FP_FORMAT_IDCARD, kCard,
                         [](const Print& p) -> const Bytes& { return p.card; }};
const Form kOlderCard{"140511 card", FP_FORMAT_IDCARD, kCard,
                      [](const Print& p) -> const Bytes& { return p.older; }};
const Form kOnCardRecord{"on-card record", FP_FORMAT_ISOONCARD, kOnCard,
                         [](const Print& p) -> const Bytes& { return p.oncard; }};

std::vector<Form> forms_of(int format) {
    if (format == FP_FORMAT_IDCARD) return {kIsoBasedCard, kOlderCard};
    return {kOnCardRecord};
}

// A gallery of 1024-byte slots, one template of the form at each slot's start.
Bytes gallery_of(const Form& form) {
    Bytes g(kRecord * kGallerySize, 0);
    for (int i = 0; i < kGallerySize; ++i) {
        const Bytes& t = form.of(print(kGalleryFirst + i, 2));
        std::copy(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(form.size),
                  g.begin() + static_cast<std::ptrdiff_t>(kRecord) * i);
    }
    return g;
}

// ----------------------------------------------------------------- checks

using Extract = int (*)(const Print&, uint8_t* tz);
using Convert = int (*)(const uint8_t* in, uint8_t* out);
using Verify = int (*)(const uint8_t* tz1, const uint8_t* tz2, int level);
using Match = int (*)(const uint8_t* a, const uint8_t* b, float* score);
using Search = int (*)(const uint8_t* gallery, int count, const uint8_t* probe);
using Decode = int (*)(const uint8_t* card, TzdStruct* out);

// An ISO 2005 record of all the probe's minutiae.
constexpr int kIsoLength = 30 + 6 * kFull;

// A conversion of in_size bytes of from into out_size bytes: its success
// value, the input left as it was and, when given, the expected output.
Outcome converts(Convert fn, const Bytes& from, std::size_t in_size, std::size_t out_size, int success,
                 const Bytes* want = nullptr) {
    const Outcome o = exact_and_roomy({in(from, in_size), out(out_size)},
                                      [&](uint8_t* const* b) { return fn(b[0], b[1]); });
    EXPECT_EQ(o.result, success);
    EXPECT_EQ(o.bytes[0], Bytes(from.begin(), from.begin() + static_cast<std::ptrdiff_t>(in_size)))
        << "input changed";
    if (want != nullptr) {
        EXPECT_EQ(o.bytes[1], *want);
    }
    return o;
}

// A card or on-card record of the probe converted to an ISO 2005 record.
void converts_to_iso(Convert fn, const Form& form) {
    SCOPED_TRACE(form.name);
    converts(fn, form.of(probe()), form.size, kRecord, kIsoLength);
}

// One item of an ISO-based card: x, y (9 bits), direction in degrees (9 bits).
struct Item {
    int x, y, angle;
};
Item item(const Bytes& card, int i) {
    const uint8_t* m = &card[31 + 4 * i];
    return {m[0], m[1] | (m[3] & 1) << 8, m[2] | (m[3] >> 1 & 1) << 8};
}

// A 512-byte card written from the probe's record of another form.  The ISO
// forms give the probe's card itself; the ANSI forms keep directions in
// 2-degree steps and round the finger quality, so their cards hold the same
// positions with directions within 2 degrees.
void converts_to_card(Convert fn, const Bytes& from, bool ansi = false) {
    const Bytes& want = probe().card;
    const Outcome o = converts(fn, from, kRecord, kCard, static_cast<int>(kCard), ansi ? nullptr : &want);
    if (!ansi) return;
    const Bytes& got = o.bytes[1];
    ASSERT_EQ(minutiae_of(FP_FORMAT_IDCARD, got), kFull);
    for (int i = 0; i < kFull; ++i) {
        const Item a = item(got, i), b = item(want, i);
        EXPECT_EQ(a.x, b.x) << "item " << i;
        EXPECT_EQ(a.y, b.y) << "item " << i;
        const int d = std::abs(a.angle - b.angle);
        EXPECT_LE(std::min(d, 360 - d), 2) << "item " << i << ": " << a.angle << " for " << b.angle;
    }
}

// A card written from a template or string of the probe: every minutia.
void writes_card(Convert fn, const Bytes& from) {
    const Outcome o = converts(fn, from, kRecord, kCard, 0);
    EXPECT_EQ(pvFeatureFormatJudge(FP_FORMAT_IDCARD, o.bytes[1].data()), FP_OK);
    EXPECT_EQ(minutiae_of(FP_FORMAT_IDCARD, o.bytes[1]), kFull);
}

// A card read into a native template that decodes with every minutia.
void converts_to_native(Convert fn, const Bytes& card) {
    Outcome o = converts(fn, card, kCard, kRecord, 0);
    TzdStruct d;
    std::memset(&d, 0, sizeof d);
    const BufferRef ref{o.bytes[1].data(), static_cast<int32_t>(kRecord)};
    EXPECT_EQ(DecodeTemp_H4(&ref, &d), 1);
    EXPECT_EQ(d.count, kFull);
}

// A reader of a card into the decoded form: success and every minutia.
void decodes(Decode fn, const Bytes& card) {
    std::vector<int> counts;
    const Outcome o = exact_and_roomy({in(card, kCard)}, [&](uint8_t* const* b) {
        TzdStruct d;
        std::memset(&d, 0, sizeof d);
        const int r = fn(b[0], &d);
        counts.push_back(d.count);
        return r;
    });
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.bytes[0], card) << "card changed";
    EXPECT_EQ(counts, std::vector<int>(2, kFull));
}

// The decoded minutiae of a card, for the writers that rewrite a card from
// them (read from a copy with room behind it).
TzdStruct decoded(Decode fn, const Bytes& card) {
    Bytes copy = card;
    copy.resize(kRecord, 0);
    TzdStruct d;
    std::memset(&d, 0, sizeof d);
    EXPECT_EQ(fn(copy.data(), &d), 0);
    return d;
}

// A card rewritten in place: success, and a card that still holds every
// minutia.
void rewrites(const std::function<int(uint8_t*)>& fn, const Bytes& card) {
    const Outcome o = exact_and_roomy({in(card, kCard)}, [&](uint8_t* const* b) { return fn(b[0]); });
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(pvFeatureFormatJudge(FP_FORMAT_IDCARD, o.bytes[0].data()), FP_OK);
    EXPECT_EQ(minutiae_of(FP_FORMAT_IDCARD, o.bytes[0]), kFull);
}

// ------------------------------------------------------------------ cases

// Every case skips without the data set of its prints.
template <class C>
class ExactSize : public ::testing::TestWithParam<C> {
protected:
    void SetUp() override { TESTKIT_REQUIRE_DATASET(kSet); }
};

template <class C>
std::string case_name(const ::testing::TestParamInfo<C>& info) {
    return info.param.name;
}

// --- Extraction: the probe's image into a buffer of the form's size, which
// receives the template the fixture holds for the form.

struct ExtractionCase {
    const char* name;
    const Form* form;
    int success;
    Extract fn;
};
void PrintTo(const ExtractionCase& c, std::ostream* os) { *os << c.name; }

template <int Format>
int typed_extract(const Print& p, uint8_t* tz) {
    return pvFingerprintFeatureExtract(Format, p.image.data(), p.width, p.height, tz, 1);
}
template <int (*Fn)(const uint8_t*, int, int, uint8_t*, int)>
int fixed_extract(const Print& p, uint8_t* tz) {
    return Fn(p.image.data(), p.width, p.height, tz, 1);
}
// The older family works on the caller's pixels: each call gets a copy.
template <int (*Fn)(int, int, uint8_t*, int, int, uint8_t*)>
int older_extract(const Print& p, uint8_t* out) {
    Bytes px = p.image;
    return Fn(18, 99, px.data(), p.width, p.height, out);
}

const ExtractionCase kExtraction[] = {
    {"pvGetTz_ID", &kIsoBasedCard, FP_OK, fixed_extract<pvGetTz_ID>},
    {"pvGetTz_ISO_OnCard", &kOnCardRecord, FP_OK, fixed_extract<pvGetTz_ISO_OnCard>},
    {"pvFingerprintFeatureExtract_format1", &kIsoBasedCard, FP_OK, typed_extract<FP_FORMAT_IDCARD>},
    {"pvFingerprintFeatureExtract_format6", &kOnCardRecord, FP_OK, typed_extract<FP_FORMAT_ISOONCARD>},
    {"FP_FeatureExtract", &kOlderCard, 1, older_extract<FP_FeatureExtract>},
    {"KV_FP_FeatureExtract", &kOlderCard, 1, older_extract<KV_FP_FeatureExtract>},
};

class Extraction : public ExactSize<ExtractionCase> {};

TEST_P(Extraction, WritesTheWholeTemplateIntoItsExactSize) {
    const ExtractionCase& c = GetParam();
    const Print& p = probe();
    const Outcome o = exact_and_roomy({out(c.form->size)}, [&](uint8_t* const* b) { return c.fn(p, b[0]); });
    EXPECT_EQ(o.result, c.success);
    EXPECT_EQ(o.bytes[0], c.form->of(p)) << c.form->name;
    EXPECT_EQ(minutiae_of(c.form->format, o.bytes[0]), kFull) << c.form->name;
}
INSTANTIATE_TEST_SUITE_P(ExactSize, Extraction, ::testing::ValuesIn(kExtraction), case_name<ExtractionCase>);

// --- Verification: a genuine pair passes (or scores above the threshold of
// the level), an impostor does not, for every form of the format.

struct VerificationCase {
    const char* name;
    int format;
    bool decision;  // else a score
    Verify fn;
};
void PrintTo(const VerificationCase& c, std::ostream* os) { *os << c.name; }

template <int Format, int (*Fn)(int, const uint8_t*, const uint8_t*, int)>
int typed_verify(const uint8_t* a, const uint8_t* b, int level) {
    return Fn(Format, a, b, level);
}
template <int Format, int Mode>
int verify_type(const uint8_t* a, const uint8_t* b, int level) {
    return pvVerifyFingerPrint_Type(Format, Mode, a, b, level);
}
constexpr int kDecide = 21, kScore = 22;  // modes of pvVerifyFingerPrint_Type
constexpr int kId = FP_FORMAT_IDCARD, kOn = FP_FORMAT_ISOONCARD;

const VerificationCase kVerification[] = {
    {"pvVerifyFingerPrint_ID", kId, true, pvVerifyFingerPrint_ID},
    {"pvVerifyFingerPrintByScore_ID", kId, false, pvVerifyFingerPrintByScore_ID},
    {"pvVerifyFingerPrint_ISO_OnCard", kOn, true, pvVerifyFingerPrint_ISO_OnCard},
    {"pvVerifyFingerPrintByScore_ISO_OnCard", kOn, false, pvVerifyFingerPrintByScore_ISO_OnCard},
    {"pvFingerprintFeatureMatchResult_format1", kId, true, typed_verify<kId, pvFingerprintFeatureMatchResult>},
    {"pvFingerprintFeatureMatchScore_format1", kId, false, typed_verify<kId, pvFingerprintFeatureMatchScore>},
    {"pvFingerprintFeatureMatchResult_format6", kOn, true, typed_verify<kOn, pvFingerprintFeatureMatchResult>},
    {"pvFingerprintFeatureMatchScore_format6", kOn, false, typed_verify<kOn, pvFingerprintFeatureMatchScore>},
    {"pvVerifyFingerPrint_Type_format1_decision", kId, true, verify_type<kId, kDecide>},
    {"pvVerifyFingerPrint_Type_format1_score", kId, false, verify_type<kId, kScore>},
    {"pvVerifyFingerPrint_Type_format6_decision", kOn, true, verify_type<kOn, kDecide>},
    {"pvVerifyFingerPrint_Type_format6_score", kOn, false, verify_type<kOn, kScore>},
};

class Verification : public ExactSize<VerificationCase> {};

TEST_P(Verification, AcceptsTheGenuinePairOnly) {
    const VerificationCase& c = GetParam();
    for (const Form& form : forms_of(c.format)) {
        SCOPED_TRACE(form.name);
        const Call call = [&](uint8_t* const* b) { return c.fn(b[0], b[1], kLevel); };
        const Buf first = in(form.of(probe()), form.size);
        const int genuine = exact_and_roomy({first, in(form.of(mate()), form.size)}, call).result;
        const int impostor = exact_and_roomy({first, in(form.of(other()), form.size)}, call).result;
        if (c.decision) {
            EXPECT_EQ(genuine, FP_OK);
            EXPECT_EQ(impostor, ALGO_ERR_MATCH);
        } else {
            EXPECT_GT(genuine, kAcceptAbove);
            EXPECT_GE(impostor, 0);
            EXPECT_LE(impostor, kAcceptAbove);
        }
    }
}
INSTANTIATE_TEST_SUITE_P(ExactSize, Verification, ::testing::ValuesIn(kVerification),
                         case_name<VerificationCase>);

// --- Matchers of two cards with a score out: success (1) for both pairs,
// the genuine pair above `above` and above the impostor, the same score with
// room to spare.

struct MatchCase {
    const char* name;
    float above;
    Match fn;
};
void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }

const MatchCase kMatch[] = {
    {"FP_FeatureMatch", kAcceptAbove / 100.0f, FP_FeatureMatch},
    {"KV_FP_FeatureMatch", kAcceptAbove / 100.0f, KV_FP_FeatureMatch},
    // The raw similarity of the kv matcher, before any reshaping.
    {"kvP_FeatureMatch", 0.0f, kvP_FeatureMatch},
};

class CardMatch : public ExactSize<MatchCase> {};

TEST_P(CardMatch, ScoresTheGenuinePairAboveTheImpostor) {
    const MatchCase& c = GetParam();
    for (const Form& form : forms_of(FP_FORMAT_IDCARD)) {
        SCOPED_TRACE(form.name);
        float score[2] = {-1.0f, -1.0f};
        for (int k = 0; k < 2; ++k) {
            std::vector<float> seen;
            const Bytes& second = form.of(k == 0 ? mate() : other());
            const Outcome o = exact_and_roomy({in(form.of(probe()), kCard), in(second, kCard)},
                                              [&](uint8_t* const* b) {
                                                  float s = -1.0f;
                                                  const int r = c.fn(b[0], b[1], &s);
                                                  seen.push_back(s);
                                                  return r;
                                              });
            EXPECT_EQ(o.result, 1);
            ASSERT_EQ(seen.size(), 2u);
            EXPECT_EQ(seen[0], seen[1]) << "score with room to spare";
            score[k] = seen[0];
        }
        EXPECT_GT(score[0], c.above);
        EXPECT_GT(score[0], score[1]);
        EXPECT_GE(score[1], 0.0f);
    }
}
INSTANTIATE_TEST_SUITE_P(ExactSize, CardMatch, ::testing::ValuesIn(kMatch), case_name<MatchCase>);

// --- Search: a probe of exactly its form's size over a gallery of 1024-byte
// slots (the gallery itself ends at a guard page too) finds its mate's slot.

struct SearchCase {
    const char* name;
    int format;
    Search fn;
};
void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }

template <int Format>
int typed_search(const uint8_t* gallery, int count, const uint8_t* probe) {
    return pvFingerprintFeatureSearch(Format, gallery, count, probe);
}

const SearchCase kSearch[] = {
    {"pvKVSearch_ID", kId, pvKVSearch_ID},
    {"pvFingerprintFeatureSearch_format1", kId, typed_search<kId>},
    {"pvKVSearch_ISO_OnCard", kOn, pvKVSearch_ISO_OnCard},
    {"pvFingerprintFeatureSearch_format6", kOn, typed_search<kOn>},
};

class Search1N : public ExactSize<SearchCase> {};

TEST_P(Search1N, FindsTheMateOfAProbeOfExactSize) {
    const SearchCase& c = GetParam();
    for (const Form& form : forms_of(c.format)) {
        SCOPED_TRACE(form.name);
        const Bytes gallery = gallery_of(form);
        const Outcome o = exact_and_roomy({in(gallery, gallery.size()), in(form.of(probe()), form.size)},
                                          [&](uint8_t* const* b) { return c.fn(b[0], kGallerySize, b[1]); });
        EXPECT_EQ(o.result, kMateSlot);
    }
}
INSTANTIATE_TEST_SUITE_P(ExactSize, Search1N, ::testing::ValuesIn(kSearch), case_name<SearchCase>);

// --- Codecs: the format judge and the conversions of the application
// header, then the engine's card and on-card codecs, which the entry points
// above call on the caller's buffers.  Each case checks what its function
// gives.

struct CodecCase {
    const char* name;
    void (*run)();
};
void PrintTo(const CodecCase& c, std::ostream* os) { *os << c.name; }

template <int Format>
void judged() {
    for (const Form& f : forms_of(Format)) {
        SCOPED_TRACE(f.name);
        const Outcome o = exact_and_roomy(
            {in(f.of(probe()), f.size)}, [](uint8_t* const* b) { return pvFeatureFormatJudge(Format, b[0]); });
        EXPECT_EQ(o.result, FP_OK);
    }
}

int decode_standard(const uint8_t* id, TzdStruct* out) { return DecodeStandardTemplet(id, out, 0); }

const CodecCase kConversion[] = {
    {"pvFeatureFormatJudge_format1", judged<kId>},
    {"pvFeatureFormatJudge_format6", judged<kOn>},
    {"pvTransISO2005_IDCard", [] { converts_to_card(pvTransISO2005_IDCard, probe().iso); }},
    {"pvTransISO2011_IDCard", [] { converts_to_card(pvTransISO2011_IDCard, probe().iso2011); }},
    {"pvTransANSI2004_IDCard", [] { converts_to_card(pvTransANSI2004_IDCard, probe().ansi2004, true); }},
    {"pvTransANSI2009_IDCard", [] { converts_to_card(pvTransANSI2009_IDCard, probe().ansi2009, true); }},
    {"pvTransIDCard_ISO2005",
     [] {
         for (const Form& f : forms_of(kId)) converts_to_iso(pvTransIDCard_ISO2005, f);
     }},
    {"pvTransISO2005_ISOonCard",
     [] { converts(pvTransISO2005_ISOonCard, probe().iso, kRecord, kOnCard, FP_OK, &probe().oncard); }},
    {"pvTransISOonCard_ISO2005", [] { converts_to_iso(pvTransISOonCard_ISO2005, kOnCardRecord); }},
};

class Conversion : public ExactSize<CodecCase> {};

TEST_P(Conversion, StaysInsideItsBuffers) { GetParam().run(); }
INSTANTIATE_TEST_SUITE_P(ExactSize, Conversion, ::testing::ValuesIn(kConversion), case_name<CodecCase>);

const CodecCase kEngine[] = {
    {"TransTzISOtoID", [] { converts_to_card(TransTzISOtoID, probe().iso); }},
    {"TransTzIDtoISO",
     [] {
         const Convert fn = [](const uint8_t* id, uint8_t* iso) { return TransTzIDtoISO(id, iso, 256, 360); };
         for (const Form& f : forms_of(kId)) converts_to_iso(fn, f);
         SCOPED_TRACE("04-based card");
         converts(fn, probe().card04, kCard, kRecord, kIsoLength);
     }},
    {"pvTransTemplet_IsoToCard",
     [] { converts(pvTransTemplet_IsoToCard, probe().iso, kRecord, kOnCard, 0, &probe().oncard); }},
    {"pvTransTemplet_CardToIso", [] { converts_to_iso(pvTransTemplet_CardToIso, kOnCardRecord); }},
    {"TransTemplet04TStandard",
     [] {
         converts([](const uint8_t* t, uint8_t* id) { return TransTemplet04TStandard(t, id, 18, 99); },
                  probe().native, kRecord, kCard, 0, &probe().card04);
     }},
    {"TransTemplet04TX",
     [] {
         converts([](const uint8_t* t, uint8_t* id) { return TransTemplet04TX(t, id, 18, 99, 1); },
                  probe().native, kRecord, kCard, 0, &probe().card04);
     }},
    {"TransTemplet04TX2",
     [] {
         const Outcome o = exact_and_roomy(
             {out(kCard)}, [](uint8_t* const* b) { return TransTemplet04TX2(nullptr, b[0], 18, 99, 1); });
         EXPECT_EQ(o.result, 0);
         EXPECT_EQ(pvFeatureFormatJudge(kId, o.bytes[0].data()), FP_OK);
     }},
    {"MergeTZTStandardTZ140511",
     [] {
         writes_card(
             [](const uint8_t* r, uint8_t* id) { return MergeTZTStandardTZ140511(nullptr, r, 18, 99, id); },
             probe().extractor);
     }},
    {"TransTZTStandardTZ",
     [] {
         writes_card([](const uint8_t* s, uint8_t* id) { return TransTZTStandardTZ(nullptr, s, 18, 99, id); },
                     probe().classic);
     }},
    {"MergeTZTStandardTZ",
     [] {
         const Print& p = probe();
         const Outcome o =
             exact_and_roomy({in(p.native, kRecord), in(p.classic, kRecord), out(kCard)},
                             [](uint8_t* const* b) { return MergeTZTStandardTZ(b[0], b[1], 18, 99, b[2]); });
         EXPECT_EQ(o.result, 0);
         EXPECT_EQ(minutiae_of(kId, o.bytes[2]), kFull);
     }},
    {"CodeToStandard_PV",
     [] {
         const TzdStruct d = decoded(decode_standard, probe().card04);
         rewrites([&](uint8_t* id) { return CodeToStandard_PV(&d, id); }, probe().card04);
     }},
    {"CodeToStandard_PV140511",
     [] {
         const TzdStruct d = decoded(DecodeTzData_PV140511, probe().older);
         rewrites([&](uint8_t* id) { return CodeToStandard_PV140511(&d, id); }, probe().older);
     }},
    {"DecodeStandardTemplet", [] { decodes(decode_standard, probe().card04); }},
    {"DecodeTzData_PV", [] { decodes(DecodeTzData_PV, probe().card04); }},
    {"DecodeTzData_PV140511", [] { decodes(DecodeTzData_PV140511, probe().older); }},
    {"TransTempletStandardT04_QB", [] { converts_to_native(TransTempletStandardT04_QB, probe().older); }},
    {"TransTempletStandardT04_PV", [] { converts_to_native(TransTempletStandardT04_PV, probe().card04); }},
    {"TransTempletStandardT04_PV_20140523",
     [] { converts_to_native(TransTempletStandardT04_PV_20140523, probe().card04); }},
    {"TransTempletStandardT04_PV_20130603",
     [] { converts_to_native(TransTempletStandardT04_PV_20130603, probe().card04); }},
    {"TransTempletStandardT04_QB_org",
     [] { converts_to_native(TransTempletStandardT04_QB_org, probe().card04); }},
    {"TransTempletXT04", [] { converts_to_native(TransTempletXT04, probe().older); }},
    {"TransTempletStandard140511TStandard",
     [] {
         rewrites([](uint8_t* id) { return TransTempletStandard140511TStandard(id, 512, 512); }, probe().older);
     }},
    {"TransTempletStandard0603TStandard",
     [] { rewrites([](uint8_t* id) { return TransTempletStandard0603TStandard(id, 1); }, probe().card04); }},
    {"AdjustTzQuality", [] { rewrites(AdjustTzQuality, probe().older); }},
    {"RecoverTzQuality", [] { rewrites(RecoverTzQuality, probe().older); }},
    {"RotateTZ", [] { rewrites(RotateTZ, probe().older); }},
    {"CensusData",
     [] {
         const Print& p = probe();
         const Outcome o = exact_and_roomy({in(p.card04, kCard), in(p.native, kRecord)},
                                           [](uint8_t* const* b) { return CensusData(b[0], b[1]); });
         EXPECT_GE(o.result, 0) << "both decode";
         EXPECT_LE(o.result, 100);
     }},
    {"DrawTZDtoThinImage",
     [] {
         constexpr std::size_t kRgb = 3 * 256 * 360;
         const Outcome o = exact_and_roomy(
             {out(kRgb), in(probe().card04, kCard)},
             [](uint8_t* const* b) { return DrawTZDtoThinImage(b[0], b[1], 1); });
         EXPECT_EQ(o.result, 0);
         EXPECT_NE(o.bytes[0], Bytes(kRgb, kSentinel)) << "nothing drawn";
     }},
};

class Engine : public ExactSize<CodecCase> {};

TEST_P(Engine, StaysInsideItsBuffers) { GetParam().run(); }
INSTANTIATE_TEST_SUITE_P(ExactSize, Engine, ::testing::ValuesIn(kEngine), case_name<CodecCase>);

}  // namespace
