// Null pointer arguments of the engine functions of fpalgo_engine.h: every
// pointer argument is passed null once, with the other arguments valid, and
// the call must give the function's failure value and leave every buffer it
// was given as it was.  Arguments a function ignores, and pointers whose null
// has a meaning of its own, are listed in the last tests with what they do.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "fpalgo_engine.h"
#include "match/kv_types.h"
#include "match/kv_verify.h"
#include "match/kv_votemap.h"
#include "match_kv_fixture.h"
#include "testkit.h"
#include "testkit_extract.h"
#include "testkit_idcard.h"
#include "testkit_iso.h"
#include "testkit_skeleton.h"
#include "testkit_t04.h"

namespace {

// Output buffers and padding are filled with this byte, so any byte a call writes differently
// shows up in Watch::changed.
constexpr uint8_t kSentinel = 0xA5;
constexpr int kW = 256, kH = 360;  // image size of the pipeline cases

// The buffers the cases pass, with the bytes each held when a sweep began.
class Watch {
public:
    // An output buffer of n sentinel bytes.
    uint8_t* out(std::size_t n) { return own(std::vector<uint8_t>(n, kSentinel)); }
    // A copy of v (padded with sentinel bytes to room).
    uint8_t* in(const std::vector<uint8_t>& v, std::size_t room = 0) {
        // The input is copied, and any padding up to room uses sentinel bytes, so a call writing
        // past the real input is caught too.
        std::vector<uint8_t> b(v);
        if (b.size() < room) b.resize(room, kSentinel);
        return own(std::move(b));
    }
    // A value-initialised object of type T.
    template <class T>
    T* obj() {
        // The object is owned through a shared_ptr<void> with a typed deleter. Objects of any type
        // can share one vector and still get their own destructor. The whole object is watched.
        T* p = new T();
        objs_.emplace_back(p, [](void* q) { delete static_cast<T*>(q); });
        watch(p, sizeof(T));
        return p;
    }
    // Registers n bytes at p with an empty snapshot. sweep snaps every registered buffer before
    // its first call, so buffers added between sweeps are covered.
    void watch(const void* p, std::size_t n) { items_.push_back({static_cast<const uint8_t*>(p), n, {}}); }
    void snap() {
        // Copies each buffer's current bytes, which is the baseline changed() compares against.
        for (Item& i : items_) i.before.assign(i.p, i.p + i.n);
    }
    // Index of the first buffer whose bytes differ from the snapshot, or -1.
    int changed() const {
        // The index counts registrations in order (out, in, obj and watch calls), so a failure's
        // number identifies a buffer by when the test created it.
        for (std::size_t k = 0; k < items_.size(); ++k)
            if (std::memcmp(items_[k].p, items_[k].before.data(), items_[k].n) != 0) return static_cast<int>(k);
        return -1;
    }

private:
    uint8_t* own(std::vector<uint8_t> b) {
        // Each buffer is its own heap vector held by pointer, so the data pointer returned stays
        // put while bufs_ grows.
        bufs_.push_back(std::make_unique<std::vector<uint8_t>>(std::move(b)));
        watch(bufs_.back()->data(), bufs_.back()->size());
        return bufs_.back()->data();
    }
    struct Item {
        const uint8_t* p;
        std::size_t n;
        std::vector<uint8_t> before;
    };
    // Every watched region, together with its last snapshot.
    std::vector<Item> items_;
    std::vector<std::unique_ptr<std::vector<uint8_t>>> bufs_;
    std::vector<std::shared_ptr<void>> objs_;
};

// An argument the sweep passes as it is, never null (ignored arguments and
// pointers whose null means something).
template <class T>
struct Kept {
    // Kept is not a pointer type, so sweep's is_ptr marks its position false and never nulls it;
    // pass unwraps it.
    T v;
};
template <class T>
Kept<T> kept(T v) {
    // T is deduced from the value. kept(none) keeps a void*, and kept<const uint8_t*>(nullptr)
    // names a type that a bare nullptr could not carry.
    return {v};
}

template <class T>
T pass(T a, bool null_it) {
    // Only a pointer at the chosen position becomes null. Every other argument, and any
    // non-pointer, passes unchanged.
    if constexpr (std::is_pointer_v<T>) return null_it ? nullptr : a;
    (void)null_it;
    return a;
}
template <class T>
T pass(Kept<T> a, bool) {
    return a.v;
}

template <class R, class... P, class E, class... A, std::size_t... I>
void call_with_null(R (*fn)(P...), E expected, std::size_t nulled, std::index_sequence<I...>, A... args) {
    if constexpr (std::is_void_v<R>) {
        (void)expected;
        // Void functions are only run; sweep still checks that they wrote nothing.
        fn(pass(args, I == nulled)...);
    } else {
        // expected is cast to the return type, so an int literal can stand for a narrower integer
        // result and nullptr for a pointer result, as with DecodeISO_T_PV.
        EXPECT_EQ(fn(pass(args, I == nulled)...), static_cast<R>(expected));
    }
}

// Calls fn once per pointer argument with that argument null: the result must
// be expected (not checked for void functions) and no buffer may change.
template <class R, class... P, class E, class... A>
void sweep(Watch& w, const char* name, R (*fn)(P...), E expected, A... args) {
    // args keep their own types until the call converts them to P, so an int literal may stand for
    // an unsigned or narrower parameter.
    static_assert(sizeof...(P) == sizeof...(A), "one value per parameter");
    // The trailing false keeps the array non-empty for a function without parameters. It is never
    // indexed, because the loop stops at sizeof...(A).
    constexpr bool is_ptr[] = {std::is_pointer_v<A>..., false};
    w.snap();
    int swept = 0;
    // Positions are walked in argument order, so "argument i + 1" in the trace names the parameter
    // counted from 1.
    for (std::size_t i = 0; i < sizeof...(A); ++i) {
        if (!is_ptr[i]) continue;
        ++swept;
        SCOPED_TRACE(std::string(name) + ": argument " + std::to_string(i + 1) + " null");
        // args is passed by value into each call, so a pointer nulled for one call is intact for
        // the next.
        call_with_null(fn, expected, i, std::index_sequence_for<A...>{}, args...);
        EXPECT_EQ(w.changed(), -1) << "buffer written";
        // The buffers are re-snapped after each call, so a write is reported once, at the argument
        // that caused it, and later calls compare against the bytes as left.
        w.snap();
    }
    // A sweep whose arguments are all non-pointers or Kept would test nothing, so it fails.
    EXPECT_GT(swept, 0) << name;
}

// --- Fixtures ---------------------------------------------------------------

std::vector<uint8_t> iso2005(int n = 20, bool marker = false) {
    testkit::Iso2005Spec s;
    s.minutiae = testkit::synthetic_minutiae(n, 7u);
    s.marker = marker;
    // The marker records are the ones the quick matchers and the search tests take.
    std::vector<uint8_t> r = testkit::iso2005_record(s);
    // Padded with zeros to 1024 bytes, the FP_TEMPLATE_SIZE checked in c_link.c.
    r.resize(1024, 0);
    return r;
}

std::vector<uint8_t> iso2011() {
    testkit::Iso2011Spec s;
    s.minutiae = testkit::synthetic_minutiae(20, 8u);
    std::vector<uint8_t> r = testkit::iso2011_record(s);
    r.resize(1024, 0);
    return r;
}

std::vector<uint8_t> t04(bool adjust = true) {
    testkit::T04Spec s;
    // A native template with 20 minutiae from seed 9 and one singular point; adjust is passed
    // through as the testkit's adjustPacking.
    s.minutiae = testkit::t04_random_minutiae(20, 9u);
    s.adjustPacking = adjust;
    s.singulars = {{60, 70, 0x21}};
    return testkit::t04_template(s);
}

std::vector<uint8_t> idcard() {
    testkit::IdCardSpec s;
    s.minutiae = testkit::idcard_random_minutiae(20, 10u);
    std::vector<uint8_t> r = testkit::idcard_template(s);
    // Padded to 512 bytes, the FP_IDCARD_SIZE checked in c_link.c.
    r.resize(512, 0);
    return r;
}

TzdList9F00 final_list() {
    TzdList9F00 l;
    // Zeroed first, so any unused points past count and any padding are 0.
    std::memset(&l, 0, sizeof l);
    // Twelve points on a diagonal. Point i is at (40 + 15i, 60 + 17i), with type 1 or 2
    // alternately and direction 20i, so point 11 is (205, 247) with direction 220.
    l.count = 12;
    for (int i = 0; i < l.count; ++i)
        l.points[i] = TzdPoint9F00{static_cast<int16_t>(40 + 15 * i), static_cast<int16_t>(60 + 17 * i),
                                   static_cast<uint8_t>(1 + i % 2), static_cast<uint8_t>(20 * i)};
    return l;
}

std::vector<uint8_t> minex_record() {
    const TzdList9F00 l = final_list();
    std::vector<uint8_t> r(1024, 0);
    // Built by the library's own converter, so the string is laid out the way the Minex readers
    // take it.
    Trans9F00TStand180625_Minex(&l, r.data());
    return r;
}

std::vector<uint8_t> classic_string() {
    const TzdList9F00 l = final_list();
    std::vector<uint8_t> r(1024, 0);
    // The same 12 points run through the other converter, for the readers of that string.
    Trans9F00TStand(&l, r.data());
    return r;
}

std::vector<uint8_t> grey() { return testkit::ridge_image(kW, kH, 30.0, 9.0); }

// A skeleton with one straight ridge from (40, 100) to (200, 100) and a
// branch, for the tracing functions.
std::vector<uint8_t> skeleton() {
    testkit::Canvas c(kW, kH);
    // A horizontal ridge, and a branch leaving it at (120, 100) towards (160, 140).
    c.line(40, 100, 200, 100);
    c.line(120, 100, 160, 140);
    return c.px;
}

// (kW/3 - 1) x (kH/3 - 1) = 84 x 119 = 9996 bytes. The tests give this size to single maps (gnd),
// and twice this size to direction maps.
std::size_t map_bytes() { return static_cast<std::size_t>(kW / 3 - 1) * (kH / 3 - 1); }

TzdStruct_ID decoded(const std::vector<uint8_t>& t) {
    TzdStruct_ID d;
    std::memset(&d, 0, sizeof d);
    // The decoder takes a non-const BufferRef over 1024 bytes, hence the const_cast. d is zeroed
    // first, so any fields the decoder does not set are 0.
    BufferRef r{const_cast<uint8_t*>(t.data()), 1024};
    DecodeTemp_ID_AdjustSize(&r, &d);
    return d;
}

// --- Checksums, copies, minutia strings, ISO helpers ------------------------

TEST(EngineNullPointers, ChecksumsAndCopies) {
    Watch w;
    uint8_t* crc = w.out(1);
    // 64 random bytes from seed 1 serve as the input of every checksum and copy helper.
    uint8_t* data = w.in(testkit::random_bytes(64, 1u));
    uint8_t* dst = w.out(64);
    // Each checksum and copy helper must return 0 with any one pointer null, and must write
    // neither crc, data nor dst.
    sweep(w, "CRC8_InitChecksum", CRC8_InitChecksum, 0, crc);
    sweep(w, "CRC8_Update", CRC8_Update, 0, crc, uint8_t{7});
    sweep(w, "CRC8_UpdateChecksum", CRC8_UpdateChecksum, 0, crc, data, 64u);
    sweep(w, "CRC8_FinishChecksum", CRC8_FinishChecksum, 0, crc);
    sweep(w, "CRC8_BlockChecksum", CRC8_BlockChecksum, 0, data, 64);
    sweep(w, "memcpyI2I_ID", memcpyI2I_ID, 0, dst, data, 64);
    sweep(w, "memcpyI2O_ID", memcpyI2O_ID, 0, dst, data, 64);
    sweep(w, "memcpyO2I_ID", memcpyO2I_ID, 0, dst, data, 64);
    sweep(w, "memcpyO2O_ID", memcpyO2O_ID, 0, dst, data, 64);
    sweep(w, "memcpybackI2I_ID", memcpybackI2I_ID, 0, dst, data, 64);
    sweep(w, "memsetI_ID", memsetI_ID, 0, dst, 3, 64);
    sweep(w, "memsetO_ID", memsetO_ID, 0, dst, 3, 64);
}

TEST(EngineNullPointers, MinutiaStringsAndIsoRecords) {
    Watch w;
    TzdList9F00* list = w.obj<TzdList9F00>();
    *list = final_list();
    uint8_t* out = w.out(1024);
    uint8_t* minex = w.in(minex_record());
    uint8_t* classic = w.in(classic_string());
    TzdStruct* tz = w.obj<TzdStruct>();
    TzdStruct* tz2 = w.obj<TzdStruct>();
    // Filled from the Minex string before the sweeps, so MergePVandQBTZ is given a decoded
    // structure alongside the empty tz.
    TransQBTtzdStruct180627_Minex(tz2, minex);
    sweep(w, "Trans9F00TStand180625_Minex", Trans9F00TStand180625_Minex, -1, list, out);
    sweep(w, "Trans9F00TStand140511", Trans9F00TStand140511, -1, list, out);
    sweep(w, "Trans9F00TStand", Trans9F00TStand, -1, list, out);
    sweep(w, "TransQBTtzdStruct180627_Minex", TransQBTtzdStruct180627_Minex, -1, tz, minex);
    sweep(w, "TransQBTtzdStruct140511", TransQBTtzdStruct140511, -1, tz, minex);
    // TransQBTtzdStruct fails with 1, unlike the -1 of its neighbours.
    sweep(w, "TransQBTtzdStruct", TransQBTtzdStruct, 1, tz, classic);
    sweep(w, "MergePVandQBTZ", MergePVandQBTZ, -1, tz2, tz);

    uint8_t* iso = w.in(iso2005(40));
    uint8_t* i2011 = w.in(iso2011());
    // Three 32-bit keys 9, 3, 5 and indices 0, 1, 2, written as little-endian bytes.
    uint32_t* keys = reinterpret_cast<uint32_t*>(w.in({9, 0, 0, 0, 3, 0, 0, 0, 5, 0, 0, 0}));
    int32_t* idx = reinterpret_cast<int32_t*>(w.in({0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}));
    // The header writers take the sizes 400 and 500 by value, so only the output pointer is swept.
    sweep(w, "SetRecordHeader_IDISO", SetRecordHeader_IDISO, 0, out, 400, 500);
    sweep(w, "MergeTZTISO_170227", MergeTZTISO_170227, 0, minex, out, 60, 400, 500);
    sweep(w, "TransISO_V2005TV2011", TransISO_V2005TV2011, -1, iso, out, 1);
    sweep(w, "TransISO_V2011TV2005", TransISO_V2011TV2005, -1, i2011, out);
    // The count 40 matches the 40 minutiae that iso2005(40) was built with.
    sweep(w, "ScreenTzd", ScreenTzd, 0, iso + 28, 40, out, 6);
    sweep(w, "sortDataT", sortDataT, -1, keys, idx, 3);
}

// --- Native template, ID card, ANSI and on-card -----------------------------

TEST(EngineNullPointers, NativeAndIdCardConverters) {
    Watch w;
    uint8_t* iso = w.in(iso2005());
    uint8_t* plain = w.in(t04(false));
    uint8_t* id = w.in(idcard());
    uint8_t* out = w.out(1024);
    uint8_t* minex = w.in(minex_record());
    uint8_t* classic = w.in(classic_string());
    // Seven bytes for the singular points. TransTZTStandardTZ keeps this buffer, so it is never
    // nulled.
    uint8_t* singular = w.in({1, 60, 70, 0x21, 0, 0, 0});
    BufferRef* ref = w.obj<BufferRef>();
    *ref = BufferRef{plain, 1024};
    TzdStruct* tz = w.obj<TzdStruct>();
    TzdStruct* full = w.obj<TzdStruct>();
    // Decoded from the ID card before any sweep, so FilterTZPoint gets real minutiae and the count
    // that goes with them.
    DecodeStandardTemplet(id, full, 0);
    int* count = w.obj<int>();
    *count = full->count;

    sweep(w, "DecodeTemp_H4", DecodeTemp_H4, 0, ref, tz);
    sweep(w, "DecodeTemp_H5", DecodeTemp_H5, 0, ref, tz);
    sweep(w, "TransTempletISOT04", TransTempletISOT04, -1, iso, out);
    sweep(w, "Record_ISOmbToKVmb", Record_ISOmbToKVmb, -1, iso, out);
    sweep(w, "ISOmbToKVmb", ISOmbToKVmb, -1, iso + 24, out, 197, 197);
    sweep(w, "TransTempletISOT04_AdjustSize", TransTempletISOT04_AdjustSize, -1, iso, out, 4, 4);
    sweep(w, "Record_ISOmbToKVmb_AdjustSize", Record_ISOmbToKVmb_AdjustSize, -1, iso, out, 4, 4);
    sweep(w, "ISOmbToKVmb_AdjustSize", ISOmbToKVmb_AdjustSize, -1, iso + 24, out, 197, 197, 4, 4);
    sweep(w, "TransTemplet04T04", TransTemplet04T04, 1, plain);
    sweep(w, "TransTempletStandardT04_QB", TransTempletStandardT04_QB, -1, id, out);
    sweep(w, "TransTempletStandardT04_PV", TransTempletStandardT04_PV, -1, id, out);
    sweep(w, "TransTempletStandardT04_PV_20140523", TransTempletStandardT04_PV_20140523, -1, id, out);
    sweep(w, "TransTempletStandardT04_PV_20130603", TransTempletStandardT04_PV_20130603, -1, id, out);
    sweep(w, "TransTempletStandardT04_QB_org", TransTempletStandardT04_QB_org, -1, id, out);
    sweep(w, "TransTempletXT04", TransTempletXT04, 1, id, out);

    sweep(w, "TransTemplet04TStandard", TransTemplet04TStandard, 1, plain, out, 18, 99);
    // The first template is kept null. IgnoredArgumentsMayBeNull shows that TransTemplet04TX2
    // writes the same output without it, so only the output pointer is swept.
    sweep(w, "TransTemplet04TX2", TransTemplet04TX2, 0, kept<const uint8_t*>(nullptr), out, 18, 99, 1);
    sweep(w, "TransTemplet04TX", TransTemplet04TX, 1, plain, out, 18, 99, 1);
    sweep(w, "MergeTZTStandardTZ140511", MergeTZTStandardTZ140511, 0, kept<const uint8_t*>(nullptr), minex, 18,
          99, out);
    sweep(w, "TransTzISOtoID", TransTzISOtoID, 0, iso, out);
    // The singular points are kept, because a null there means none, as MeaningfulNulls checks
    // against seven zero bytes.
    sweep(w, "TransTZTStandardTZ", TransTZTStandardTZ, 0, kept<const uint8_t*>(singular), classic, 18, 99, out);
    sweep(w, "MergeTZTStandardTZ", MergeTZTStandardTZ, 1, plain, classic, 18, 99, out);
    sweep(w, "CodeToStandard_PV", CodeToStandard_PV, 0, full, out);
    sweep(w, "CodeToStandard_PV140511", CodeToStandard_PV140511, 0, full, out);
    sweep(w, "TransTzIDtoISO", TransTzIDtoISO, 0, id, out, 400, 500);
    sweep(w, "DecodeStandardTemplet", DecodeStandardTemplet, -1, id, tz, 0u);
    sweep(w, "DecodeTzData_PV", DecodeTzData_PV, -1, id, tz);
    sweep(w, "DecodeTzData_PV140511", DecodeTzData_PV140511, -1, id, tz);
    sweep(w, "TransTempletStandard140511TStandard", TransTempletStandard140511TStandard, -1, id, 256, 360);
    sweep(w, "TransTempletStandard0603TStandard", TransTempletStandard0603TStandard, -1, id, 1);
    sweep(w, "AdjustTzQuality", AdjustTzQuality, 0, id);
    sweep(w, "RecoverTzQuality", RecoverTzQuality, 0, id);
    sweep(w, "FilterTZPoint", FilterTZPoint, 0, full->minutiae, count);
}

// The sweep only nulls top-level pointers. Here the BufferRef itself is valid but holds no data,
// and both native readers must still fail with 0 and write nothing.
TEST(EngineNullPointers, NativeReaderRefusesBufferWithoutData) {
    Watch w;
    BufferRef* ref = w.obj<BufferRef>();
    *ref = BufferRef{nullptr, 1024};
    TzdStruct* tz = w.obj<TzdStruct>();
    w.snap();
    EXPECT_EQ(DecodeTemp_H4(ref, tz), 0);
    EXPECT_EQ(DecodeTemp_H5(ref, tz), 0);
    EXPECT_EQ(w.changed(), -1);
}

TEST(EngineNullPointers, AnsiAndOnCard) {
    Watch w;
    const std::vector<uint8_t> isoV = iso2005();
    std::vector<uint8_t> a2004(1024, 0), a2009(1024, 0), card(1024, 0);
    // The conversions are made outside the Watch and asserted first, so the swept calls get inputs
    // the library itself produced. IsoToAnsi and 2004-to-2009 report success as a positive value,
    // IsoToCard as 0.
    ASSERT_GT(pvTransTemplet_IsoToAnsi_fft(isoV.data(), a2004.data(), 1), 0);
    ASSERT_GT(ANSI2004ToANSI2009(a2004.data(), a2009.data()), 0);
    ASSERT_EQ(pvTransTemplet_IsoToCard(isoV.data(), card.data()), 0);
    uint8_t* iso = w.in(isoV);
    uint8_t* ansi = w.in(a2004);
    uint8_t* ansi9 = w.in(a2009);
    uint8_t* oncard = w.in(card);
    uint8_t* out = w.out(1024);
    sweep(w, "pvTransTemplet_IsoToAnsi_fft", pvTransTemplet_IsoToAnsi_fft, 0, iso, out, 1);
    sweep(w, "pvTransTemplet_AnsiToIso_fft", pvTransTemplet_AnsiToIso_fft, 0, ansi, out);
    sweep(w, "ANSI2004ToANSI2009", ANSI2004ToANSI2009, 0, ansi, out);
    sweep(w, "ANSI2009ToANSI2004", ANSI2009ToANSI2004, 0, ansi9, out);
    sweep(w, "pvTransTemplet_IsoToCard", pvTransTemplet_IsoToCard, -1, iso, out);
    sweep(w, "pvTransTemplet_CardToIso", pvTransTemplet_CardToIso, 0, oncard, out);
    sweep(w, "SetRecordHeader_ID_Minex", SetRecordHeader_ID_Minex, 0, out, 400, 500);
    sweep(w, "SetRecordHeader_ANSI2004", SetRecordHeader_ANSI2004, 0, out, 400, 500);
    sweep(w, "SetRecordHeader_ANSI2009", SetRecordHeader_ANSI2009, 0, out);
    sweep(w, "TransFailTemplet_T_ANSI", TransFailTemplet_T_ANSI, 0, out, 400, 500);
}

// --- Extraction pipeline ----------------------------------------------------

TEST(EngineNullPointers, PipelineFront) {
    Watch w;
    uint8_t* image = w.in(grey());
    uint8_t* out = w.out(1024);
    int* quality = w.obj<int>();
    uint8_t* dst = w.out(kW * kH);
    // Twice map_bytes() for the direction map; gnd below takes map_bytes() once.
    uint8_t* map = w.out(2 * map_bytes());
    // A testkit foreground map of the image's size, used as the direction input.
    uint8_t* dir = w.in(testkit::foreground_map(kW, kH, 40));
    uint8_t* gnd = w.out(map_bytes());
    // Ten rows of five int16_t values, carved from a watched sentinel buffer.
    int16_t(*five)[5] = reinterpret_cast<int16_t(*)[5]>(w.out(10 * 5 * sizeof(int16_t)));
    // pv_EnrollTemplate must fail with -1 and write neither out nor quality.
    sweep(w, "pv_EnrollTemplate", pv_EnrollTemplate, -1, image, kW, kH, out, quality);
    sweep(w, "ChangeTable_New", ChangeTable_New, 0, image, dst, 64u);
    sweep(w, "SmoothImg_New", SmoothImg_New, 0, image, kW, kH);
    sweep(w, "NDF_SYGrayStrenchNew_T", NDF_SYGrayStrenchNew_T, 0, image, kW, kH);
    sweep(w, "NDF_MoveData_T", NDF_MoveData_T, 0, image, dst, 64);
    sweep(w, "SmoothStrenchImg_New", SmoothStrenchImg_New, 0, dst, image, kW, kH);
    sweep(w, "SmoothStrenchImg_New_pv", SmoothStrenchImg_New_pv, 0, dst, image, kW, kH);
    // Starts at row 2, column 2 of the image.
    sweep(w, "CalFiveDirValue", CalFiveDirValue, 0, image + 2 * kW + 2, kW, five, 10);
    // A null image or map gives the quality of an image without foreground.
    sweep(w, "CalImageDir_New", CalImageDir_New, 10, kept<uint8_t*>(nullptr), image, map,
          kept<void*>(nullptr), kW, kH);
    sweep(w, "CalImageDir_New_org", CalImageDir_New_org, 10, kept<uint8_t*>(nullptr), image, map,
          kept<void*>(nullptr), kW, kH);
    // The first argument is kept null. IgnoredArgumentsMayBeNull shows that the quality and the
    // image are the same whether it is null or a real pointer.
    sweep(w, "GetTzQuality_QB_new1", GetTzQuality_QB_new1, -1, kept<void*>(nullptr), image, kW, kH);
    // The trailing work pointers are kept null, as the extraction driver passes them (see
    // IgnoredArgumentsMayBeNull).
    sweep(w, "FilterEnhanceImg_New", FilterEnhanceImg_New, 0, image, kW, kH, dir, kept<void*>(nullptr));
    sweep(w, "CalImageGnd_New", CalImageGnd_New, 0, image, kW, kH, dir, gnd, kept<void*>(nullptr));
}

TEST(EngineNullPointers, PipelineBack) {
    Watch w;
    uint8_t* image = w.in(grey());
    uint8_t* skel = w.in(skeleton());
    uint8_t* dir = w.in(testkit::foreground_map(kW, kH, 40));
    // A constant gnd map of 64s, map_bytes() long.
    uint8_t* gnd = w.in(std::vector<uint8_t>(map_bytes(), 64));
    TzdList* list = w.obj<TzdList>();
    // The two endpoints of the straight ridge that skeleton() draws from (40, 100) to (200, 100).
    list->count = 2;
    list->points[0] = TzdPoint{40, 100, 1, 0, 0, 0};
    list->points[1] = TzdPoint{200, 100, 1, 120, 128, 0};
    TzdList9F00* fin = w.obj<TzdList9F00>();
    uint8_t* code = w.out(1);
    // (100, 100) lies on that ridge, between the endpoints.
    int* x = w.obj<int>();
    int* y = w.obj<int>();
    *x = 100;
    *y = 100;
    // 256 ints each for the row and column lists, with n watched as a separate count object.
    int* rows = reinterpret_cast<int*>(w.out(256 * sizeof(int)));
    int* cols = reinterpret_cast<int*>(w.out(256 * sizeof(int)));
    int* n = w.obj<int>();
    // Three-entry direction and length buffers, in 8-bit and 16-bit forms for the two families of
    // fork functions.
    uint8_t* dirs = w.out(3);
    uint8_t* lengths = w.out(3);
    uint16_t* dirs16 = reinterpret_cast<uint16_t*>(w.out(3 * sizeof(uint16_t)));
    uint16_t* lengths16 = reinterpret_cast<uint16_t*>(w.out(3 * sizeof(uint16_t)));
    uint8_t* type = w.out(1);
    // Two little-endian 32-bit keys, 9 and 3, with indices 0 and 1.
    uint32_t* keys = reinterpret_cast<uint32_t*>(w.in({9, 0, 0, 0, 3, 0, 0, 0}));
    uint32_t* idx = reinterpret_cast<uint32_t*>(w.in({0, 0, 0, 0, 1, 0, 0, 0}));
    void* none = nullptr;

    sweep(w, "sub_100058D0_Minex", sub_100058D0_Minex, 0, image, kW, kH, dir, gnd, kept(none));
    sweep(w, "BinImg_New", BinImg_New, 0, image, kW, kH, gnd);
    sweep(w, "FilterBinImg_New", FilterBinImg_New, 0, image, kW, kH);
    // A null image gives the height, as an image too small to thin does.
    sweep(w, "ThinImg_New", ThinImg_New, kH, image, kW, kH, kept(none));
    // The second image argument is kept null, as are the kept(none) work pointers throughout.
    sweep(w, "ExtraTzd_New", ExtraTzd_New, 0, skel, kept<const uint8_t*>(nullptr), kW, kH, dir, list,
          kept(none));
    sweep(w, "JudgeTzdType_New", JudgeTzdType_New, -1, 100, 100, code, skel, kW, kept(none));
    sweep(w, "GetNewRowCol_New", GetNewRowCol_New, 0, x, y, skel, kW, rows, cols, n, uint8_t{2}, kept(none));
    sweep(w, "ProcessLinePoint_New", ProcessLinePoint_New, -1, skel, kW, kH, 100, 40, rows, cols, n);
    sweep(w, "CalLineDir_New", CalLineDir_New, -1, skel, kW, kH, 100, 40, kept(none));
    sweep(w, "ProcessForkDir_New", ProcessForkDir_New, 0, dirs, skel, kW, kH, 100, 120, 3, 10, lengths, rows, cols,
          n);
    sweep(w, "CheckForkNeighbour_New", CheckForkNeighbour_New, 0, skel, kW, kH, 100, 120, rows, cols, n);
    sweep(w, "CalForkDir_New", CalForkDir_New, -1, skel, kW, kH, 100, 120, type, kept(none));
    sweep(w, "FindConnectPoint_New", FindConnectPoint_New, 0, 10, 10, 20, 30, rows, cols, n);
    sweep(w, "ProcessConnectPoint_New", ProcessConnectPoint_New, 0, skel, kW, 40, 90, 200, 110);
    sweep(w, "GetForkNeighbourPoint_New", GetForkNeighbourPoint_New, 0, skel, kW, kH, 100, 120, lengths, rows,
          cols, n);
    sweep(w, "LastCheckFork_New", LastCheckFork_New, -1, image, skel, kW, kH, y, x, kept(none));
    sweep(w, "FilterTzd_New", FilterTzd_New, 0, skel, kW, list, kept(none));
    sweep(w, "CorrectTzd_New", CorrectTzd_New, 0, skel, kW, kH, dir, list, fin, kept(none));
    // The direction correctors fail with 255, and the two-sided fork form with 0xFFFF.
    sweep(w, "CorrectLineDir_New", CorrectLineDir_New, 255, skel, kW, kH, 100, 40, kept(none));
    sweep(w, "CorrectLineDirTwo_New", CorrectLineDirTwo_New, 255, skel, kW, kH, 100, 40, kept(none));
    sweep(w, "CalLineDirXYDiff_New", CalLineDirXYDiff_New, 255, skel, kW, kH, 100, 40, rows, cols, n);
    sweep(w, "CorrectForkDir_New", CorrectForkDir_New, 255, skel, kW, kH, 100, 120, kept(none));
    sweep(w, "CorrectForkDirTwo_New", CorrectForkDirTwo_New, 0xFFFF, skel, kW, kH, 100, 120, kept(none));
    sweep(w, "ProcessForkDirTwo_New", ProcessForkDirTwo_New, 0, dirs16, skel, kW, kH, 100, 120, lengths16, rows,
          cols, n);
    // A null array sorts nothing; the function has no failure value.
    sweep(w, "SortTzd_New", SortTzd_New, 1, 2, keys, idx);
}

// --- Resampling, rotation, descriptors and transforms -----------------------

TEST(EngineNullPointers, Spectral) {
    Watch w;
    // Padded with sentinels to four image sizes. The padding is watched too, so a call writing
    // beyond the grey image under a null argument is caught.
    uint8_t* image = w.in(grey(), 4 * kW * kH);
    // Scratch of one full image size, for RotateImg_T.
    uint8_t* scratch = w.out(kW * kH);
    int* a = w.obj<int>();
    int* b = w.obj<int>();
    uint8_t* record = w.in(minex_record());
    uint8_t* block = w.in(testkit::random_bytes(1024, 3u));
    uint8_t* map = w.out(1024);
    // 2 x 1024 int64 values of work for the block transforms.
    int64_t* work = reinterpret_cast<int64_t*>(w.out(2 * 1024 * sizeof(int64_t)));
    int64_t* re = reinterpret_cast<int64_t*>(w.in(std::vector<uint8_t>(32 * sizeof(int64_t), 1)));
    int64_t* im = reinterpret_cast<int64_t*>(w.in(std::vector<uint8_t>(32 * sizeof(int64_t), 2)));
    int32_t* reIn = reinterpret_cast<int32_t*>(w.in(std::vector<uint8_t>(32 * sizeof(int32_t), 1)));
    int32_t* imIn = reinterpret_cast<int32_t*>(w.in(std::vector<uint8_t>(32 * sizeof(int32_t), 0)));
    int32_t* reOut = reinterpret_cast<int32_t*>(w.out(32 * sizeof(int32_t)));
    int32_t* imOut = reinterpret_cast<int32_t*>(w.out(32 * sizeof(int32_t)));
    uint8_t* square = w.in(testkit::random_bytes(64 * 64, 4u));
    uint8_t* square_out = w.out(64 * 64);
    // malloc2d returns row pointers. The test fills and watches 16 floats through row 0 as one
    // block, so only that block counts as the matrix.
    float** m1 = malloc2d(4, 4);
    float** m2 = malloc2d(4, 4);
    // The test stops here rather than sweep on a failed allocation.
    ASSERT_TRUE(m1 && m2);
    for (int k = 0; k < 16; ++k) m1[0][k] = static_cast<float>(k), m2[0][k] = -1.0f;
    w.watch(m1[0], 16 * sizeof(float));
    w.watch(m2[0], 16 * sizeof(float));

    // The resamplers must return 0 with a null image or size pointer and leave a and b as they
    // were.
    sweep(w, "DpiChg_500Dpito320Dpi", DpiChg_500Dpito320Dpi, 0, image, kW, kH, a, b);
    sweep(w, "ConvertX_500Dpito320Dpi", ConvertX_500Dpito320Dpi, 0, image, kW, kH, a);
    sweep(w, "ConvertY_500Dpito320Dpi", ConvertY_500Dpito320Dpi, 0, image, kW, kH, a);
    sweep(w, "RotateImg_T", RotateImg_T, 0, image, kW, kH, 10, scratch);
    // bilinear fails with 255 and Fourier_New_INT with -1; every other call here fails with 0.
    sweep(w, "bilinear", bilinear, 255, image, kW, kH, 1, 10.5, 20.25);
    sweep(w, "RotateImg", RotateImg, 0, image, kW, kH, 10);
    sweep(w, "ImageZoomIn", ImageZoomIn, 0, image, kW, kH);
    sweep(w, "ImageDpiDown", ImageDpiDown, 0, image, kW, kH);
    sweep(w, "ConvertX_T500", ConvertX_T500, 0, image, 300, 0, kW, kH);
    sweep(w, "ConvertY_T500", ConvertY_T500, 0, image, kW, 400, 0, kH);
    sweep(w, "ChansformImgTwo", ChansformImgTwo, 0, image, 300, 400, kW, kH);
    sweep(w, "Gettzdneighbor_kest_mar_new", Gettzdneighbor_kest_mar_new, 0, image, 164, 230, record);
    sweep(w, "FourierTransfer_Block_16Dots", FourierTransfer_Block_16Dots, 0, block, map, 16, work);
    sweep(w, "FourierTransfer_Block_32Dots", FourierTransfer_Block_32Dots, 0, block, map, 32, work);
    sweep(w, "FFT1D_DIF_32Dots", FFT1D_DIF_32Dots, 0, re, im);
    sweep(w, "testFFT", testFFT, 0, square, square_out, 64, 64);
    sweep(w, "FFT_New_INT", FFT_New_INT, 0, reIn, imIn, reOut, imOut, 5);
    sweep(w, "Fourier_New_INT", Fourier_New_INT, -1, square, 64, 64, 0);
    sweep(w, "center", center, 0, m1, m2, 4, 4);
    // Freed after the sweeps, because the Watch does not own these matrices.
    free2d(m1);
    free2d(m2);
}

// --- kv matcher ---------------------------------------------------------------

std::vector<testkit::IdMinutia> kv_set(uint32_t seed) { return testkit::idcard_random_minutiae(24, seed); }

TEST(EngineNullPointers, KvMatcherFrame) {
    Watch w;
    KvFixture fx(kv_set(11u), kv_set(12u));
    MatchingEx* st = &fx.st;
    // The fixture's matching state is watched whole, as a byte range, because the calls take it by
    // pointer.
    w.watch(st, sizeof *st);
    // A value-initialised MatchingEx for the default, create and delete calls, kept apart from the
    // fixture state.
    MatchingEx* blank = w.obj<MatchingEx>();
    uint8_t* a = w.in(idcard());
    uint8_t* b = w.in(idcard());
    float* score = w.obj<float>();
    *score = -1.0f;
    // A copy of the fixture's second set, watched as an object of its own for the unpacker.
    MinutiaSetEx* set = w.obj<MinutiaSetEx>();
    *set = st->second;
    // [first, end) spans the stashed reference minutiae.
    MinutiaEx* first = st->first.minutiae;
    MinutiaEx* end = first + st->stashedCount;

    // Both templates are kept, because a null template is reported as score 0 with result 1
    // (MeaningfulNulls). Only the score pointer is swept, with failure value 1.
    sweep(w, "kvP_FeatureMatch", kvP_FeatureMatch, 1, kept<const unsigned char*>(a), kept<const unsigned char*>(b),
          score);
    sweep(w, "kvDefaultHMEx", kvDefaultHMEx, 0, blank);
    sweep(w, "kvCreateMatchingEx", kvCreateMatchingEx, 0, blank);
    sweep(w, "kvDeleteMatchingEx", kvDeleteMatchingEx, -1, blank);
    sweep(w, "kvUnpackMinutiaesEx_U", kvUnpackMinutiaesEx_U, -1, set, a);
    sweep(w, "kvTT2013_U", kvTT2013_U, 0, first, end);
    sweep(w, "kvMatchPackedEx", kvMatchPackedEx, 0, st, b);
    sweep(w, "kvMatchEx", kvMatchEx, 0, st);
    // Both minutia sets are passed by address from inside the watched st.
    sweep(w, "kvExchangeMData_New", kvExchangeMData_New, 0, &st->first, &st->second);
    sweep(w, "Match1old_new", Match1old_new, 0, st, 1);
    sweep(w, "kvInitLatentEx", kvInitLatentEx, 0, st);
    sweep(w, "kvFindNext6Ex", kvFindNext6Ex, 0, st);
}

TEST(EngineNullPointers, KvMatcherArithmeticAndPairs) {
    Watch w;
    KvFixture fx(kv_set(13u), kv_set(14u));
    MatchingEx* st = &fx.st;
    w.watch(st, sizeof *st);
    KvWorkArea* work = st->work;
    // The work area is reached through a pointer in st, so watching st alone would not cover it.
    w.watch(work, sizeof *work);
    uint32_t* arr = reinterpret_cast<uint32_t*>(w.in({9, 0, 0, 0, 3, 0, 0, 0, 5, 0, 0, 0, 1, 0, 0, 0}));
    int32_t* ints = reinterpret_cast<int32_t*>(w.out(8 * sizeof(int32_t)));
    const MinutiaEx* m = st->first.minutiae;
    const int n = st->stashedCount;
    PairEx* records = st->refPairs;
    uint32_t* keys = work->keys;
    PairEx* out = reinterpret_cast<PairEx*>(w.out(64 * sizeof(PairEx)));

    sweep(w, "kvqsort_int", kvqsort_int, 0, arr, 4u);
    sweep(w, "sortData", sortData, 0, arr, 4);
    sweep(w, "kvsplit_int", kvsplit_int, 0, arr, 4, 4u);
    sweep(w, "memset_int32", memset_int32, 0, ints, 7, 8);
    sweep(w, "kvRemove2", kvRemove2, 0, keys, m, n, 4095u);
    sweep(w, "kvGCC_4", kvGCC_4, 0, out, keys, 8);
    sweep(w, "kvGCC_2", kvGCC_2, 0, records, keys, 0, 4);
    sweep(w, "kvRemove0", kvRemove0, 0, records, m);
    sweep(w, "kvG_10", kvG_10, 0, records, m);
    sweep(w, "kvRemo3", kvRemo3, 0, records, 4, 100u);
    sweep(w, "kvAlloc3", kvAlloc3, 0, records, m);
    sweep(w, "kvG_11", kvG_11, 0, records, 4095u, m);
}

TEST(EngineNullPointers, KvMatcherCandidatesAndSingulars) {
    Watch w;
    KvFixture fx(kv_set(15u), kv_set(16u));
    MatchingEx* st = &fx.st;
    w.watch(st, sizeof *st);
    w.watch(st->work, sizeof *st->work);
    // A value-initialised correspondence area for kvRemo6_New and kvG_12ExNew.
    KvCorrespondenceArea* area = w.obj<KvCorrespondenceArea>();
    int32_t* rotations = reinterpret_cast<int32_t*>(w.out(9 * sizeof(int32_t)));
    // Four zeroed singular points; sing and sing + 2 are passed as two lists of two.
    SingularEx* sing = reinterpret_cast<SingularEx*>(w.in(std::vector<uint8_t>(4 * sizeof(SingularEx), 0)));
    SingularEx* sout = reinterpret_cast<SingularEx*>(w.out(4 * sizeof(SingularEx)));
    KvSingularSlots* slots = w.obj<KvSingularSlots>();
    int32_t* sums = reinterpret_cast<int32_t*>(w.in(std::vector<uint8_t>(256 * sizeof(int32_t), 0)));
    int32_t* value = w.obj<int32_t>();
    int* best = w.obj<int>();
    int* rot = w.obj<int>();

    sweep(w, "kvRemo6_New", kvRemo6_New, 0, st, st->second.count, st->second.minutiae, area, 1);
    sweep(w, "kvG_12ExNew", kvG_12ExNew, 0, area, rotations, st);
    sweep(w, "kvComp1Ex", kvComp1Ex, 0, sout, sing, 2, 30);
    sweep(w, "kvCompareSingualarsEx", kvCompareSingualarsEx, 0, slots, sing, 2, sing + 2, 2);
    sweep(w, "kvSingualarsPoints", kvSingualarsPoints, 5, slots, 5);
    sweep(w, "kvAlloc2New", kvAlloc2New, -1, sums, st, value);
    // Both result pointers are kept. Null is accepted there, and IgnoredArgumentsMayBeNull shows
    // the function leaves their values alone. The failure value here is 0x7FFFFFFF.
    sweep(w, "kvSingualarLine", kvSingualarLine, 0x7FFFFFFF, sing, sing + 1, sing + 2, sing + 3, kept(best),
          kept(rot));
}

TEST(EngineNullPointers, KvMatcherAlignmentAndVerification) {
    Watch w;
    KvFixture fx(kv_set(17u), kv_set(18u));
    MatchingEx* st = &fx.st;
    w.watch(st, sizeof *st);
    KvWorkArea* work = st->work;
    w.watch(work, sizeof *work);
    MinutiaEx* ref = st->first.minutiae;
    MinutiaEx* other = st->second.minutiae;
    const int nr = st->stashedCount, no = st->second.count;
    // Room for kKvMaxMinutiae moved minutiae.
    MinutiaEx* moved = reinterpret_cast<MinutiaEx*>(w.out(kKvMaxMinutiae * sizeof(MinutiaEx)));
    MinutiaEx* compact = reinterpret_cast<MinutiaEx*>(w.out(112 * sizeof(MinutiaEx)));
    MinutiaEx* compact2 = reinterpret_cast<MinutiaEx*>(w.out(112 * sizeof(MinutiaEx)));
    // The centre (180, 180), as two little-endian int32 values.
    int32_t* centre = reinterpret_cast<int32_t*>(w.in({180, 0, 0, 0, 180, 0, 0, 0}));
    int32_t* cand = reinterpret_cast<int32_t*>(w.in(std::vector<uint8_t>(8 * sizeof(int32_t), 0)));
    KvSingularSlots* slots = w.obj<KvSingularSlots>();
    PairMatchEx* matches = work->corr.list;
    // A zeroed histogram of 1024 int32 values. kvWeightHistogram is given pointers at 500, 400 and
    // 600 into it.
    int32_t* hist = reinterpret_cast<int32_t*>(w.in(std::vector<uint8_t>(1024 * sizeof(int32_t), 0)));
    int32_t* peaks = reinterpret_cast<int32_t*>(w.out(8 * sizeof(int32_t)));
    int32_t* partial = w.obj<int32_t>();
    int32_t* pairCount = w.obj<int32_t>();
    SingularEx* sing = reinterpret_cast<SingularEx*>(w.in(std::vector<uint8_t>(2 * sizeof(SingularEx), 0)));
    KvPairedMinutia* paired = reinterpret_cast<KvPairedMinutia*>(w.in(std::vector<uint8_t>(
        4 * sizeof(KvPairedMinutia), 1)));
    int* compactCount = w.obj<int>();
    KvRegion* box = w.obj<KvRegion>();
    *box = KvRegion{20, 20, 300, 300};
    uint8_t* weights = w.in(std::vector<uint8_t>(128, 3));
    // 2 x 40 + 2 int32 values for kvM2XY's coordinates.
    int32_t* xy = reinterpret_cast<int32_t*>(w.out((2 * 40 + 2) * sizeof(int32_t)));
    // The int32 values 10, 10, 50, 60, then 0x7FFF and 0 as little-endian bytes. 0x7FFF is the
    // value kvM2XY writes for an empty range in MeaningfulNulls.
    int32_t* hull = reinterpret_cast<int32_t*>(w.in({10, 0, 0, 0, 10, 0, 0, 0, 50, 0, 0, 0, 60, 0, 0, 0,
                                                     0xFF, 0x7F, 0, 0, 0, 0, 0, 0}));
    KvNear* nears = reinterpret_cast<KvNear*>(w.out(64 * sizeof(KvNear)));
    KvNear* nearList = reinterpret_cast<KvNear*>(w.in(std::vector<uint8_t>(sizeof(KvNear), 0)));
    // Terminated at once with kKvNearEnd, so kvSearchNearsEx gets an empty near list.
    nearList->y = kKvNearEnd;
    w.snap();

    sweep(w, "kvComp0", kvComp0, 0, moved, ref, nr, centre, 20);
    // The singular slots are kept, because MeaningfulNulls shows that a null searches as empty
    // slots do.
    sweep(w, "kvFindShiftsEx", kvFindShiftsEx, 0, other, no, ref, nr, kept<const KvSingularSlots*>(slots), matches,
          4, cand, 20, 13, work);
    sweep(w, "kvComp2", kvComp2, 0, hist, peaks);
    sweep(w, "kvWeightHistogram", kvWeightHistogram, 0, hist + 500, hist + 400, hist + 600, 10);
    sweep(w, "kvAlloc1", kvAlloc1, 0, static_cast<void*>(moved), 4, 3, 5);
    sweep(w, "kvTestMEx", kvTestMEx, 7, ref, other, st->refPairs, st->otherPairs, matches, 7);
    sweep(w, "kvTestMEx_bk", kvTestMEx_bk, 7, ref, other, st->refPairs, st->otherPairs, matches, 7);
    sweep(w, "kvTestM", kvTestM, 7, ref, other, st->refPairs, st->otherPairs, matches, 7);
    sweep(w, "kvNewPoints", kvNewPoints, 0, partial, pairCount, work, nr, no, 40, matches, 4);
    sweep(w, "kvCopyRS_New", kvCopyRS_New, 0, other, no, ref, nr, sing, 1, paired, 4, st);
    sweep(w, "kvCopyRS_New_old", kvCopyRS_New_old, 0, other, no, ref, nr, sing, 1, paired, 4, st);
    // The pair list and the work area are kept null, so only the other pointers are swept.
    sweep(w, "kvFindNext4Ex_New", kvFindNext4Ex_New, 0, other, no, ref, nr, sing, 1, st,
          kept<const PairEx*>(nullptr), kept<KvWorkArea*>(nullptr), 0, 20, 0, 0, 1);
    sweep(w, "kvRM_New", kvRM_New, 0, compact, compactCount, compact2, other, no, ref, nr, st, box, 12, 1);
    sweep(w, "kvMM", kvMM, 0, compact, 4, compact2, 4, weights, 128, 12);
    sweep(w, "kvM2XY", kvM2XY, 0, xy, ref, ref + nr);
    sweep(w, "kvT5", kvT5, 0, hull, hull + 6, 30, 30);
    sweep(w, "kvRangeM4", kvRangeM4, 0, nears, box, ref, ref + nr);
    sweep(w, "kvSearchNearsEx", kvSearchNearsEx, 0, ref, ref + nr, nearList);
}

TEST(EngineNullPointers, KvMatcherVoteMaps) {
    Watch w;
    MinutiaEx* compact = reinterpret_cast<MinutiaEx*>(w.in(std::vector<uint8_t>(4 * sizeof(MinutiaEx), 0)));
    MinutiaEx* compact2 = reinterpret_cast<MinutiaEx*>(w.in(std::vector<uint8_t>(4 * sizeof(MinutiaEx), 0)));
    KvSingularVote* votes = reinterpret_cast<KvSingularVote*>(w.in(std::vector<uint8_t>(sizeof(KvSingularVote), 0)));
    KvRegion* box = w.obj<KvRegion>();
    *box = KvRegion{20, 20, 300, 300};
    KvVoteMaps* maps = w.obj<KvVoteMaps>();
    int32_t* v1 = w.obj<int32_t>();
    int32_t* v2 = w.obj<int32_t>();
    *v1 = *v2 = 77;
    int* c = w.obj<int>();
    int* r = w.obj<int>();
    int* cw = w.obj<int>();
    int* ch = w.obj<int>();
    *c = *r = 0;
    *cw = *ch = 10;
    // Three little-endian int32 values each: y is 0, 5, 9 and x is 2, 8, 3.
    int32_t* vy = reinterpret_cast<int32_t*>(w.in({0, 0, 0, 0, 5, 0, 0, 0, 9, 0, 0, 0}));
    int32_t* vx = reinterpret_cast<int32_t*>(w.in({2, 0, 0, 0, 8, 0, 0, 0, 3, 0, 0, 0}));
    int32_t* bound = reinterpret_cast<int32_t*>(w.out(16 * sizeof(int32_t)));
    // Cell (0, 0) of the agree map. The map additions and the subtraction below take a pointer
    // into a map, not the KvVoteMaps object.
    int32_t* origin = &maps->agree[KvVoteMaps::at(0, 0)];

    sweep(w, "kvDeleteGTEx2", kvDeleteGTEx2, 0, v1, v2, compact, 4, compact2, 4, votes, 1, box, maps);
    sweep(w, "kvAddTMap6", kvAddTMap6, 0, origin, 100, 100);
    sweep(w, "kvAddTMap6S", kvAddTMap6S, 0, origin, 100, 100);
    sweep(w, "kvSubTMap5H", kvSubTMap5H, 0, &maps->coarse[KvVoteMaps::coarse_at(0, 0)], 100, 100);
    sweep(w, "kvRemoveGTEx", kvRemoveGTEx, -1, maps, c, r, cw, ch);
    sweep(w, "kvBoundEx", kvBoundEx, 0, vy, vx, 3, 0, 9, 1, bound);
    sweep(w, "kvFillMap", kvFillMap, 0, maps, 2, 2, 0, 0, 10, 10, 3);
}

// --- Finger image records ----------------------------------------------------

TEST(EngineNullPointers, FingerImageRecords) {
    Watch w;
    uint8_t* stream = w.in(testkit::random_bytes(100, 5u));
    uint8_t* out = w.out(2048);
    std::vector<uint8_t> r2005(2048, 0), r2011(2048, 0);
    // The records are built once outside the Watch from 100 random bytes, so the two decoders are
    // given records their own encoders made.
    ConvertImgToISOImg_T(stream, 100, 2, 197, 400, 500, r2005.data());
    ConvertImgToISO2011Img_T(stream, 100, 2, 197, 400, 500, r2011.data());
    uint8_t* rec = w.in(r2005);
    uint8_t* rec11 = w.in(r2011);
    int* len = w.obj<int>();
    char* comp = reinterpret_cast<char*>(w.out(1));
    int* res = w.obj<int>();
    int* width = w.obj<int>();
    int* height = w.obj<int>();
    sweep(w, "SetRecordImgHeader_T", SetRecordImgHeader_T, 0, out, 2, 197, 100);
    sweep(w, "SetImgHeader_T", SetImgHeader_T, 0, out, 400, 500, 100);
    sweep(w, "ConvertImgToISOImg_T", ConvertImgToISOImg_T, 0, stream, 100, 2, 197, 400, 500, out);
    // The record decoders fail with 1, and the header writers and encoders with 0.
    sweep(w, "ConvertISOImgToImg_T", ConvertISOImgToImg_T, 1, rec, out, len, comp, res, width, height);
    sweep(w, "SetRecordHeader_T_ISO2011", SetRecordHeader_T_ISO2011, 0, out, 100);
    sweep(w, "SetImgHeader_T_ISO2011", SetImgHeader_T_ISO2011, 0, out, 2, 400, 500, 100);
    sweep(w, "ConvertImgToISO2011Img_T", ConvertImgToISO2011Img_T, 0, stream, 100, 2, 197, 400, 500, out);
    sweep(w, "ConvertISO2011ImgToImg_T", ConvertISO2011ImgToImg_T, 1, rec11, out, len, comp, res, width, height);
    sweep(w, "SetRecordImgHeader", SetRecordImgHeader, 0, out, 2);
    sweep(w, "SetImgHeader", SetImgHeader, 0, out, 0, 1, 0, 0, 400, 500);
    sweep(w, "ConvertImgToISOImg", ConvertImgToISOImg, 0, stream, out, 100, 0, 1, 0, 0, 400, 500);
    sweep(w, "GetISOImgLength", GetISOImgLength, 0, rec);
}

// --- ID matcher, quick matchers and search ----------------------------------

TEST(EngineNullPointers, IdMatcherEntryPointsAndDecoders) {
    Watch w;
    uint8_t* a = w.in(t04());
    uint8_t* b = w.in(t04());
    // Two native templates back to back, for the merge call with count 2.
    uint8_t* two = w.in([] {
        std::vector<uint8_t> v = t04();
        const std::vector<uint8_t> s = t04();
        v.insert(v.end(), s.begin(), s.end());
        return v;
    }());
    // ID_SCRATCH_SIZE bytes, shared by every ID matcher call in this test.
    uint8_t* scratch = w.out(ID_SCRATCH_SIZE);
    uint8_t* out = w.out(1024);
    char* text = reinterpret_cast<char*>(w.out(100));
    uint8_t* isoA = w.in(iso2005());
    uint8_t* isoB = w.in(iso2005(24));
    FrameOffsets* off = w.obj<FrameOffsets>();
    BufferRef* ref = w.obj<BufferRef>();
    *ref = BufferRef{a, 1024};
    TzdStruct_ID* d = w.obj<TzdStruct_ID>();
    TzdStruct_ID* da = w.obj<TzdStruct_ID>();
    *da = decoded(t04());
    int16_t* box = reinterpret_cast<int16_t*>(w.out(4 * sizeof(int16_t)));
    uint8_t* grid = w.out(ID_EDGRID_MAX_W * ID_EDGRID_MAX_H);
    uint8_t* index = w.out(ID_INDEX_SIZE);
    TzdStruct_ID** holder = w.obj<TzdStruct_ID*>();
    uint8_t* gmap = w.out(200 * 250);

    sweep(w, "KVVersion_ID", KVVersion_ID, 0, text);
    sweep(w, "KVLoadFeature_ID", KVLoadFeature_ID, 0, a, scratch);
    sweep(w, "KVQuickMatch_ID", KVQuickMatch_ID, 0, b, scratch);
    sweep(w, "KVMatch_ID", KVMatch_ID, 0, a, b, scratch, 3);
    sweep(w, "KVMatchScore_ID", KVMatchScore_ID, 0, a, b, scratch, 0);
    sweep(w, "KVFingerMerge_ID", KVFingerMerge_ID, 0, two, 2, out, scratch);
    sweep(w, "AdjustImageSize", AdjustImageSize, 0, isoA, isoB, off);
    sweep(w, "KVGetNewDecodeTz", KVGetNewDecodeTz, 0, isoA, isoB, off, out, scratch, 1);
    sweep(w, "DecodeTemp_ID", DecodeTemp_ID, 0, ref, d);
    sweep(w, "DecodeTemp_ID_AdjustSize", DecodeTemp_ID_AdjustSize, 0, ref, d);
    sweep(w, "Q_DecodeTemp_ID", Q_DecodeTemp_ID, 0, ref, d);
    sweep(w, "Q_DecodeTemp_ID_AdjustSize", Q_DecodeTemp_ID_AdjustSize, 0, ref, d);
    // The pointer-returning decoders expect nullptr, which call_with_null casts to their return
    // type.
    sweep(w, "DecodeISO_T_PV", DecodeISO_T_PV, nullptr, isoA, d);
    sweep(w, "DecodeISO_T_PV_AdjustSize", DecodeISO_T_PV_AdjustSize, nullptr, isoA, d, 4, 4);
    sweep(w, "CalcEDFromTzd_ID", CalcEDFromTzd_ID, 0, da, box);
    sweep(w, "Q_CalcEDFromTzd_ID", Q_CalcEDFromTzd_ID, 0, da, box);
    sweep(w, "CalcEDTabelFromTzd_ID", CalcEDTabelFromTzd_ID, 0, da, da, grid);
    sweep(w, "Q_RebuildGndTab_ID", Q_RebuildGndTab_ID, 0, da, grid);
    // int{da->count} passes a plain int, and the braces reject any narrowing from count's declared
    // type.
    sweep(w, "BuildYIndexTab_ID", BuildYIndexTab_ID, 0, index, 1000, da->minutiae, int{da->count});
    sweep(w, "Q_BuildYIndexTab_ID", Q_BuildYIndexTab_ID, 0, index, 1000, da->minutiae, int{da->count});
    sweep(w, "Q_WriteFeaPointer_ID", Q_WriteFeaPointer_ID, 0, holder, scratch);
    sweep(w, "Q_ReadFeaPointer_ID", Q_ReadFeaPointer_ID, 0, d, scratch);
    sweep(w, "Q_TemplateType_ID", Q_TemplateType_ID, 0, a);
    sweep(w, "DecodeGndData_ID", DecodeGndData_ID, 0, a, 200, 250, gmap);
    sweep(w, "Q_DecodeGndData_ID", Q_DecodeGndData_ID, 0, a, 200, 250, gmap);
    sweep(w, "ReadGndTabel_ID", ReadGndTabel_ID, 0, a, b, 200, 250, gmap);
}

TEST(EngineNullPointers, IdMatcherGraphsAndScores) {
    Watch w;
    const std::vector<uint8_t> ta = t04(), tb = t04();
    TzdStruct_ID* a = w.obj<TzdStruct_ID>();
    TzdStruct_ID* b = w.obj<TzdStruct_ID>();
    *a = decoded(ta);
    *b = decoded(tb);
    TopCell* graphA = reinterpret_cast<TopCell*>(w.out(38 * 38 * sizeof(TopCell)));
    TopCell* graphB = reinterpret_cast<TopCell*>(w.out(38 * 38 * sizeof(TopCell)));
    // Each decoded template is pointed at its own watched graph of 38 x 38 cells.
    a->topGraph = graphA;
    b->topGraph = graphB;
    TopCell* cell = reinterpret_cast<TopCell*>(w.out(38 * sizeof(TopCell)));
    uint8_t* index = w.in(std::vector<uint8_t>(ID_INDEX_SIZE, 0));
    TgPairList* pairs = w.obj<TgPairList>();
    pairs->count = 3;
    // Three pairs, matching minutia k of a with minutia k of b for k = 0, 1, 2.
    for (int k = 0; k < 3; ++k) pairs->pairs[k] = TgPair{uint8_t(k), uint8_t(k), 2, 0, 0, 0};
    uint8_t* grid = w.in(std::vector<uint8_t>(ID_EDGRID_MAX_W * ID_EDGRID_MAX_H, 3));
    TzdStruct_ID* moved = w.obj<TzdStruct_ID>();
    TgTransform* tr = w.obj<TgTransform>();
    *tr = TgTransform{0, 0, 2, 2, 3, grid, 50, 63, 0};
    uint8_t* ra = w.in(ta);
    uint8_t* rb = w.in(tb);
    uint8_t* scratch = w.out(ID_SCRATCH_SIZE);
    // BufferRefs over both templates and the scratch, for Match_ID.
    BufferRef* bra = w.obj<BufferRef>();
    BufferRef* brb = w.obj<BufferRef>();
    BufferRef* brs = w.obj<BufferRef>();
    *bra = BufferRef{ra, 1024};
    *brb = BufferRef{rb, 1024};
    *brs = BufferRef{scratch, ID_SCRATCH_SIZE};

    sweep(w, "BuildTopCell_ID", BuildTopCell_ID, 0, &a->minutiae[0], &a->minutiae[1], cell, 100);
    sweep(w, "BuildWholeTopGraph_ID", BuildWholeTopGraph_ID, 0, a, graphA, 100);
    sweep(w, "SortTopCell_ID", SortTopCell_ID, 0, cell, 10);
    sweep(w, "EdgeCmprOf2Vertex_New_ID", EdgeCmprOf2Vertex_New_ID, 0, graphA, graphB, index, 10, 10);
    sweep(w, "ExtrTgGraph_New_ID", ExtrTgGraph_New_ID, 0, a, b, pairs);
    // The first BufferRef is kept, because a null there stands for the probe preloaded in the
    // scratch (MeaningfulNulls).
    sweep(w, "Match_ID", Match_ID, -1, kept<const BufferRef*>(bra), brb, brs);
    sweep(w, "FeatureMatch_ID", FeatureMatch_ID, 0, a, b, pairs, grid);
    sweep(w, "RotateAndTranslate_ID", RotateAndTranslate_ID, 0, b, moved, tr);
    // The transform is kept null. IgnoredArgumentsMayBeNull shows that the score is the same as
    // with an all-zero transform.
    sweep(w, "CalcTgScore_ID", CalcTgScore_ID, 0, a, b, pairs, kept<const TgTransform*>(nullptr), 10);
}

TEST(EngineNullPointers, QuickMatchers) {
    Watch w;
    const std::vector<uint8_t> ta = t04(), tb = t04();
    uint8_t* ra = w.in(ta);
    uint8_t* rb = w.in(tb);
    uint8_t* scratch = w.out(ID_SCRATCH_SIZE);
    BufferRef* bra = w.obj<BufferRef>();
    BufferRef* brs = w.obj<BufferRef>();
    *bra = BufferRef{ra, 1024};
    *brs = BufferRef{scratch, ID_SCRATCH_SIZE};
    TzdStruct_ID* a = w.obj<TzdStruct_ID>();
    TzdStruct_ID* b = w.obj<TzdStruct_ID>();
    *a = decoded(ta);
    *b = decoded(tb);
    BasePair* pairs = reinterpret_cast<BasePair*>(w.out(40 * 40 * sizeof(BasePair)));
    // Four base pairs of byte value 1, matching the counts of 4 held in count16 and countU.
    BasePair* some = reinterpret_cast<BasePair*>(w.in(std::vector<uint8_t>(4 * sizeof(BasePair), 1)));
    int16_t* count16 = w.obj<int16_t>();
    uint16_t* countU = w.obj<uint16_t>();
    *count16 = 4;
    *countU = 4;
    TopCell* graph = reinterpret_cast<TopCell*>(w.out(38 * 38 * sizeof(TopCell)));
    TopCell* row = reinterpret_cast<TopCell*>(w.in(std::vector<uint8_t>(38 * sizeof(TopCell), 1)));
    uint8_t* index = w.out(38 * ID_INDEX_SIZE);
    TrsPara* para = w.obj<TrsPara>();
    QydRecord_ID* qyd = w.obj<QydRecord_ID>();
    *qyd = QydRecord_ID{60, 70, 2, 1};
    TqrCell* tqr = reinterpret_cast<TqrCell*>(w.out(38 * sizeof(TqrCell)));
    int* i = w.obj<int>();
    int* j = w.obj<int>();
    uint8_t* isoA = w.in(iso2005(20, true));
    uint8_t* isoB = w.in(iso2005(24, true));
    FrameOffsets* off = w.obj<FrameOffsets>();

    sweep(w, "Q_LoadFeature_ID", Q_LoadFeature_ID, 0, bra, brs);
    sweep(w, "Q_QuickMatch_ID", Q_QuickMatch_ID, 0, bra, brs, 1);
    sweep(w, "Q_HistogramMatch_ID", Q_HistogramMatch_ID, 0, ra + 11, rb + 11, 7);
    sweep(w, "Q_ExtrBasePairTopQuick_ID", Q_ExtrBasePairTopQuick_ID, 0, a, b, pairs, count16, 1);
    sweep(w, "Q_ExtrBasePairQydQuick_ID", Q_ExtrBasePairQydQuick_ID, 0, a, b, pairs, count16);
    sweep(w, "Q_BuildSimpTopGraph_ID", Q_BuildSimpTopGraph_ID, 0, b, graph, 100, 1);
    sweep(w, "Q_Cmpr2TopGraph_ID", Q_Cmpr2TopGraph_ID, 0, a, b, pairs, 1);
    sweep(w, "Q_Cmpr2Vertex_ID", Q_Cmpr2Vertex_ID, 0, row, row, 3, 3, index, a->minutiae, b->minutiae, 0, 0, 2);
    sweep(w, "Q_FilterBasePair_ID", Q_FilterBasePair_ID, 0, some, countU);
    sweep(w, "Q_CalRotatePara_ID", Q_CalRotatePara_ID, 0, a, b, some, 4, para);
    sweep(w, "Q_CalTrsSimDegree_ID", Q_CalTrsSimDegree_ID, 0, a, b, some, 4, para);
    sweep(w, "Q_BuildTopCell_ID", Q_BuildTopCell_ID, 0, &a->minutiae[0], &a->minutiae[1], graph, 100);
    sweep(w, "Q_BuildWholeTopGraph_ID", Q_BuildWholeTopGraph_ID, 0, a, graph, 100);
    sweep(w, "Q_SortTopCell_ID", Q_SortTopCell_ID, 0, graph, 10);
    sweep(w, "BuildWholeTopIndex_ID", BuildWholeTopIndex_ID, 0, row, 1, index);
    sweep(w, "Q_BuildRelationGraph_ID", Q_BuildRelationGraph_ID, 0, a, qyd, tqr);
    sweep(w, "Q_SortTQRCell_ID", Q_SortTQRCell_ID, 0, tqr, 10);
    sweep(w, "Q_BuildDisIndexTab_ID", Q_BuildDisIndexTab_ID, 0, tqr, 10, index);
    sweep(w, "Q_LocateMatchQyd_ID", Q_LocateMatchQyd_ID, 0, a, b, i, j);
    sweep(w, "Q_ExtrBasePairQyd_ID", Q_ExtrBasePairQyd_ID, 0, tqr, index, 10, tqr, 10, a, b, pairs);
    sweep(w, "Q_SortBasePair_ID", Q_SortBasePair_ID, 0, some, 4);
    sweep(w, "Q_CalBasePara_ID", Q_CalBasePara_ID, 0, a, b, some, para);
    sweep(w, "Q_ExtrBasePairTopDetail_ID", Q_ExtrBasePairTopDetail_ID, 0, a, b, pairs, count16);
    sweep(w, "Q_ExtrBasePairQydDetail_ID", Q_ExtrBasePairQydDetail_ID, 0, a, b, pairs, count16);
    sweep(w, "Q_WidHistMatch_ID", Q_WidHistMatch_ID, 0, ra, rb);
    sweep(w, "matchSpectrumVector", matchSpectrumVector, 0, isoA + 302, isoB + 302);
    sweep(w, "FeatureMatchSpectrum", FeatureMatchSpectrum, 0, isoA, isoB, pairs, 50);
    sweep(w, "Q_FilterBasePair", Q_FilterBasePair, 0, some, count16);
    sweep(w, "QuickMatch_Spectrum_New_AdjustSize", QuickMatch_Spectrum_New_AdjustSize, 0, isoB, isoA, off);
    sweep(w, "QuickMatch_Spectrum_New", QuickMatch_Spectrum_New, 0, isoB, isoA);
    sweep(w, "QuickMatch_Spectrum", QuickMatch_Spectrum, 0, isoB, isoA);
    sweep(w, "pv_sum", pv_sum, 0, ra, 64);
}

TEST(EngineNullPointers, Search) {
    Watch w;
    std::vector<uint8_t> g = iso2005(20, true);
    const std::vector<uint8_t> second = iso2005(24, true);
    // A gallery of two 1024-byte marker records back to back, searched with count 2.
    g.insert(g.end(), second.begin(), second.end());
    uint8_t* gallery = w.in(g);
    uint8_t* probe = w.in(iso2005(20, true));
    uint8_t* probe04 = w.out(1024);
    // The native form of the probe, which the level searches take besides the ISO probe. It is
    // asserted, because those sweeps need it.
    ASSERT_EQ(TransTempletISOT04(probe, probe04), 0);
    uint8_t* scratch = w.out(ID_SCRATCH_SIZE);
    // Two zero bytes, as many as the gallery has records.
    uint8_t* taken = w.in(std::vector<uint8_t>(2, 0));
    // 4 is FP_FORMAT_ISO2005, in the order checked in c_link.c (1 to 6 from FP_FORMAT_IDCARD).
    sweep(w, "KVSearch_ALL", KVSearch_ALL, 0, 4, gallery, 2, probe, scratch);
    sweep(w, "KVSearch_ISO_ANSI_Spectrum", KVSearch_ISO_ANSI_Spectrum, 0, gallery, 2, probe, scratch, 4);
    sweep(w, "Search_Spectrum_Level_Mix", Search_Spectrum_Level_Mix, 0, gallery, 2, probe, scratch, probe04, 8,
          taken, 4);
    sweep(w, "KVSearch_ISO_ANSI", KVSearch_ISO_ANSI, 0, gallery, 2, probe, scratch, 4);
    sweep(w, "KVSearch_ISO_Spectrum", KVSearch_ISO_Spectrum, 0, gallery, 2, probe, scratch);
    sweep(w, "Search_Spectrum_Level", Search_Spectrum_Level, 0, gallery, 2, probe, scratch, probe04, 8, taken);
    sweep(w, "Search_Spectrum_Level_ANSI", Search_Spectrum_Level_ANSI, 0, gallery, 2, probe, scratch, probe04, 8,
          taken);
    sweep(w, "KVSearch_ISO_Spectrum0", KVSearch_ISO_Spectrum0, 0, gallery, 2, probe, scratch);
}

// --- Drawing, GImg, census and the older helpers ----------------------------

TEST(EngineNullPointers, FilesAndOlderHelpers) {
    Watch w;
    uint8_t* buffer = w.in(grey(), 3 * kW * kH);
    // An RGB canvas of 400 x 500 pixels at three bytes each.
    uint8_t* rgb = w.out(3 * 400 * 500);
    uint8_t* iso = w.in(iso2005());
    uint8_t* id = w.in(idcard());
    uint8_t* t = w.in(t04(false));
    uint8_t* minex = w.in(minex_record());
    TzdStruct* tz = w.obj<TzdStruct>();
    TzdStruct* full = w.obj<TzdStruct>();
    // Decoded before the sweeps, so DrawSinglePoint has minutiae to draw.
    DecodeISO_TZ(iso, full);
    uint8_t* data = w.in(testkit::random_bytes(100, 6u));
    uint8_t* gimg = w.out(20480);
    std::vector<uint8_t> block(20480, 0);
    // The sealed GImg block must exist before the sweeps, so that GImg2Img is swept on a block
    // Img2GImg made. Img2GImg reports success as 1.
    ASSERT_EQ(Img2GImg(1, 2, data, 100, block.data(), 1), 1);
    uint8_t* sealed = w.in(block);
    uint8_t* copy = w.out(20457);
    int* length = w.obj<int>();
    char* digits = reinterpret_cast<char*>(w.out(2));
    uint8_t* card = w.in(idcard());

    // DrawPointImg fails with ALGO_ERR_PARAM rather than a plain number.
    sweep(w, "DrawPointImg", DrawPointImg, ALGO_ERR_PARAM, buffer, kW, kH);
    sweep(w, "DecodeISO_TZ", DecodeISO_TZ, -1, iso, tz);
    sweep(w, "Decode_ISOtzTstruct", Decode_ISOtzTstruct, -1, iso + 24, 197, 197, tz);
    sweep(w, "DrawSinglePoint", DrawSinglePoint, -1, rgb, full, 400);
    sweep(w, "DrawDir", DrawDir, 0, 20, 20, rgb, kW, 3, 1);
    sweep(w, "ToDim", ToDim, 0, buffer, kW, kH);
    sweep(w, "DrawTZDtoThinImage", DrawTZDtoThinImage, -1, rgb, id, 1);
    sweep(w, "PVDrawTZDtoThinImage", PVDrawTZDtoThinImage, -1, rgb, t);
    sweep(w, "DrawPoint", DrawPoint, 0, minex, rgb, kW);
    sweep(w, "Img2GImg", Img2GImg, -1, 1, 2, static_cast<const void*>(data), 100, gimg, 0);
    sweep(w, "GImg2Img", GImg2Img, -1, sealed, static_cast<void*>(copy), length);
    sweep(w, "CensusData", CensusData, -1, id, t);
    // int_ascii fails with 1 and must write nothing to its two-byte digit buffer.
    sweep(w, "int_ascii", int_ascii, 1, 42, digits);
    sweep(w, "RotateTZ", RotateTZ, -1, card);
}

// --- Pointers whose null is accepted ------------------------------------------

// Ignored arguments: the call gives the same result with a null pointer as
// with any other.  (The extraction driver passes null for the ignored work
// pointers of every pipeline stage, so the pipeline tests run them so too.)
TEST(EngineNullPointers, IgnoredArgumentsMayBeNull) {
    int dummy = 0;
    // The last pointer is ignored: the same numbers give the same direction with null as with
    // &dummy.
    EXPECT_EQ(GetDirFromXY_New(10, 20, 3, 4, nullptr), GetDirFromXY_New(10, 20, 3, 4, &dummy));
    EXPECT_EQ(CalSqrt_New(1000, nullptr), CalSqrt_New(1000, &dummy));
    EXPECT_EQ(GetDirFromXYDiff_New_0(nullptr, 5, -7), GetDirFromXYDiff_New_0(&dummy, 5, -7));

    const std::vector<uint8_t> image = grey();
    std::vector<uint8_t> m1(2 * map_bytes(), 0), m2(2 * map_bytes(), 0), junk(16, 0);
    // Null versus 16 junk bytes in both ignored slots; the result and the filled direction map
    // must both match.
    EXPECT_EQ(CalImageDir_New(nullptr, image.data(), m1.data(), nullptr, kW, kH),
              CalImageDir_New(junk.data(), image.data(), m2.data(), junk.data(), kW, kH));
    EXPECT_EQ(m1, m2);

    std::vector<uint8_t> g1 = grey(), g2 = grey();
    EXPECT_EQ(GetTzQuality_QB_new1(nullptr, g1.data(), kW, kH), GetTzQuality_QB_new1(&dummy, g2.data(), kW, kH));
    // The image must also come back unchanged, so the ignored pointer changes no pixel either way.
    EXPECT_EQ(g1, g2);

    std::vector<uint8_t> s1 = skeleton(), s2 = skeleton();
    EXPECT_EQ(CorrectLineDir_New(s1.data(), kW, kH, 100, 40, nullptr),
              CorrectLineDir_New(s2.data(), kW, kH, 100, 40, &dummy));
    EXPECT_EQ(s1, s2);

    const std::vector<uint8_t> native = t04(false);
    std::vector<uint8_t> e1(512, 0), e2(512, 0);
    // With the native template null or given, TransTemplet04TX2 writes the same 512 bytes,
    // starting with the ID card marker 'C'.
    EXPECT_EQ(TransTemplet04TX2(nullptr, e1.data(), 18, 99, 1), 0);
    EXPECT_EQ(TransTemplet04TX2(native.data(), e2.data(), 18, 99, 1), 0);
    EXPECT_EQ(e1, e2);
    EXPECT_EQ(e1[0], 'C');
    std::vector<uint8_t> x1(512, 0), x2(512, 0);
    // With the last argument 0, null and the real template give the same result and output. The
    // sweep of TransTemplet04TX passes 1 instead and expects failure.
    EXPECT_EQ(TransTemplet04TX(nullptr, x1.data(), 18, 99, 0), TransTemplet04TX(native.data(), x2.data(), 18, 99, 0));
    EXPECT_EQ(x1, x2);

    const std::vector<uint8_t> record = minex_record();
    std::vector<uint8_t> c1(512, 0), c2(512, 0);
    EXPECT_EQ(MergeTZTStandardTZ140511(nullptr, record.data(), 18, 99, c1.data()),
              MergeTZTStandardTZ140511(native.data(), record.data(), 18, 99, c2.data()));
    EXPECT_EQ(c1, c2);

    const TzdStruct_ID ta = decoded(t04()), tb = decoded(t04());
    TgPairList pairs{};
    pairs.count = 3;
    for (int k = 0; k < 3; ++k) pairs.pairs[k] = TgPair{uint8_t(k), uint8_t(k), 2, 0, 0, 0};
    // An all-zero transform with no grid gives the same score as a null one.
    const TgTransform tr{0, 0, 0, 0, 0, nullptr, 0, 0, 0};
    EXPECT_EQ(CalcTgScore_ID(&ta, &tb, &pairs, nullptr, 10), CalcTgScore_ID(&ta, &tb, &pairs, &tr, 10));

    KvFixture fx(kv_set(19u), kv_set(20u));
    const SingularEx* s = fx.st.first.singulars;
    int best = 5, rot = 6;
    // best and rot keep 5 and 6, so the function writes neither of them.
    EXPECT_EQ(kvSingualarLine(s, s + 1, s, s + 1, nullptr, nullptr), kvSingualarLine(s, s + 1, s, s + 1, &best, &rot));
    EXPECT_EQ(best, 5);
    EXPECT_EQ(rot, 6);

    free2d(nullptr);  // frees nothing
}

// Pointers whose null has a meaning of its own.
TEST(EngineNullPointers, MeaningfulNulls) {
    // Match_ID: a null first template stands for the probe preloaded in the
    // scratch.
    testkit::T04Spec spec;
    spec.minutiae = testkit::t04_random_minutiae(25, 12u);
    std::vector<uint8_t> a = testkit::t04_template(spec);
    spec.minutiae = testkit::t04_transform(spec.minutiae, 10, 100, 125, 4, -2, 200, 250);
    std::vector<uint8_t> b = testkit::t04_template(spec);
    std::vector<uint8_t> scratch(ID_SCRATCH_SIZE, 0);
    // KVLoadFeature_ID reports loading the probe into the scratch as 1.
    ASSERT_EQ(KVLoadFeature_ID(a.data(), scratch.data()), 1);
    BufferRef ra{a.data(), 1024}, rb{b.data(), 1024}, rs{scratch.data(), ID_SCRATCH_SIZE};
    const int preloaded = Match_ID(nullptr, &rb, &rs);
    EXPECT_GT(preloaded, 0);
    // The same score with a passed explicitly shows that the null stood for the preloaded a.
    EXPECT_EQ(Match_ID(&ra, &rb, &rs), preloaded);

    // kvP_FeatureMatch reports a missing template as a score of 0.
    const std::vector<uint8_t> card = idcard();
    float score = -1.0f;
    // With either template null the result is 1 and the score is set to 0, not an error code.
    EXPECT_EQ(kvP_FeatureMatch(nullptr, card.data(), &score), 1);
    EXPECT_EQ(score, 0.0f);
    score = -1.0f;
    EXPECT_EQ(kvP_FeatureMatch(card.data(), nullptr, &score), 1);
    EXPECT_EQ(score, 0.0f);

    // The ID card without singular points when none are given.
    const std::vector<uint8_t> classic = classic_string();
    const uint8_t none[7] = {0, 0, 0, 0, 0, 0, 0};
    std::vector<uint8_t> c1(512, 0), c2(512, 0);
    EXPECT_EQ(TransTZTStandardTZ(nullptr, classic.data(), 18, 99, c1.data()), 0);
    // Seven zero bytes, the size of the singular buffer in NativeAndIdCardConverters, must give
    // the same card as no buffer at all.
    EXPECT_EQ(TransTZTStandardTZ(none, classic.data(), 18, 99, c2.data()), 0);
    EXPECT_EQ(c1, c2);

    // The reverse move only counts; it takes no output.
    TzdStruct_ID t = decoded(t04());
    TzdStruct_ID moved;
    std::vector<uint8_t> grid(ID_EDGRID_MAX_W * ID_EDGRID_MAX_H, 3);
    // The last field is 1 here, where NativeAndIdCardConverters passes 0. With it set, the result
    // is the same with or without an output template.
    TgTransform tr{0, 0, 2, 2, 3, grid.data(), 50, 63, 1};
    EXPECT_EQ(RotateAndTranslate_ID(&t, nullptr, &tr), RotateAndTranslate_ID(&t, &moved, &tr));

    // The translation search without singular slots searches as with empty
    // ones: two minutiae moved by (10, 5), five correspondences voting for it.
    auto work = std::make_unique<KvWorkArea>();
    auto point = [](int y, int x) {
        MinutiaEx m{};
        m.y = y;
        m.x = x;
        return m;
    };
    const MinutiaEx ref[2] = {point(50, 50), point(50, 120)};
    // Each other point is its ref point less 10 in y and 5 in x.
    const MinutiaEx other[2] = {point(40, 45), point(40, 115)};
    PairMatchEx c{};
    c.otherI = 0, c.otherJ = 1, c.refI = 0, c.refJ = 1, c.refDir = 100, c.otherDir = 100;
    c.weight1 = c.weight2 = 20;
    // Five identical correspondences of the two points, followed by one zeroed entry.
    std::vector<PairMatchEx> l1(5, c), l2(5, c);
    l1.push_back(PairMatchEx{});
    l2.push_back(PairMatchEx{});
    const KvSingularSlots empty{};
    int32_t k1[8] = {0, 0, 0, 0, 0, 0, 0, 0}, k2[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    const int n1 = kvFindShiftsEx(other, 2, ref, 2, nullptr, l1.data(), 5, k1, 0, 13, work.get());
    const int n2 = kvFindShiftsEx(other, 2, ref, 2, &empty, l2.data(), 5, k2, 0, 13, work.get());
    // One shift is found, and the same candidates are written, with null slots or with empty ones.
    EXPECT_EQ(n1, 1);
    EXPECT_EQ(n1, n2);
    EXPECT_EQ(std::memcmp(k1, k2, sizeof k1), 0);

    // A null list with a count of 0 is an empty list.
    std::vector<uint8_t> kept28(228, kSentinel);
    EXPECT_EQ(ScreenTzd(nullptr, 0, kept28.data(), 6), 0);
    // ScreenTzd with nothing to screen sets all 228 sentinel bytes to 0.
    EXPECT_EQ(kept28, std::vector<uint8_t>(228, 0));
    // Null key and index arrays with count 0 sort nothing and return 0.
    EXPECT_EQ(sortDataT(nullptr, nullptr, 0), 0);
    int32_t partial = -1, pairCount = -1;
    // A null match list with count 0 gives 0 and zeroes both counters.
    EXPECT_EQ(kvNewPoints(&partial, &pairCount, work.get(), 2, 2, 40, nullptr, 0), 0);
    EXPECT_EQ(partial, 0);
    EXPECT_EQ(pairCount, 0);
    int32_t xy[2] = {-1, -1};
    kvM2XY(xy, nullptr, nullptr);
    // An empty range writes 0x7FFF as the first value.
    EXPECT_EQ(xy[0], 0x7FFF);
    KvSingularSlots filled;
    // Filled with 0xFF, so the test can see slot 0 cleared to null by a compare of two empty
    // lists.
    std::memset(&filled, 0xFF, sizeof filled);
    EXPECT_EQ(kvCompareSingualarsEx(&filled, nullptr, 0, nullptr, 0), 0);
    EXPECT_EQ(filled.slot[0].ref, nullptr);

    // A GImg without data holds zero bytes.
    std::vector<uint8_t> block(20480, 0), data(20457, 0);
    int length = -1;
    // Sealing no data succeeds with 1, and unsealing the block gives a length of 0.
    EXPECT_EQ(Img2GImg(1, 2, nullptr, 0, block.data(), 1), 1);
    EXPECT_EQ(GImg2Img(block.data(), data.data(), &length), 1);
    EXPECT_EQ(length, 0);
}

}  // namespace
