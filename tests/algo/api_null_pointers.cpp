// Every application entry point of libfpalgo with one pointer argument null
// and all others valid (a real shared print, templates extracted from it,
// streams and records compressed from it): the call returns its null code
// and no buffer of the fixture changes (no file appears either).  Pointers
// that a function documents as unused or optional are checked apart.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "fpalgo.h"
#include "testkit.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Fill byte for every output buffer and for the small output variables. If a call writes any other
// value into them, the before/after snapshot no longer matches.
constexpr uint8_t kSentinel = 0xA7;
// Size of the scratch buffer that the matchers taking a work area receive. Like the outputs, it
// starts filled with the sentinel, so a write into it is also caught.
constexpr int kScratchSize = 102400;

// Everything a call may read or write.  Outputs start filled with the sentinel.
struct Fx {
    // Taken from the loaded print in base_fixture. Every call that takes the full image passes
    // these two values.
    int w = 0, h = 0;
    Bytes image;                        // the print, w x h
    // Used by the entry points that take a fixed 256 x 360 image. Rows past the print's height
    // stay 255.
    Bytes img256;                       // its top-left 256 x 360 window
    // All seven forms come from iso, which is extracted from the print. card is 512 bytes and the
    // rest are 1024.
    Bytes iso, iso2011, ansi04, ansi09, card, oncard, t04;  // one finger in every form
    // rec_old is wsq with a two-byte length in front. fir05 and fir11 are the 2005 and 2011 image
    // records built with ratio 4, compression 2.
    Bytes wsq, j2k, rec_old, fir05, fir11;                  // streams and records of the print
    // Filled with the sentinel and passed wherever a call needs somewhere to write. The null cases
    // must leave them unchanged.
    Bytes out, decoded, scratch, map;   // outputs
    char msg[256];
    char text[512];
    // Set to -77 in base_fixture, so a call that stores a length, resolution or size through them
    // changes the snapshot.
    int len = 0, res = 0, dw = 0, dh = 0;
    uint8_t q = 0;
    float score = 0;
    char comp = 0;
    // path_in and bmp_in are written by base_fixture so that read cases see an existing file.
    // path_new is never created, and the test fails if it exists after a call.
    std::string path_in, bmp_in, path_new;  // existing template file, existing BMP, a file that must not appear

    // Builds a two-slot gallery of 1024 bytes per slot, both holding t. A shorter template (card
    // is 512 bytes) is zero-padded; a longer one is cut at 1024. The search cases pass this with a
    // count of 2.
    Bytes gallery(const Bytes& t) const {
        Bytes g(2 * 1024, 0);
        std::memcpy(g.data(), t.data(), t.size() < 1024 ? t.size() : 1024);
        std::memcpy(g.data() + 1024, t.data(), t.size() < 1024 ? t.size() : 1024);
        return g;
    }

    // Every byte of the fixture, for before/after comparison.
    Bytes snapshot() const {
        // All byte buffers are concatenated in a fixed order. A call that resizes or rewrites any
        // of them gives a different result.
        Bytes s;
        for (const Bytes* b : {&image, &img256, &iso, &iso2011, &ansi04, &ansi09, &card, &oncard, &t04,
                               &wsq, &j2k, &rec_old, &fir05, &fir11, &out, &decoded, &scratch, &map})
            s.insert(s.end(), b->begin(), b->end());
        // Appends the raw bytes of a plain array or scalar. The float is compared bit for bit
        // rather than by value.
        auto raw = [&s](const void* p, std::size_t n) {
            const uint8_t* c = static_cast<const uint8_t*>(p);
            s.insert(s.end(), c, c + n);
        };
        // The text buffers are included whole, so a call that writes even a terminating zero into
        // msg or text is caught.
        raw(msg, sizeof msg);
        raw(text, sizeof text);
        for (const int* v : {&len, &res, &dw, &dh}) raw(v, sizeof *v);
        raw(&q, 1);
        raw(&score, sizeof score);
        raw(&comp, 1);
        return s;
    }
};

// A function-local static, so the whole process shares one directory, created on first use. All
// three fixture paths live in it.
testkit::TempDir& temp_dir() {
    static testkit::TempDir dir;
    return dir;
}

// A successful stat means the path exists. The test uses this only to make sure no call created
// path_new.
bool file_exists(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0;
}

// Built once per process; each case works on a copy.
const Fx* base_fixture() {
    // The one fixture every case copies from. Cases receive copies and never change it.
    static Fx fx;
    static bool built = false;
    static bool ok = false;
    // The first call does all the work. Later calls return the same answer, including nullptr
    // after a failure, so a failed build is not retried and every case skips.
    if (built) return ok ? &fx : nullptr;
    built = true;
    // Without the data set there is nothing to build, and each test skips.
    if (testkit::dataset("fvc2002_db1_b").empty()) return nullptr;
    const imageio::GrayImage print = testkit::load_print("fvc2002_db1_b", "101_1.tif");
    if (print.empty()) return nullptr;
    fx.w = print.width;
    fx.h = print.height;
    fx.image = print.pixels;
    // Each of the first 360 rows (or fewer if the print is shorter) contributes its first 256
    // pixels. The row stride in the source is the print's width.
    fx.img256.assign(256 * 360, 255);
    for (int y = 0; y < 360 && y < fx.h; ++y)
        std::memcpy(&fx.img256[std::size_t(y) * 256], &fx.image[std::size_t(y) * fx.w], 256);

    fx.iso.assign(1024, 0);
    // The ISO template is the root of every other template form. If extraction fails, the fixture
    // is not built.
    if (pvGetTz_ISO(fx.image.data(), fx.w, fx.h, fx.iso.data(), 1) != FP_OK) return nullptr;
    fx.iso2011.assign(1024, 0);
    fx.ansi04.assign(1024, 0);
    fx.ansi09.assign(1024, 0);
    fx.card.assign(512, 0);
    fx.oncard.assign(1024, 0);
    fx.t04.assign(1024, 0);
    // The first four converters signal success with a positive return and the last two with zero,
    // as these checks require. Any failure leaves ok false.
    if (pvTransISO2005_ISO2011(fx.iso.data(), fx.iso2011.data()) <= 0) return nullptr;
    if (pvTransISO2005_ANSI2004(fx.iso.data(), fx.ansi04.data()) <= 0) return nullptr;
    if (pvTransISO2005_ANSI2009(fx.iso.data(), fx.ansi09.data()) <= 0) return nullptr;
    if (pvTransISO2005_IDCard(fx.iso.data(), fx.card.data()) <= 0) return nullptr;
    if (pvTransISO2005_ISOonCard(fx.iso.data(), fx.oncard.data()) != 0) return nullptr;
    if (pvTransTempletXT04_ISO(fx.iso.data(), fx.t04.data()) != 0) return nullptr;

    // Computed in size_t so the product of width and height cannot overflow int. It sizes the
    // compressed streams, image records and outputs.
    const std::size_t pixels = std::size_t(fx.w) * fx.h;
    // Shared by the three encoders and two record builders below. Each call overwrites n with the
    // byte count it produced, and the buffer is then cut to that count.
    char msg[256] = {};
    int n = 0;
    fx.wsq.assign(pixels, 0);
    if (pvCompressWSQ(fx.w, fx.h, 500, fx.image.data(), 4, fx.wsq.data(), msg, &n) != FP_OK) return nullptr;
    fx.wsq.resize(std::size_t(n));
    // Two-byte length prefix, low byte first. For example, n = 0x1234 gives 0x34, 0x12. Only the
    // low 16 bits of n are kept.
    fx.rec_old = {uint8_t(n & 0xFF), uint8_t(n >> 8)};
    fx.rec_old.insert(fx.rec_old.end(), fx.wsq.begin(), fx.wsq.end());
    fx.j2k.assign(pixels, 0);
    if (pvCompressJ2k(fx.w, fx.h, 500, fx.image.data(), 10, fx.j2k.data(), msg, &n) != FP_OK) return nullptr;
    fx.j2k.resize(std::size_t(n));
    // The record buffers get 64 bytes beyond the raw pixel count before being cut to the length
    // the builder reports.
    fx.fir05.assign(pixels + 64, 0);
    if (pvGetFIR_Ratio_ISO_V2005(fx.image.data(), fx.w, fx.h, 4, 2, fx.fir05.data(), &n) != FP_OK) return nullptr;
    fx.fir05.resize(std::size_t(n));
    fx.fir11.assign(pixels + 64, 0);
    if (pvGetFIR_Ratio_ISO_V2011(fx.image.data(), fx.w, fx.h, 4, 2, fx.fir11.data(), &n) != FP_OK) return nullptr;
    fx.fir11.resize(std::size_t(n));

    // out and decoded are 4096 bytes larger than the print, so every output call in the cases has
    // room. Their contents must stay all sentinel.
    fx.out.assign(pixels + 4096, kSentinel);
    fx.decoded.assign(pixels + 4096, kSentinel);
    fx.scratch.assign(kScratchSize, kSentinel);
    fx.map.assign(2048, kSentinel);
    std::memset(fx.msg, kSentinel, sizeof fx.msg);
    std::memset(fx.text, kSentinel, sizeof fx.text);
    // Every int output starts at -77, the float at -7.5 and the bytes at the sentinel. The
    // snapshot shows any store through their pointers.
    fx.len = fx.res = fx.dw = fx.dh = -77;
    fx.q = kSentinel;
    fx.score = -7.5f;
    fx.comp = char(kSentinel);

    fx.path_in = temp_dir().file("in.bin");
    fx.bmp_in = temp_dir().file("in.bmp");
    fx.path_new = temp_dir().file("new.file");
    // Both savers report success as 1 here. This gives ReadTemplate and ReadBMP real files, so the
    // null argument is the only thing wrong in their cases.
    if (SaveTemplate(fx.path_in.c_str(), fx.iso.data(), 1024) != 1) return nullptr;
    if (SaveBMP(fx.bmp_in.c_str(), fx.image.data(), fx.w, fx.h) != 1) return nullptr;
    // Set only after every extraction, conversion, compression and file write has succeeded.
    ok = true;
    return &fx;
}

// One null-pointer probe. The name becomes the gtest parameter name, so it must be unique across
// the list and contain only letters, digits and underscores.
struct Case {
    std::string name;  // function and the argument that is null
    // Receives a fresh copy of the fixture and returns whatever the entry point returned.
    std::function<int(Fx&)> call;
    int expected;
};

using Tz = Bytes Fx::*;

// Appends a case. The order of calls fixes each case's parameter index.
void add(std::vector<Case>& cases, const std::string& name, std::function<int(Fx&)> call, int expected) {
    cases.push_back({name, std::move(call), expected});
}

std::vector<Case> build_cases() {
    std::vector<Case> c;
    // The code most pv-prefixed entry points return for a null pointer. Families that return
    // something else give their code directly in their cases.
    const int P = ALGO_ERR_PARAM;

    // ---- extraction and version texts
    using Extract = int (*)(const uint8_t*, int, int, uint8_t*, int);
    // Extractors with one shared signature, so each gets the same two cases: null image and null
    // template output.
    const std::pair<const char*, Extract> extractors[] = {
        {"pvGetTz_ISO", pvGetTz_ISO},           {"pvGetTz_ID", pvGetTz_ID},
        {"pvGetTz_ANSI", pvGetTz_ANSI},         {"pvGetTz_ANSI_V2009", pvGetTz_ANSI_V2009},
        {"pvGetTz_ISO_V2005", pvGetTz_ISO_V2005}, {"pvGetTz_ISO_V2011", pvGetTz_ISO_V2011},
        {"pvGetTz_ISO_OnCard", pvGetTz_ISO_OnCard}};
    for (const auto& [name, fn] : extractors) {
        // The function pointer is copied into a plain variable because a C++17 lambda cannot
        // capture a structured binding.
        Extract f = fn;
        add(c, std::string(name) + "_image", [f](Fx& x) { return f(nullptr, x.w, x.h, x.out.data(), 1); }, P);
        add(c, std::string(name) + "_tz", [f](Fx& x) { return f(x.image.data(), x.w, x.h, nullptr, 1); }, P);
    }
    add(c, "pvFingerprintFeatureExtract_image",
        [](Fx& x) { return pvFingerprintFeatureExtract(4, nullptr, x.w, x.h, x.out.data(), 1); }, P);
    add(c, "pvFingerprintFeatureExtract_tz",
        [](Fx& x) { return pvFingerprintFeatureExtract(4, x.image.data(), x.w, x.h, nullptr, 1); }, P);
    // Unlike the other pv extractors, the _Dev one returns -9 for either null pointer.
    add(c, "pvGetTz_ISO_Dev_image", [](Fx& x) { return pvGetTz_ISO_Dev(nullptr, x.w, x.h, x.out.data()); }, -9);
    add(c, "pvGetTz_ISO_Dev_iso", [](Fx& x) { return pvGetTz_ISO_Dev(x.image.data(), x.w, x.h, nullptr); }, -9);
    // The FP_ and KV_ ISO extractors return -2 for a null image and -1 for a null output.
    add(c, "FP_FeatureExtract_ISO_image",
        [](Fx& x) { return FP_FeatureExtract_ISO(18, 0, nullptr, x.w, x.h, x.out.data(), 1); }, -2);
    add(c, "FP_FeatureExtract_ISO_out",
        [](Fx& x) { return FP_FeatureExtract_ISO(18, 0, x.image.data(), x.w, x.h, nullptr, 1); }, -1);
    add(c, "KV_FP_FeatureExtract_ISO_image",
        [](Fx& x) { return KV_FP_FeatureExtract_ISO(18, 99, nullptr, x.w, x.h, x.out.data()); }, -2);
    add(c, "KV_FP_FeatureExtract_ISO_out",
        [](Fx& x) { return KV_FP_FeatureExtract_ISO(18, 99, x.image.data(), x.w, x.h, nullptr); }, -1);
    // The fixed-size extractors take the 256 x 360 window and return -2 for either null pointer.
    add(c, "KV_FP_FeatureExtract_image",
        [](Fx& x) { return KV_FP_FeatureExtract(18, 99, nullptr, 256, 360, x.out.data()); }, -2);
    add(c, "KV_FP_FeatureExtract_out",
        [](Fx& x) { return KV_FP_FeatureExtract(18, 99, x.img256.data(), 256, 360, nullptr); }, -2);
    add(c, "FP_FeatureExtract_image",
        [](Fx& x) { return FP_FeatureExtract(18, 99, nullptr, 256, 360, x.out.data()); }, -2);
    add(c, "FP_FeatureExtract_out",
        [](Fx& x) { return FP_FeatureExtract(18, 99, x.img256.data(), 256, 360, nullptr); }, -2);
    using Text = int (*)(char*);
    // Version texts take only an output buffer, so each has a single null case.
    const std::pair<const char*, Text> texts[] = {
        {"pvGetVersion", pvGetVersion}, {"pvGet_Serve_Version", pvGet_Serve_Version},
        {"pvGet_IdentiServe_Version", pvGet_IdentiServe_Version},
        {"pvGet_RegistServe_Version", pvGet_RegistServe_Version}, {"pvGetFpVersion_ISO", pvGetFpVersion_ISO}};
    for (const auto& [name, fn] : texts) {
        Text f = fn;
        add(c, std::string(name) + "_buf", [f](Fx&) { return f(nullptr); }, P);
    }
    // The FP_ and KV_ version calls return -9 and -2 respectively instead of the pv code.
    add(c, "FP_GetVersion_buf", [](Fx&) { return FP_GetVersion(nullptr); }, -9);
    add(c, "KV_FP_GetVersion_buf", [](Fx&) { return KV_FP_GetVersion(nullptr); }, -2);

    // ---- format judge and conversions
    add(c, "pvFeatureFormatJudge_tz", [](Fx&) { return pvFeatureFormatJudge(4, nullptr); }, P);
    // pvJudgeISO receives the image size with a null template and returns -1.
    add(c, "pvJudgeISO_tz", [](Fx& x) { return pvJudgeISO(nullptr, x.w, x.h); }, -1);
    using Convert = int (*)(const uint8_t*, uint8_t*);
    // in names the fixture member holding the form that the converter reads, so the output-null
    // case has a valid input.
    struct Conversion {
        const char* name;
        Convert fn;
        Tz in;
    };
    // Each entry reads the form named before the underscore, taken from the matching fixture
    // member.
    const Conversion conversions[] = {
        {"pvTransISO2005_ISO2011", pvTransISO2005_ISO2011, &Fx::iso},
        {"pvTransISO2005_ISOonCard", pvTransISO2005_ISOonCard, &Fx::iso},
        {"pvTransISO2005_ANSI2004", pvTransISO2005_ANSI2004, &Fx::iso},
        {"pvTransISO2005_ANSI2009", pvTransISO2005_ANSI2009, &Fx::iso},
        {"pvTransISO2005_IDCard", pvTransISO2005_IDCard, &Fx::iso},
        {"pvTransISO2011_ISO2005", pvTransISO2011_ISO2005, &Fx::iso2011},
        {"pvTransISO2011_IDCard", pvTransISO2011_IDCard, &Fx::iso2011},
        {"pvTransISOonCard_ISO2005", pvTransISOonCard_ISO2005, &Fx::oncard},
        {"pvTransANSI2004_ISO2005", pvTransANSI2004_ISO2005, &Fx::ansi04},
        {"pvTransANSI2004_IDCard", pvTransANSI2004_IDCard, &Fx::ansi04},
        {"pvTransANSI2009_ISO2005", pvTransANSI2009_ISO2005, &Fx::ansi09},
        {"pvTransANSI2009_IDCard", pvTransANSI2009_IDCard, &Fx::ansi09},
        {"pvTransIDCard_ISO2005", pvTransIDCard_ISO2005, &Fx::card},
    };
    // Both values are copied out of the table entry so the lambdas hold them by value after the
    // loop ends.
    for (const Conversion& k : conversions) {
        Convert f = k.fn;
        Tz in = k.in;
        // Input null, output valid, and the reverse; each is expected to return P.
        add(c, std::string(k.name) + "_in", [f](Fx& x) { return f(nullptr, x.out.data()); }, P);
        add(c, std::string(k.name) + "_out", [f, in](Fx& x) { return f((x.*in).data(), nullptr); }, P);
    }
    // The XT04 converter returns -1 instead of P for either null pointer.
    add(c, "pvTransTempletXT04_ISO_in", [](Fx& x) { return pvTransTempletXT04_ISO(nullptr, x.out.data()); }, -1);
    add(c, "pvTransTempletXT04_ISO_out", [](Fx& x) { return pvTransTempletXT04_ISO(x.iso.data(), nullptr); }, -1);

    // ---- verification and search
    using Verify = int (*)(const uint8_t*, const uint8_t*, int);
    using Search = int (*)(const uint8_t*, int, const uint8_t*);
    // One template format per row: its two verify functions, its search, the fixture member
    // holding that form, and the format number the generic pv entry points take.
    struct Typed {
        const char* suffix;
        Verify decide, score;
        Search search;
        Tz tz;
        int format;
    };
    // The ISO row has no search function, so it adds only its verify cases. Its format 4 and iso
    // template are shared with the ISO_V2005 row.
    const Typed typed[] = {
        {"ID", pvVerifyFingerPrint_ID, pvVerifyFingerPrintByScore_ID, pvKVSearch_ID, &Fx::card, 1},
        {"ANSI", pvVerifyFingerPrint_ANSI, pvVerifyFingerPrintByScore_ANSI, pvKVSearch_ANSI, &Fx::ansi04, 2},
        {"ANSI_V2009", pvVerifyFingerPrint_ANSI_V2009, pvVerifyFingerPrintByScore_ANSI_V2009,
         pvKVSearch_ANSI_V2009, &Fx::ansi09, 3},
        {"ISO_V2005", pvVerifyFingerPrint_ISO_V2005, pvVerifyFingerPrintByScore_ISO_V2005,
         pvKVSearch_ISO_V2005, &Fx::iso, 4},
        {"ISO_V2011", pvVerifyFingerPrint_ISO_V2011, pvVerifyFingerPrintByScore_ISO_V2011,
         pvKVSearch_ISO_V2011, &Fx::iso2011, 5},
        {"ISO_OnCard", pvVerifyFingerPrint_ISO_OnCard, pvVerifyFingerPrintByScore_ISO_OnCard,
         pvKVSearch_ISO_OnCard, &Fx::oncard, 6},
        {"ISO", pvVerifyFingerPrint_ISO, pvVerifyFingerPrintByScore_ISO, nullptr, &Fx::iso, 4},
    };
    for (const Typed& t : typed) {
        const Tz tz = t.tz;
        const int fmt = t.format;
        // Both verify functions share a signature, so one loop makes a null-first and a
        // null-second case for each. The threshold is 3 throughout.
        for (const auto& [prefix, fn] : {std::make_pair("pvVerifyFingerPrint_", t.decide),
                                          std::make_pair("pvVerifyFingerPrintByScore_", t.score)}) {
            Verify f = fn;
            const std::string name = std::string(prefix) + t.suffix;
            add(c, name + "_tz1", [f, tz](Fx& x) { return f(nullptr, (x.*tz).data(), 3); }, P);
            add(c, name + "_tz2", [f, tz](Fx& x) { return f((x.*tz).data(), nullptr, 3); }, P);
        }
        // The search, generic verify, match-result and match-score cases are added only for rows
        // that have a search function.
        if (t.search) {
            Search s = t.search;
            const std::string name = std::string("pvKVSearch_") + t.suffix;
            add(c, name + "_gallery", [s, tz](Fx& x) { return s(nullptr, 2, (x.*tz).data()); }, P);
            // The temporary gallery lives until the end of the full expression, so its data
            // pointer stays valid for the whole call.
            add(c, name + "_probe", [s, tz](Fx& x) { return s(x.gallery(x.*tz).data(), 2, nullptr); }, P);
            add(c, "pvFingerprintFeatureSearch_" + std::string(t.suffix) + "_gallery",
                [fmt, tz](Fx& x) { return pvFingerprintFeatureSearch(fmt, nullptr, 2, (x.*tz).data()); }, P);
            add(c, "pvFingerprintFeatureSearch_" + std::string(t.suffix) + "_probe",
                [fmt, tz](Fx& x) { return pvFingerprintFeatureSearch(fmt, x.gallery(x.*tz).data(), 2, nullptr); },
                P);
            // Modes 21 and 22 of pvVerifyFingerPrint_Type each get both null cases for every
            // format.
            for (const int mode : {21, 22}) {
                const std::string name2 = "pvVerifyFingerPrint_Type_" + std::string(t.suffix) + "_" +
                                          std::to_string(mode);
                add(c, name2 + "_tz1",
                    [fmt, mode, tz](Fx& x) { return pvVerifyFingerPrint_Type(fmt, mode, nullptr, (x.*tz).data(), 3); },
                    P);
                add(c, name2 + "_tz2",
                    [fmt, mode, tz](Fx& x) { return pvVerifyFingerPrint_Type(fmt, mode, (x.*tz).data(), nullptr, 3); },
                    P);
            }
            add(c, "pvFingerprintFeatureMatchResult_" + std::string(t.suffix) + "_tz1",
                [fmt, tz](Fx& x) { return pvFingerprintFeatureMatchResult(fmt, nullptr, (x.*tz).data(), 3); }, P);
            add(c, "pvFingerprintFeatureMatchResult_" + std::string(t.suffix) + "_tz2",
                [fmt, tz](Fx& x) { return pvFingerprintFeatureMatchResult(fmt, (x.*tz).data(), nullptr, 3); }, P);
            add(c, "pvFingerprintFeatureMatchScore_" + std::string(t.suffix) + "_tz1",
                [fmt, tz](Fx& x) { return pvFingerprintFeatureMatchScore(fmt, nullptr, (x.*tz).data(), 3); }, P);
            add(c, "pvFingerprintFeatureMatchScore_" + std::string(t.suffix) + "_tz2",
                [fmt, tz](Fx& x) { return pvFingerprintFeatureMatchScore(fmt, (x.*tz).data(), nullptr, 3); }, P);
        }
    }
    // The _Dev decide function returns -1 for a null template and its by-score version returns
    // -11. Both receive a valid scratch buffer so only the template pointer is missing.
    add(c, "pvVerifyFingerPrint_ISO_Dev_tz1",
        [](Fx& x) { return pvVerifyFingerPrint_ISO_Dev(nullptr, x.iso.data(), x.scratch.data(), 3); }, -1);
    add(c, "pvVerifyFingerPrint_ISO_Dev_tz2",
        [](Fx& x) { return pvVerifyFingerPrint_ISO_Dev(x.iso.data(), nullptr, x.scratch.data(), 3); }, -1);
    add(c, "pvVerifyFingerPrintByScore_ISO_Dev_tz1",
        [](Fx& x) { return pvVerifyFingerPrintByScore_ISO_Dev(nullptr, x.iso.data(), x.scratch.data(), 0); }, -11);
    add(c, "pvVerifyFingerPrintByScore_ISO_Dev_tz2",
        [](Fx& x) { return pvVerifyFingerPrintByScore_ISO_Dev(x.iso.data(), nullptr, x.scratch.data(), 0); }, -11);
    // The fourth argument is null in all three FP_FeatureMatch_ISO cases.
    add(c, "FP_FeatureMatch_ISO_a",
        [](Fx& x) { return FP_FeatureMatch_ISO(nullptr, x.iso.data(), &x.score, nullptr); }, -1);
    add(c, "FP_FeatureMatch_ISO_b",
        [](Fx& x) { return FP_FeatureMatch_ISO(x.iso.data(), nullptr, &x.score, nullptr); }, -1);
    add(c, "FP_FeatureMatch_ISO_score",
        [](Fx& x) { return FP_FeatureMatch_ISO(x.iso.data(), x.iso.data(), nullptr, nullptr); }, -1);
    // FP_FeatureMatch and KV_FP_FeatureMatch compare card-form templates. A null score pointer
    // counts as a null case like the templates.
    add(c, "FP_FeatureMatch_a", [](Fx& x) { return FP_FeatureMatch(nullptr, x.card.data(), &x.score); }, -1);
    add(c, "FP_FeatureMatch_b", [](Fx& x) { return FP_FeatureMatch(x.card.data(), nullptr, &x.score); }, -1);
    add(c, "FP_FeatureMatch_score", [](Fx& x) { return FP_FeatureMatch(x.card.data(), x.card.data(), nullptr); }, -1);
    // The quick-load and quick-match pair take the XT04 form and the scratch buffer, and return 0
    // when either is null.
    add(c, "pvKVLoadFeature_ISO_probe", [](Fx& x) { return pvKVLoadFeature_ISO(nullptr, x.scratch.data()); }, 0);
    add(c, "pvKVLoadFeature_ISO_scratch", [](Fx& x) { return pvKVLoadFeature_ISO(x.t04.data(), nullptr); }, 0);
    add(c, "pvKVQuickMatch_ISO_candidate", [](Fx& x) { return pvKVQuickMatch_ISO(nullptr, x.scratch.data()); }, 0);
    add(c, "pvKVQuickMatch_ISO_scratch", [](Fx& x) { return pvKVQuickMatch_ISO(x.t04.data(), nullptr); }, 0);
    add(c, "KV_FP_FeatureMatch_a", [](Fx& x) { return KV_FP_FeatureMatch(nullptr, x.card.data(), &x.score); }, -9);
    add(c, "KV_FP_FeatureMatch_b", [](Fx& x) { return KV_FP_FeatureMatch(x.card.data(), nullptr, &x.score); }, -9);
    add(c, "KV_FP_FeatureMatch_score",
        [](Fx& x) { return KV_FP_FeatureMatch(x.card.data(), x.card.data(), nullptr); }, -9);
    using OldIsoMatch = int (*)(const uint8_t*, const uint8_t*, float*, void*);
    // Both ISO matchers are cast to one pointer type so the two pairs have the same type and the
    // braced list can deduce one initializer_list.
    for (const auto& [name, fn] : {std::make_pair("KV_FP_FeatureMatch_ISO", OldIsoMatch(KV_FP_FeatureMatch_ISO)),
                                   std::make_pair("KV_FP_FeatureMatch_ISO_AdjustSize",
                                                  OldIsoMatch(KV_FP_FeatureMatch_ISO_AdjustSize))}) {
        OldIsoMatch f = fn;
        const std::string n = name;
        // All four pointers, scratch included, are tested one at a time. Each case expects -9.
        add(c, n + "_a", [f](Fx& x) { return f(nullptr, x.iso.data(), &x.score, x.scratch.data()); }, -9);
        add(c, n + "_b", [f](Fx& x) { return f(x.iso.data(), nullptr, &x.score, x.scratch.data()); }, -9);
        add(c, n + "_score", [f](Fx& x) { return f(x.iso.data(), x.iso.data(), nullptr, x.scratch.data()); }, -9);
        add(c, n + "_scratch", [f](Fx& x) { return f(x.iso.data(), x.iso.data(), &x.score, nullptr); }, -9);
    }

    // ---- quality, area, image sizes
    add(c, "pvGetQualityScore_image", [](Fx& x) { return pvGetQualityScore(nullptr, x.w, x.h, &x.q); }, P);
    add(c, "pvGetQualityScore_quality", [](Fx& x) { return pvGetQualityScore(x.image.data(), x.w, x.h, nullptr); }, P);
    add(c, "pvGetQualityNFIQScore_image", [](Fx& x) { return pvGetQualityNFIQScore(nullptr, x.w, x.h, &x.q); }, P);
    add(c, "pvGetQualityNFIQScore_nfiq",
        [](Fx& x) { return pvGetQualityNFIQScore(x.image.data(), x.w, x.h, nullptr); }, P);
    // KVGetQualityScore returns -1. FP_GetQualityScore takes only the fixed-size window and
    // returns -2.
    add(c, "KVGetQualityScore_image", [](Fx& x) { return KVGetQualityScore(nullptr, x.w, x.h, &x.q); }, -1);
    add(c, "KVGetQualityScore_quality", [](Fx& x) { return KVGetQualityScore(x.image.data(), x.w, x.h, nullptr); }, -1);
    add(c, "FP_GetQualityScore_image", [](Fx& x) { return FP_GetQualityScore(nullptr, &x.q); }, -2);
    add(c, "FP_GetQualityScore_quality", [](Fx& x) { return FP_GetQualityScore(x.img256.data(), nullptr); }, -2);
    add(c, "pvCalcFingerArea_image", [](Fx& x) { return pvCalcFingerArea(nullptr, x.w, x.h); }, P);
    // The block map output is the fixture's map buffer, and both area functions of this group
    // expect 0.
    add(c, "CalcFingerArea_256X360_V105_image",
        [](Fx& x) { return CalcFingerArea_256X360_V105(nullptr, 256, 360, x.map.data()); }, 0);
    add(c, "CalcFingerArea_256X360_V105_blockmap",
        [](Fx& x) { return CalcFingerArea_256X360_V105(x.img256.data(), 256, 360, nullptr); }, 0);
    add(c, "CalcFingerArea_KR71_image", [](Fx&) { return CalcFingerArea_KR71(nullptr, 256, 360); }, 0);
    add(c, "DetectGrayRange_image", [](Fx& x) { return DetectGrayRange(nullptr, x.w, x.h); }, -1);
    // These take only an image pointer. The comma operator discards their result and makes the
    // case return 0, so these cases only check that the call returns and the fixture and files are
    // unchanged.
    add(c, "ConvertX_152to209_image", [](Fx&) { return ConvertX_152to209(nullptr), 0; }, 0);
    add(c, "ConvertY_200to275_image", [](Fx&) { return ConvertY_200to275(nullptr), 0; }, 0);
    add(c, "Convert_209X275to208X288_image", [](Fx&) { return Convert_209X275to208X288(nullptr), 0; }, 0);
    add(c, "ChansformImg_152X200T208X288_image", [](Fx&) { return ChansformImg_152X200T208X288(nullptr), 0; }, 0);
    add(c, "CutImg_400X500T256X360_image", [](Fx&) { return CutImg_400X500T256X360(nullptr, 400, 500, 256, 360); }, 0);

    // ---- compression: every pointer of each encoder and decoder in turn
    using Encode = int (*)(int, int, int, const uint8_t*, int, uint8_t*, char*, int*);
    // rate is the value passed in the encoders' rate slot. null_code is what that encoder returns
    // when any of its four pointers is null.
    struct Encoder {
        const char* name;
        Encode fn;
        int rate;
        int null_code;
    };
    // The rates match those used to build wsq and j2k in the fixture. KV_FP_Compress reports a
    // null pointer with -9.
    const Encoder encoders[] = {{"KV_FP_Compress", KV_FP_Compress, 4, -9},
                                {"pvCompressWSQ", pvCompressWSQ, 4, P},
                                {"pvCompressJ2k", pvCompressJ2k, 10, P}};
    for (const Encoder& e : encoders) {
        Encode f = e.fn;
        const int r = e.rate;
        const std::string n = e.name;
        add(c, n + "_image", [f, r](Fx& x) { return f(x.w, x.h, 500, nullptr, r, x.out.data(), x.msg, &x.len); }, e.null_code);
        add(c, n + "_out", [f, r](Fx& x) { return f(x.w, x.h, 500, x.image.data(), r, nullptr, x.msg, &x.len); }, e.null_code);
        add(c, n + "_msg", [f, r](Fx& x) { return f(x.w, x.h, 500, x.image.data(), r, x.out.data(), nullptr, &x.len); }, e.null_code);
        add(c, n + "_outLen", [f, r](Fx& x) { return f(x.w, x.h, 500, x.image.data(), r, x.out.data(), x.msg, nullptr); }, e.null_code);
    }
    // Compression 2 is paired with rate 4 and compression 4 with rate 10, the same pairs as
    // pvCompressWSQ and pvCompressJ2k above.
    for (const int comp : {2, 4}) {
        const std::string n = "pvCompress_" + std::to_string(comp);
        const int r = comp == 2 ? 4 : 10;
        add(c, n + "_image", [comp, r](Fx& x) { return pvCompress(x.w, x.h, 500, nullptr, r, comp, x.out.data(), x.msg, &x.len); }, P);
        add(c, n + "_out", [comp, r](Fx& x) { return pvCompress(x.w, x.h, 500, x.image.data(), r, comp, nullptr, x.msg, &x.len); }, P);
        add(c, n + "_msg", [comp, r](Fx& x) { return pvCompress(x.w, x.h, 500, x.image.data(), r, comp, x.out.data(), nullptr, &x.len); }, P);
        add(c, n + "_outLen", [comp, r](Fx& x) { return pvCompress(x.w, x.h, 500, x.image.data(), r, comp, x.out.data(), x.msg, nullptr); }, P);
    }
    // The sized WSQ encoder receives 1000 and 90000 in its two numeric slots, and each of its four
    // pointers is tested in turn.
    add(c, "pvFP_CompressWSQ_Rize_image",
        [](Fx& x) { return pvFP_CompressWSQ_Rize(x.w, x.h, 500, nullptr, 1000, 90000, x.out.data(), x.msg, &x.len); }, P);
    add(c, "pvFP_CompressWSQ_Rize_out",
        [](Fx& x) { return pvFP_CompressWSQ_Rize(x.w, x.h, 500, x.image.data(), 1000, 90000, nullptr, x.msg, &x.len); }, P);
    add(c, "pvFP_CompressWSQ_Rize_msg",
        [](Fx& x) { return pvFP_CompressWSQ_Rize(x.w, x.h, 500, x.image.data(), 1000, 90000, x.out.data(), nullptr, &x.len); }, P);
    add(c, "pvFP_CompressWSQ_Rize_outLen",
        [](Fx& x) { return pvFP_CompressWSQ_Rize(x.w, x.h, 500, x.image.data(), 1000, 90000, x.out.data(), x.msg, nullptr); }, P);

    // Decoders (data, len, image, msg, resolution, width, height): argument k null.
    using Decode = std::function<int(Fx&, const uint8_t*, uint8_t*, char*, int*, int*, int*)>;
    // fn gives every decoder the same shape. msg_and_resolution_used is false for the JPEG 2000
    // decoders: their msg and resolution pointers may be null, which NullPointerAllowed checks, so
    // no null cases are made for them.
    struct Decoder {
        std::string name;
        Decode fn;
        int null_code;
        bool msg_and_resolution_used;
    };
    const Decoder decoders[] = {
        {"KV_FP_Decompress", [](Fx& x, const uint8_t* d, uint8_t* i, char* m, int* r, int* w, int* h) {
             // The WSQ decoders read the data pointer they are given, with the length of the
             // fixture's wsq stream.
             return KV_FP_Decompress(d, int(x.wsq.size()), i, m, r, w, h); }, -9, true},
        {"pvDecompressWSQ", [](Fx& x, const uint8_t* d, uint8_t* i, char* m, int* r, int* w, int* h) {
             return pvDecompressWSQ(d, int(x.wsq.size()), i, m, r, w, h); }, P, true},
        {"pvDecompress_2", [](Fx& x, const uint8_t* d, uint8_t* i, char* m, int* r, int* w, int* h) {
             return pvDecompress(d, int(x.wsq.size()), i, m, r, w, h, 2); }, P, true},
        {"pvDecompressJ2k", [](Fx& x, const uint8_t*, uint8_t* i, char* m, int* r, int* w, int* h) {
             return pvDecompressJ2k(x.j2k.data(), int(x.j2k.size()), i, m, r, w, h); }, P, false},
        {"pvDecompress_4", [](Fx& x, const uint8_t*, uint8_t* i, char* m, int* r, int* w, int* h) {
             return pvDecompress(x.j2k.data(), int(x.j2k.size()), i, m, r, w, h, 4); }, P, false},
    };
    for (const Decoder& d : decoders) {
        Decode f = d.fn;
        const std::string n = d.name;
        const bool wsq = d.msg_and_resolution_used;
        // A JPEG 2000 wrapper would ignore a null data pointer. For those decoders the data case
        // calls the function directly, choosing it by name.
        if (wsq)
            add(c, n + "_data", [f](Fx& x) { return f(x, nullptr, x.decoded.data(), x.msg, &x.res, &x.dw, &x.dh); }, d.null_code);
        else
            add(c, n + "_data", [n](Fx& x) {
                    return n == "pvDecompressJ2k"
                               ? pvDecompressJ2k(nullptr, int(x.j2k.size()), x.decoded.data(), x.msg, &x.res, &x.dw, &x.dh)
                               : pvDecompress(nullptr, int(x.j2k.size()), x.decoded.data(), x.msg, &x.res, &x.dw, &x.dh, 4);
                }, d.null_code);
        // The image, width and height cases run for every decoder. The msg and resolution cases
        // run only for the WSQ decoders.
        add(c, n + "_image", [f](Fx& x) { return f(x, x.wsq.data(), nullptr, x.msg, &x.res, &x.dw, &x.dh); }, d.null_code);
        if (wsq) {
            add(c, n + "_msg", [f](Fx& x) { return f(x, x.wsq.data(), x.decoded.data(), nullptr, &x.res, &x.dw, &x.dh); }, d.null_code);
            add(c, n + "_resolution", [f](Fx& x) { return f(x, x.wsq.data(), x.decoded.data(), x.msg, nullptr, &x.dw, &x.dh); }, d.null_code);
        }
        add(c, n + "_width", [f](Fx& x) { return f(x, x.wsq.data(), x.decoded.data(), x.msg, &x.res, nullptr, &x.dh); }, d.null_code);
        add(c, n + "_height", [f](Fx& x) { return f(x, x.wsq.data(), x.decoded.data(), x.msg, &x.res, &x.dw, nullptr); }, d.null_code);
    }
    // The old-format decoder reads rec_old, whose length prefix was added in base_fixture, with
    // the print's size and 500. Each of its three pointers returns -9.
    add(c, "KV_FP_Decompress_old_rec",
        [](Fx& x) { return KV_FP_Decompress_old(x.w, x.h, 500, nullptr, x.decoded.data(), x.msg); }, -9);
    add(c, "KV_FP_Decompress_old_image",
        [](Fx& x) { return KV_FP_Decompress_old(x.w, x.h, 500, x.rec_old.data(), nullptr, x.msg); }, -9);
    add(c, "KV_FP_Decompress_old_msg",
        [](Fx& x) { return KV_FP_Decompress_old(x.w, x.h, 500, x.rec_old.data(), x.decoded.data(), nullptr); }, -9);

    // ---- finger image records
    using Sized = int (*)(const uint8_t*, int, int, int, int, int, int, uint8_t*, int*);
    // The third value is the compression code passed to these record builders: 2, 3 or 4.
    const std::tuple<const char*, Sized, int> sized[] = {
        {"pvGetFIR_WSQ", pvGetFIR_WSQ, 2}, {"pvGetFIR_JPEG", pvGetFIR_JPEG, 3}, {"pvGetFIR_JPEG2K", pvGetFIR_JPEG2K, 4}};
    for (const auto& [name, fn, comp] : sized) {
        Sized f = fn;
        const int k = comp;
        const std::string n = name;
        // Each builder gets the print with 0 and 90000 in the sizing slots and the same trailing 0
        // in all three cases.
        add(c, n + "_image", [f, k](Fx& x) { return f(nullptr, x.w, x.h, 0, 90000, k, 0, x.out.data(), &x.len); }, P);
        add(c, n + "_out", [f, k](Fx& x) { return f(x.image.data(), x.w, x.h, 0, 90000, k, 0, nullptr, &x.len); }, P);
        add(c, n + "_outLen", [f, k](Fx& x) { return f(x.image.data(), x.w, x.h, 0, 90000, k, 0, x.out.data(), nullptr); }, P);
    }
    using Build = std::function<int(Fx&, const uint8_t*, uint8_t*, int*)>;
    // The size builders use 0, 90000 and compression 2. The ratio builders use ratio 4 and
    // compression 2, the settings fir05 and fir11 were built with.
    const std::pair<const char*, Build> builders[] = {
        {"pvGetFIR_Size", [](Fx& x, const uint8_t* i, uint8_t* o, int* l) { return pvGetFIR_Size(i, x.w, x.h, 0, 90000, 2, o, l); }},
        {"pvGetFIR_Size_ISO_V2005", [](Fx& x, const uint8_t* i, uint8_t* o, int* l) { return pvGetFIR_Size_ISO_V2005(i, x.w, x.h, 0, 90000, 2, o, l); }},
        {"pvGetFIR_Size_ISO_V2011", [](Fx& x, const uint8_t* i, uint8_t* o, int* l) { return pvGetFIR_Size_ISO_V2011(i, x.w, x.h, 0, 90000, 2, o, l); }},
        {"pvGetFIR_Ratio", [](Fx& x, const uint8_t* i, uint8_t* o, int* l) { return pvGetFIR_Ratio(i, x.w, x.h, 4, 2, o, l); }},
        {"pvGetFIR_Ratio_ISO_V2005", [](Fx& x, const uint8_t* i, uint8_t* o, int* l) { return pvGetFIR_Ratio_ISO_V2005(i, x.w, x.h, 4, 2, o, l); }},
        {"pvGetFIR_Ratio_ISO_V2011", [](Fx& x, const uint8_t* i, uint8_t* o, int* l) { return pvGetFIR_Ratio_ISO_V2011(i, x.w, x.h, 4, 2, o, l); }},
    };
    for (const auto& [name, fn] : builders) {
        Build f = fn;
        const std::string n = name;
        add(c, n + "_image", [f](Fx& x) { return f(x, nullptr, x.out.data(), &x.len); }, P);
        add(c, n + "_out", [f](Fx& x) { return f(x, x.image.data(), nullptr, &x.len); }, P);
        add(c, n + "_outLen", [f](Fx& x) { return f(x, x.image.data(), x.out.data(), nullptr); }, P);
    }
    using Read = int (*)(const uint8_t*, uint8_t*, char*, int*, int*, int*);
    // Each reader gets a record of its own version. The Auto reader is given the 2011 record.
    const std::tuple<const char*, Read, Tz> readers[] = {
        {"pvDecompressFromFIR", pvDecompressFromFIR, &Fx::fir05},
        {"pvDecompressFromFIR_ISO_V2005", pvDecompressFromFIR_ISO_V2005, &Fx::fir05},
        {"pvDecompressFromFIR_ISO_V2011", pvDecompressFromFIR_ISO_V2011, &Fx::fir11},
        {"pvDecompressFromFIR_Auto", pvDecompressFromFIR_Auto, &Fx::fir11}};
    for (const auto& [name, fn, rec] : readers) {
        Read f = fn;
        const Tz r = rec;
        const std::string n = name;
        // Every one of the six pointers is nulled in turn. comp, res, dw and dh start at the
        // sentinel or -77, so a partial write before the check would show.
        add(c, n + "_record", [f](Fx& x) { return f(nullptr, x.decoded.data(), &x.comp, &x.res, &x.dw, &x.dh); }, P);
        add(c, n + "_image", [f, r](Fx& x) { return f((x.*r).data(), nullptr, &x.comp, &x.res, &x.dw, &x.dh); }, P);
        add(c, n + "_compression", [f, r](Fx& x) { return f((x.*r).data(), x.decoded.data(), nullptr, &x.res, &x.dw, &x.dh); }, P);
        add(c, n + "_resolution", [f, r](Fx& x) { return f((x.*r).data(), x.decoded.data(), &x.comp, nullptr, &x.dw, &x.dh); }, P);
        add(c, n + "_width", [f, r](Fx& x) { return f((x.*r).data(), x.decoded.data(), &x.comp, &x.res, nullptr, &x.dh); }, P);
        add(c, n + "_height", [f, r](Fx& x) { return f((x.*r).data(), x.decoded.data(), &x.comp, &x.res, &x.dw, nullptr); }, P);
    }
    // FP_ConverImgtoISOImg and FP_AddRecord_ISO report a null pointer with 0 and -1 respectively.
    add(c, "FP_ConverImgtoISOImg_image",
        [](Fx& x) { return FP_ConverImgtoISOImg(nullptr, x.out.data(), x.w, x.h, 0, 0, 0, &x.len); }, 0);
    add(c, "FP_ConverImgtoISOImg_record",
        [](Fx& x) { return FP_ConverImgtoISOImg(x.image.data(), nullptr, x.w, x.h, 0, 0, 0, &x.len); }, 0);
    add(c, "FP_ConverImgtoISOImg_outLen",
        [](Fx& x) { return FP_ConverImgtoISOImg(x.image.data(), x.out.data(), x.w, x.h, 0, 0, 0, nullptr); }, 0);
    // out is the destination record and iso the source; each pointer is tested alone.
    add(c, "FP_AddRecord_ISO_dst", [](Fx& x) { return FP_AddRecord_ISO(nullptr, x.iso.data(), &x.len); }, -1);
    add(c, "FP_AddRecord_ISO_src", [](Fx& x) { return FP_AddRecord_ISO(x.out.data(), nullptr, &x.len); }, -1);
    add(c, "FP_AddRecord_ISO_outLen", [](Fx& x) { return FP_AddRecord_ISO(x.out.data(), x.iso.data(), nullptr); }, -1);

    // ---- files and drawing
    add(c, "SaveTemplate_path", [](Fx& x) { return SaveTemplate(nullptr, x.iso.data(), 1024); }, 0);
    add(c, "SaveTemplate_data", [](Fx& x) { return SaveTemplate(x.path_new.c_str(), nullptr, 1024); }, 0);
    // Readers get the existing path_in or bmp_in, so only the null pointer can make them fail.
    // These file functions report a null pointer with 0.
    add(c, "ReadTemplate_path", [](Fx& x) { return ReadTemplate(nullptr, x.out.data(), 1024); }, 0);
    add(c, "ReadTemplate_buf", [](Fx& x) { return ReadTemplate(x.path_in.c_str(), nullptr, 1024); }, 0);
    add(c, "ReadBMP_path", [](Fx& x) { return ReadBMP(nullptr, x.decoded.data(), &x.dw, &x.dh); }, 0);
    add(c, "ReadBMP_image", [](Fx& x) { return ReadBMP(x.bmp_in.c_str(), nullptr, &x.dw, &x.dh); }, 0);
    add(c, "ReadBMP_width", [](Fx& x) { return ReadBMP(x.bmp_in.c_str(), x.decoded.data(), nullptr, &x.dh); }, 0);
    add(c, "ReadBMP_height", [](Fx& x) { return ReadBMP(x.bmp_in.c_str(), x.decoded.data(), &x.dw, nullptr); }, 0);
    add(c, "SaveBMP_path", [](Fx& x) { return SaveBMP(nullptr, x.image.data(), x.w, x.h); }, 0);
    add(c, "SaveBMP_image", [](Fx& x) { return SaveBMP(x.path_new.c_str(), nullptr, x.w, x.h); }, 0);
    // SaveBmp_T returns -1 where the other BMP savers return 0.
    add(c, "SaveBmp_T_path", [](Fx& x) { return SaveBmp_T(nullptr, x.image.data(), x.w, x.h); }, -1);
    add(c, "SaveBmp_T_image", [](Fx& x) { return SaveBmp_T(x.path_new.c_str(), nullptr, x.w, x.h); }, -1);
    // Kinds 1 and 3 are each given a third of the print's width. Both are expected to return the
    // save-file error code rather than the parameter code.
    for (const int kind : {1, 3}) {
        const std::string n = "SaveBmpV2_" + std::to_string(kind);
        add(c, n + "_path", [kind](Fx& x) { return SaveBmpV2(nullptr, x.image.data(), x.w / 3, x.h, kind); }, ALGO_ERR_SAVE_FILE);
        add(c, n + "_pixels", [kind](Fx& x) { return SaveBmpV2(x.path_new.c_str(), nullptr, x.w / 3, x.h, kind); }, ALGO_ERR_SAVE_FILE);
    }
    // pvDrawPointImg would write its picture to path_new, so the test's file check covers it too.
    add(c, "pvDrawPointImg_image", [](Fx& x) { return pvDrawPointImg(nullptr, x.w, x.h, x.path_new.c_str()); }, P);
    add(c, "pvDrawPointImg_bmpPath", [](Fx& x) { return pvDrawPointImg(x.image.data(), x.w, x.h, nullptr); }, P);

    // ---- base64
    add(c, "Base64Encode_data", [](Fx& x) { return int(Base64Encode(nullptr, 3, x.text, sizeof x.text)); }, 0);
    add(c, "Base64Encode_out", [](Fx& x) { return int(Base64Encode(x.iso.data(), 3, nullptr, 512)); }, 0);
    add(c, "Base64Decode_text", [](Fx& x) { return int(Base64Decode(nullptr, 4, x.out.data())); }, 0);
    // A literal four-character text gives the decoder valid input, so only the null output is
    // wrong.
    add(c, "Base64Decode_out", [](Fx&) { return int(Base64Decode("QUJD", 4, nullptr)); }, 0);
    return c;
}

// Built once. Registration and every test index into the same vector, so a parameter always names
// the same case.
const std::vector<Case>& all_cases() {
    static const std::vector<Case> cases = build_cases();
    return cases;
}

// The parameter is an index into all_cases().
class NullPointer : public ::testing::TestWithParam<std::size_t> {};

TEST_P(NullPointer, ReturnsItsCodeAndWritesNothing) {
    // The fixture is built on the first test, not at registration, so a missing data set skips the
    // cases instead of removing them.
    const Fx* base = base_fixture();
    if (!base) GTEST_SKIP() << "the shared print or its fixtures are not available";
    const Case& k = all_cases()[GetParam()];
    // Each case works on its own copy, so a call that writes cannot affect later cases or the
    // shared fixture.
    Fx fx = *base;
    const Bytes before = fx.snapshot();
    EXPECT_EQ(k.call(fx), k.expected);
    // Equal snapshots mean no buffer or variable of the copy changed.
    EXPECT_TRUE(fx.snapshot() == before) << "a buffer of the fixture changed";
    EXPECT_FALSE(file_exists(fx.path_new)) << "a file was written";
}

// One test per case, named by the case. all_cases() is called during registration, before any test
// runs.
INSTANTIATE_TEST_SUITE_P(Api, NullPointer, ::testing::Range<std::size_t>(0, all_cases().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             return all_cases()[info.param].name;
                         });

// Pointers that are documented as unused or optional keep their meaning.
TEST(NullPointerAllowed, UnusedAndOptionalPointers) {
    const Fx* base = base_fixture();
    if (!base) GTEST_SKIP() << "the shared print or its fixtures are not available";
    Fx x = *base;
    // The JPEG 2000 decoders use neither msg nor resolution.
    for (const int via : {0, 4}) {
        // Width and height start at the print's size and must still hold it after decoding.
        int w = x.w, h = x.h;
        Bytes image(x.decoded.size(), 0);
        const int r = via == 0 ? pvDecompressJ2k(x.j2k.data(), int(x.j2k.size()), image.data(), nullptr, nullptr, &w, &h)
                               : pvDecompress(x.j2k.data(), int(x.j2k.size()), image.data(), nullptr, nullptr, &w, &h, 4);
        EXPECT_EQ(r, FP_OK) << via;
        EXPECT_EQ(w, x.w);
        EXPECT_EQ(h, x.h);
    }
    // The _Dev verifications do not use their scratch.
    EXPECT_EQ(pvVerifyFingerPrint_ISO_Dev(x.iso.data(), x.iso.data(), nullptr, 3),
              pvVerifyFingerPrint_ISO_Dev(x.iso.data(), x.iso.data(), x.scratch.data(), 3));
    EXPECT_EQ(pvVerifyFingerPrint_ISO_Dev(x.iso.data(), x.iso.data(), nullptr, 3), 1);
    EXPECT_EQ(pvVerifyFingerPrintByScore_ISO_Dev(x.iso.data(), x.iso.data(), nullptr, 0),
              pvVerifyFingerPrintByScore_ISO_Dev(x.iso.data(), x.iso.data(), x.scratch.data(), 0));
    // The scratch buffer handed to the _Dev calls must come back with the bytes it had in the
    // shared fixture.
    EXPECT_EQ(x.scratch, base->scratch);
    // An empty gallery is no hit, whatever the pointers.
    EXPECT_EQ(pvFingerprintFeatureSearch(4, nullptr, 0, nullptr), 0);
    // The gallery and probe of the search cases are valid: the probe is found.
    const Bytes g = x.gallery(x.iso);
    // With valid pointers, the search cases' gallery and probe give a positive answer. So the
    // parameter codes expected in those cases come from the null pointer, not from a gallery that
    // cannot match.
    EXPECT_GT(pvFingerprintFeatureSearch(4, g.data(), 2, x.iso.data()), 0);
}

}  // namespace
